// SPDX-License-Identifier: GPL-2.0-or-later
// The native side of the browser test: the run a page address asks for
// (e.g. "clock=virtual&seed=1&keyAt=8"), through the run every host goes
// through, on the native build's virtual clock, with the page's own disk and
// hashes. Prints the hashes' JSON, which the page must match.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "hosts/base/host.h"
#include "hosts/run/run.h"
#include "hosts/web/memory_disk.h"
#include "hosts/web/page_options.h"
#include "hosts/web/phase_hashes.h"
#include "intro/intro.h"
#include "platform/devices/opl/opl2_chip.h"

namespace {

using namespace hosts::web;

// The page's host on the virtual clock without the page: it hashes what the
// run showed and played, as the page does.
class HashingHost final : public hosts::Host {
 public:
  platform::Clock& clock() override { return clock_; }
  void Attach(platform::Machine& machine) override {
    machine.AttachFrameSink(&hashes_);
    machine.AttachChip(&chip_);
    machine.AttachAudioSink(&hashes_, kHashedAudioRateHz, kHashedAudioPeriodNs);
  }
  // As the page: its run shows the screen left behind.
  platform::Nanos TimeShownAfterTheEnd() const override { return hosts::kScreenLeftBehindNs; }
  void ReportStop(const std::string& why) override {
    std::cerr << "native_phase_hashes: " << why << '\n';
    stopped_ = true;
  }
  int Finish(platform::Machine& machine, const hosts::RunEnd& end) override {
    machine.FlushAudio();
    json_ = hashes_.Json(end.exitCode);
    return end.exitCode;
  }
  bool stopped() const { return stopped_; }
  const std::string& json() const { return json_; }

 private:
  platform::VirtualClock clock_;
  platform::opl::Opl2Chip chip_;
  PhaseHashes hashes_{kHashedAudioRateHz};
  std::string json_;
  bool stopped_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const PageOptionsResult parsed = ParsePageOptions(argc > 1 ? argv[1] : "");
  if (!parsed.error.empty() || !parsed.options.virtualClock) {
    std::cerr << "native_phase_hashes: give a page query with clock=virtual"
              << (parsed.error.empty() ? "" : ": " + parsed.error) << '\n';
    return 2;
  }
  HashingHost host;
  MemoryDisk disk;
  std::ostringstream standardOutput;
  hosts::Run(host, parsed.options.run,
             [](platform::Pc& pc) {
               auto program = std::make_unique<intro::Intro>(pc);
               program->Run();
             },
             {.disk = disk, .terminal = standardOutput});
  if (host.stopped()) return 1;
  std::cout << host.json() << '\n';
  return 0;
}
