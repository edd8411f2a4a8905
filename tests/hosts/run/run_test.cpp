// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/run/run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/web/memory_disk.h"
#include "platform/time/service_costs.h"

namespace hosts {
namespace {

using platform::kNanosPerMillisecond;
using platform::kNanosPerSecond;
using platform::Nanos;

// --- The machine a configuration asks for --------------------------------------

constexpr Nanos kAfternoon =
    ((13 * 60 + 45) * 60 + 7) * kNanosPerSecond + 890 * kNanosPerMillisecond;
constexpr std::uint32_t kAfternoonSeed = 13u << 24 | 45u << 16 | 7u << 8 | 89u;

struct ConfigCase {
  const char* name;
  bool virtualClock;
  std::optional<std::uint32_t> seed;
  bool logsKeys;
  Nanos timeOfDay;  // what the machine is switched on at
  bool fixedSeed;
  std::uint32_t machineSeed;  // when fixed
  Nanos timeLimit;
};

class MachineConfigTest : public testing::TestWithParam<ConfigCase> {};

TEST_P(MachineConfigTest, TakesTheSeedTheClockAndTheBoundAsEveryHostDoes) {
  const ConfigCase& c = GetParam();
  RunConfig run;
  run.seed = c.seed;
  run.logsKeys = c.logsKeys;
  run.maxSeconds = 2.5;
  const platform::MachineConfig machine = MachineConfigOf(run, c.virtualClock, kAfternoon);
  EXPECT_EQ(machine.timeOfDayAtStart, c.timeOfDay);
  EXPECT_EQ(machine.fixedSeed, c.fixedSeed);
  if (c.fixedSeed) {
    EXPECT_EQ(machine.seed, c.machineSeed);
  }
  EXPECT_EQ(machine.timeLimit, c.timeLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MachineConfigTest,
    testing::Values(
        // Repeatable to the byte: the clock starts at midnight.
        ConfigCase{"VirtualWithSeed", true, 1, false, 0, true, 1, 2500 * kNanosPerMillisecond},
        ConfigCase{"VirtualWithoutSeed",
                   true,
                   {},
                   false,
                   kAfternoon,
                   false,
                   0,
                   2500 * kNanosPerMillisecond},
        // The real clock keeps the time of day, and has no bound.
        ConfigCase{"RealWithSeed", false, 7, false, kAfternoon, true, 7, 0},
        ConfigCase{"RealWithoutSeed", false, {}, false, kAfternoon, false, 0, 0},
        // A key log names the seed the time of day gave.
        ConfigCase{"RealLoggingKeys", false, {}, true, kAfternoon, true, kAfternoonSeed, 0},
        ConfigCase{"RealLoggingKeysWithSeed", false, 9, true, kAfternoon, true, 9, 0}),
    [](const testing::TestParamInfo<ConfigCase>& run) { return run.param.name; });

TEST(SeedOfTheTimeOfDay, PacksHoursMinutesSecondsAndHundredthsAsDosHandsThemOver) {
  EXPECT_EQ(SeedOfTheTimeOfDay(0), 0u);
  EXPECT_EQ(SeedOfTheTimeOfDay(kAfternoon), kAfternoonSeed);
  // The last hundredth of the day, and a time just short of a hundredth,
  // which rounds down as the clock service does.
  const Nanos lastHundredth = 86'399 * kNanosPerSecond + 990 * kNanosPerMillisecond;
  EXPECT_EQ(SeedOfTheTimeOfDay(lastHundredth), 23u << 24 | 59u << 16 | 59u << 8 | 99u);
  EXPECT_EQ(SeedOfTheTimeOfDay(10 * kNanosPerMillisecond - 1), 0u);
}

// --- The run ---------------------------------------------------------------------

// A host on the virtual clock that notes what the run asks of it.
class NotingHost final : public Host {
 public:
  platform::Clock& clock() override { return clock_; }
  void Attach(platform::Machine& machine) override {
    machine_ = &machine;
    calls.push_back("attach");
  }
  void ReportStop(const std::string& why) override {
    calls.push_back("stop");
    stopReason = why;
  }
  Nanos TimeShownAfterTheEnd() const override { return shownAfterTheEnd; }
  int Finish(platform::Machine& machine, const RunEnd& end) override {
    calls.push_back("finish " + std::to_string(end.exitCode));
    ending = end.how;
    endedAt = machine.Now();
    const auto text = machine.TextMemory();
    for (std::size_t cell = 0; cell < text.size(); cell += 2) {
      screen += static_cast<char>(text[cell]);
    }
    return end.exitCode + finishAdds;
  }
  Nanos Now() const { return machine_->Now(); }
  // As the window does when it is closed.
  void RequestStop(int code) { machine_->RequestStop(code); }

  std::vector<std::string> calls;
  std::string stopReason;
  RunEnding ending = RunEnding::kProgramEnded;
  int finishAdds = 0;
  Nanos shownAfterTheEnd = 0;
  // What the run ended with: the machine time, and the characters on the
  // text screen, row after row.
  Nanos endedAt = -1;
  std::string screen;

 private:
  platform::VirtualClock clock_;
  platform::Machine* machine_ = nullptr;
};

struct TakenKey {
  Nanos at;
  std::uint8_t scanCode;
  std::uint8_t character;
  friend bool operator==(const TakenKey&, const TakenKey&) = default;
};

LoggedKey Logged(Nanos at, platform::ScanCode code) {
  LoggedKey key;
  key.at = at;
  key.code = code;
  return key;
}
LoggedKey Logged(Nanos at, platform::Keystroke keystroke) {
  LoggedKey key;
  key.at = at;
  key.kind = LoggedKey::Kind::kKeystroke;
  key.keystroke = keystroke;
  return key;
}
LoggedKey CtrlBreak(Nanos at) {
  LoggedKey key;
  key.at = at;
  key.kind = LoggedKey::Kind::kCtrlBreak;
  return key;
}

class RunTest : public testing::Test {
 protected:
  int RunWith(const RunConfig& config, const platform::Program& program) {
    return hosts::Run(host, config, program,
                      {.disk = disk,
                       .terminal = terminal,
                       .stopFlag = &stopFlag,
                       .onMachineThread = [this] { startedOnMachineThread = true; },
                       .onInterrupt = [this] { interrupted = true; }});
  }

  NotingHost host;
  web::MemoryDisk disk;
  std::ostringstream terminal;
  std::atomic<int> stopFlag{0};
  bool startedOnMachineThread = false;
  bool interrupted = false;
};

TEST_F(RunTest, TheConfigurationsKeysReachTheProgramAtTheirMachineTimes) {
  RunConfig config;
  config.seed = 1;
  config.spaceAtSeconds = {2.0, 0.5};
  constexpr platform::ScanCode kA{0x1E};
  config.loggedKeys = {Logged(3 * kNanosPerSecond, kA), Logged(3 * kNanosPerSecond + 1, kA.Break()),
                       Logged(4 * kNanosPerSecond, platform::Keystroke{0x48, 0x00}),
                       CtrlBreak(5 * kNanosPerSecond)};
  std::vector<TakenKey> taken;
  const int code = RunWith(config, [&](platform::Pc& pc) {
    for (int i = 0; i < 5; ++i) {
      const platform::Keystroke key = pc.bios().ReadKeystroke();
      taken.push_back({host.Now(), key.scanCode, key.character});
    }
  });
  EXPECT_EQ(code, 0);
  // A stored keystroke comes as it was logged; Ctrl+Break is the BIOS's zero
  // word.
  EXPECT_EQ(taken, (std::vector<TakenKey>{{kNanosPerSecond / 2, 0x39, ' '},
                                          {2 * kNanosPerSecond, 0x39, ' '},
                                          {3 * kNanosPerSecond, 0x1E, 'a'},
                                          {4 * kNanosPerSecond, 0x48, 0x00},
                                          {5 * kNanosPerSecond, 0x00, 0x00}}));
  EXPECT_TRUE(startedOnMachineThread);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach", "finish 0"}));
}

TEST_F(RunTest, TheProgramsExitCodeAndOutputPassThroughTheHostsFinish) {
  host.finishAdds = 100;  // the host's Finish decides the process's code
  const int code = RunWith({}, [](platform::Pc& pc) {
    pc.dos().WriteStandardOutput("bye");
    pc.runtime().Halt(7);
  });
  EXPECT_EQ(code, 107);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach", "finish 7"}));
  EXPECT_EQ(host.ending, RunEnding::kProgramEnded);
  EXPECT_NE(terminal.str().find("bye"), std::string::npos) << terminal.str();
}

// The program never got to its end: what the run made goes, as after a
// signal, and the bound is named as it was given.
TEST_F(RunTest, AMachineStopIsReportedClearedUpAndFinishedAsAHostFailure) {
  for (const auto& [maxSeconds, named] :
       {std::pair{1.0, "bound of 1 s "}, std::pair{2.7, "bound of 2.7 s "},
        std::pair{0.5, "bound of 0.5 s "}, std::pair{0.001, "bound of 0.001 s "},
        std::pair{0.3, "bound of 0.3 s "}}) {
    SCOPED_TRACE(named);
    NotingHost stoppedHost;
    interrupted = false;
    RunConfig config;
    config.seed = 1;
    config.maxSeconds = maxSeconds;
    stoppedHost.finishAdds = 100;  // a stopped run is a failure whatever Finish makes of it
    const int code = hosts::Run(
        stoppedHost, config, [](platform::Pc& pc) { pc.bios().ReadKeystroke(); },
        {.disk = disk, .terminal = terminal, .onInterrupt = [this] { interrupted = true; }});
    EXPECT_EQ(code, kHostFailure);
    EXPECT_EQ(stoppedHost.calls, (std::vector<std::string>{"attach", "stop", "finish 1"}));
    EXPECT_NE(stoppedHost.stopReason.find(named), std::string::npos) << stoppedHost.stopReason;
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(stoppedHost.ending, RunEnding::kMachineStopped);
  }
}

// --- The screen left behind --------------------------------------------------

// Row `row` (from 1) of a screen of 80 columns, without its trailing blanks.
std::string Row(const std::string& screen, int row) {
  std::string text = screen.substr(static_cast<std::size_t>(row - 1) * 80, 80);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A program that waits 1 s, writes a line and ends with 7, as the run time's
// error report does. Each character takes the BIOS its time, those of the
// command line at the start as well.
constexpr Nanos kCharacterNs = platform::kServiceCosts.biosCharacter;
constexpr Nanos kProgramEnd = kNanosPerSecond + (11 + 5) * kCharacterNs;
void WriteAndEnd(platform::Pc& pc) {
  pc.bios().Wait(1'000'000);
  pc.dos().WriteStandardOutput("bye\r\n");
  pc.runtime().Halt(7);
}

struct LeftBehindCase {
  const char* name;
  Nanos shown;
  Nanos bound;
  const char* promptRow;  // row 4 at the run's end
  Nanos runsOn;           // from the program's end to the run's
};

class ScreenLeftBehindTest : public RunTest, public testing::WithParamInterface<LeftBehindCase> {};

TEST_P(ScreenLeftBehindTest, DosWritesItsPromptAndTheMachineRunsOnWithinTheBound) {
  const LeftBehindCase& c = GetParam();
  host.shownAfterTheEnd = c.shown;
  RunConfig config;
  config.seed = 1;
  config.maxSeconds = static_cast<double>(c.bound) / kNanosPerSecond;
  const int code = RunWith(config, WriteAndEnd);
  // A bound that falls after the end cuts the showing short, not the run.
  EXPECT_EQ(code, 7);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach", "finish 7"}));
  EXPECT_FALSE(interrupted);
  EXPECT_EQ(host.endedAt - kProgramEnd, c.runsOn);
  // The start's command line, the program's line, then a line break and the
  // prompt, as DOS writes them after every command; only through the BIOS,
  // never on the terminal of whoever started the run.
  EXPECT_EQ(Row(host.screen, 1), "C:\\>intro");
  EXPECT_EQ(Row(host.screen, 2), "bye");
  EXPECT_EQ(Row(host.screen, 3), "");
  EXPECT_EQ(Row(host.screen, 4), c.promptRow);
  EXPECT_EQ(terminal.str(), "bye\r\n");
}

constexpr Nanos kLongAfter = 600 * kNanosPerSecond;

INSTANTIATE_TEST_SUITE_P(
    Runs, ScreenLeftBehindTest,
    testing::Values(LeftBehindCase{"NotShown", 0, kLongAfter, "", 0},
                    LeftBehindCase{"ShownFor2s", 2 * kNanosPerSecond, kLongAfter, "C:\\>",
                                   2 * kNanosPerSecond},
                    LeftBehindCase{"CutShortByTheBound", 2 * kNanosPerSecond,
                                   kProgramEnd + kNanosPerSecond / 2, "C:\\>", kNanosPerSecond / 2},
                    // The bound comes while DOS writes: the line break and one character.
                    LeftBehindCase{"BoundInThePrompt", 2 * kNanosPerSecond,
                                   kProgramEnd + 3 * kCharacterNs + 1, "C", 3 * kCharacterNs + 1}),
    [](const testing::TestParamInfo<LeftBehindCase>& run) { return run.param.name; });

TEST_F(RunTest, ARunThatDidNotEndByItselfShowsNothingAfter) {
  host.shownAfterTheEnd = 2 * kNanosPerSecond;
  RunConfig config;
  config.seed = 1;
  config.maxSeconds = 1;
  EXPECT_EQ(RunWith(config, [](platform::Pc& pc) { pc.bios().ReadKeystroke(); }), kHostFailure);
  EXPECT_EQ(host.endedAt, kNanosPerSecond);
  EXPECT_EQ(Row(host.screen, 2), "");
}

TEST_F(RunTest, TheStopFlagEndsTheRunWithItsCodeAndLetsTheRunClearUp) {
  const int code = RunWith({}, [this](platform::Pc& pc) {
    stopFlag = 130;
    pc.In(0x3DA);  // the next access sees the flag
  });
  EXPECT_EQ(code, 130);
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach", "finish 130"}));
  // The host learns that a signal cut the run short: what it was writing
  // is not complete.
  EXPECT_EQ(host.ending, RunEnding::kStopSignal);
}

TEST_F(RunTest, AStopTheHostAsksForIsNoSignal) {
  const int code = RunWith({}, [this](platform::Pc& pc) {
    host.RequestStop(0);
    pc.In(0x3DA);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(host.ending, RunEnding::kHostStopped);
}

}  // namespace
}  // namespace hosts
