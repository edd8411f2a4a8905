// SPDX-License-Identifier: GPL-2.0-or-later
// opl_replay: what the chip emulator and its sound card alone cost for the
// sound of a window run. Replays the chip's calls from the SDL host's trace
// (opl.tsv: port writes and renders with their machine times) into a fresh
// Opl2Chip and its card's output stage at the run's rate, and prints the CPU
// time of the calls whose machine times lie in [FROM_NS, TO_NS], with the
// number of samples they rendered.
//
// Those calls are made at the pace of the run, each at its machine time on the
// wall clock from the replay's start, as the window host makes them: on this
// kind of machine the same work costs about two thirds more CPU in bursts
// between sleeps than in one go, so only the paced figure compares with the
// intro's own. Started together with a window run, the replay keeps step with
// it and shares its conditions on the machine.
//
//   opl_replay OPL.tsv RATE_HZ FROM_NS TO_NS
//
// Output: one line "cpu_ns <n> audio_ns <n> samples <n>".

#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/opl/opl2_chip.h"
#include "platform/devices/sound_card/output_stage.h"
#include "platform/time/clock.h"

namespace {

struct Call {
  bool render = false;
  platform::Nanos at = 0;
  std::uint16_t port = 0;
  std::uint8_t value = 0;
};

platform::Nanos ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<platform::Nanos>(ts.tv_sec) * platform::kNanosPerSecond + ts.tv_nsec;
}

std::vector<Call> ReadCalls(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::vector<Call> calls;
  std::string line;
  std::getline(file, line);  // header
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string kind;
    Call call;
    int port = 0;
    int value = 0;
    if (!(in >> kind >> call.at >> port >> value) || (kind != "W" && kind != "R")) {
      throw std::runtime_error(path + ": bad line '" + line + "'");
    }
    call.render = kind == "R";
    call.port = static_cast<std::uint16_t>(port);
    call.value = static_cast<std::uint8_t>(value);
    calls.push_back(call);
  }
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: opl_replay OPL.tsv RATE_HZ FROM_NS TO_NS\n";
    return 2;
  }
  try {
    const std::vector<Call> calls = ReadCalls(argv[1]);
    const std::int64_t rateHz = std::stoll(argv[2]);
    const platform::Nanos from = std::stoll(argv[3]);
    const platform::Nanos to = std::stoll(argv[4]);
    platform::opl::Opl2Chip chip;
    platform::sound_card::OutputStage card(chip, rateHz);
    std::vector<std::int16_t> samples;
    platform::Nanos cpuNs = 0;
    platform::Nanos firstRender = -1;
    platform::Nanos lastRender = -1;
    std::int64_t rendered = 0;
    platform::RealClock clock;
    for (const Call& call : calls) {
      const bool timed = call.at >= from && call.at <= to;
      clock.WaitUntil(call.at);
      const platform::Nanos before = timed ? ThreadCpuNs() : 0;
      if (call.render) {
        samples.clear();
        card.RenderUntil(call.at, samples);
      } else {
        chip.WritePort(call.port, call.value, call.at);
      }
      if (!timed) continue;
      cpuNs += ThreadCpuNs() - before;
      if (call.render) {
        if (firstRender < 0) firstRender = call.at;
        lastRender = call.at;
        rendered += static_cast<std::int64_t>(samples.size());
      }
    }
    if (firstRender < 0) throw std::runtime_error("no sound was rendered in that span");
    std::cout << "cpu_ns " << cpuNs << " audio_ns " << lastRender - firstRender << " samples "
              << rendered << '\n';
  } catch (const std::exception& e) {
    std::cerr << "opl_replay: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
