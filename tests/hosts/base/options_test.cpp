// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/base/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace hosts {
namespace {

// Feeds command lines to ParseOptions and checks the action it chooses, the options it fills in
// and the wording of its refusals. The helper puts a program name in front, as main would receive
// it, so the tests list only the arguments that matter. Each call gives a fresh result, so no test
// depends on another. The limits for times are tested from both sides, and the help text is held
// against the ranges that the refusals name.
ParseResult Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "intro");
  return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(Options, NoArgumentsRunTheProgramAsItIs) {
  const ParseResult result = Parse({});
  EXPECT_EQ(result.action, ParseResult::Action::kRun);
  EXPECT_FALSE(result.options.headless);
  // The seed is optional, so that no seed can be told from a seed of 0.
  EXPECT_FALSE(result.options.seed.has_value());
}

TEST(Options, HeadlessRunsTakeKeysSeedAndRecording) {
  // Both spellings of a value are used, "--key-at 12.5" and "--key-at=30". The option may be
  // repeated, and its times are kept in the order given.
  const ParseResult result =
      Parse({"--headless", "--key-at", "12.5", "--key-at=30", "--seed", "7", "--record", "out"});
  ASSERT_EQ(result.action, ParseResult::Action::kRun);
  EXPECT_TRUE(result.options.headless);
  EXPECT_EQ(result.options.keyAtSeconds, (std::vector<double>{12.5, 30.0}));
  EXPECT_EQ(result.options.seed, 7u);
  EXPECT_EQ(result.options.recordDirectory, "out");
}

TEST(Options, BadUsageIsOneLine) {
  // The list covers missing values, values that do not parse or lie out of range, unknown options,
  // stray words and a value given to a plain flag. "--record out" is accepted together with
  // --headless in the test above, but not alone.
  for (const auto& args : std::vector<std::vector<const char*>>{{"--key-at"},
                                                                {"--key-at", "soon"},
                                                                {"--seed", "-1"},
                                                                {"--scale", "0"},
                                                                {"--aspect", "16:9"},
                                                                {"--scaling", "linear"},
                                                                {"--scaling"},
                                                                {"--bogus"},
                                                                {"stray"},
                                                                {"--headless=1"},
                                                                {"--max-time", "0"},
                                                                {"--record", "out"},
                                                                {"--rate", "44100"}}) {
    const ParseResult result = Parse(args);
    EXPECT_EQ(result.action, ParseResult::Action::kUsageError) << args[0];
    // The message carries no newline of its own, not even at the end.
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    EXPECT_FALSE(result.error.empty());
  }
}

// A time is converted to whole nanoseconds of machine time; outside its range
// the conversion is undefined, and a bound that rounds to 0 would be no bound.
TEST(Options, TimesOutsideTheirRangeAreBadUsage) {
  struct Case {
    const char* option;
    const char* value;
  };
  // As nanoseconds, 9.3e9 seconds is 9.3e18, just past the largest signed 64-bit number of about
  // 9.22e18, and 1e-10 seconds rounds to 0. 0.0009 and 1000000.5 lie just outside the accepted
  // range, and 1e400 does not fit a double. A nan compares false with both limits, so a plain "too
  // small or too large" test would let it through.
  for (const Case& c : std::vector<Case>{{"--max-time", "1e300"},
                                         {"--max-time", "9.3e9"},
                                         {"--max-time", "1e-10"},
                                         {"--max-time", "0.0009"},
                                         {"--max-time", "1000000.5"},
                                         {"--max-time", "-5"},
                                         {"--max-time", "inf"},
                                         {"--max-time", "nan"},
                                         {"--max-time", "1e400"},
                                         {"--key-at", "1e300"},
                                         {"--key-at", "9.3e9"},
                                         {"--key-at", "1000001"},
                                         {"--key-at", "-0.5"},
                                         {"--key-at", "inf"},
                                         {"--key-at", "nan"}}) {
    const ParseResult result = Parse({"--headless", c.option, c.value});
    EXPECT_EQ(result.action, ParseResult::Action::kUsageError) << c.option << ' ' << c.value;
    // The message must name the option, which also shows that this value was refused and not
    // something else on the line.
    EXPECT_NE(result.error.find(c.option), std::string::npos) << result.error;
  }
}

TEST(Options, TimesAtTheEndsOfTheirRangeAreTaken) {
  struct Case {
    const char* option;
    const char* value;
    double seconds;
  };
  // A key may come at time 0, whereas the time limit starts at 0.001, as a run of no length makes
  // no sense as a bound.
  for (const Case& c : std::vector<Case>{{"--max-time", "0.001", 0.001},
                                         {"--max-time", "1000000", 1e6},
                                         {"--max-time", "1e6", 1e6},
                                         {"--key-at", "0", 0.0},
                                         {"--key-at", "1000000", 1e6}}) {
    const ParseResult result = Parse({"--headless", c.option, c.value});
    // Must stop the test on a refusal: with no time stored, at(0) below would throw.
    ASSERT_EQ(result.action, ParseResult::Action::kRun) << c.option << ' ' << result.error;
    const double taken = std::string_view(c.option) == "--max-time"
                             ? result.options.maxSeconds
                             : result.options.keyAtSeconds.at(0);
    // Exact equality is meant: the text has to become the same double as the literal, with no
    // trace of the conversion to nanoseconds.
    EXPECT_EQ(taken, c.seconds) << c.option << ' ' << c.value;
  }
}

// What a refusal says is the range, and --help says the same.
TEST(Options, HelpStatesTheRangesTheRefusalsGive) {
  const std::string help = HelpText("intro");
  for (const char* option : {"--max-time", "--key-at", "--scale", "--rate"}) {
    // -1e300 lies below each of these ranges, so it draws out the refusal that states the range.
    const std::string error = Parse({"--headless", option, "-1e300"}).error;
    const auto from = error.find(" from ");
    ASSERT_NE(from, std::string::npos) << error;
    // Skips the six characters of " from ". The next line keeps everything up to the first space
    // or comma after the upper limit, so " from 1 to 8, not 9" would leave "1 to 8". With nothing
    // after the limit, the rest of the message is taken.
    std::string range = error.substr(from + 6);
    range = range.substr(0, range.find_first_of(" ,", range.find(" to ") + 4));
    EXPECT_NE(help.find(range), std::string::npos) << option << ": '" << range << "'";
  }
}

TEST(Options, ScalingIsSharpUnlessChosen) {
  EXPECT_EQ(Parse({}).options.scaling, render::Scaling::kSharp);
  const std::vector<std::pair<const char*, render::Scaling>> cases = {
      {"sharp", render::Scaling::kSharp},
      {"integer", render::Scaling::kInteger},
      {"nearest", render::Scaling::kNearest}};
  for (const auto& [name, scaling] : cases) {
    const ParseResult result = Parse({"--scaling", name});
    ASSERT_EQ(result.action, ParseResult::Action::kRun) << name;
    EXPECT_EQ(result.options.scaling, scaling) << name;
  }
}

TEST(Options, ScanLinesOnlyWhenAsked) {
  EXPECT_FALSE(Parse({}).options.scanLines);
  EXPECT_TRUE(Parse({"--crt"}).options.scanLines);
  // A plain flag takes no value, not even one that would mean "on".
  EXPECT_EQ(Parse({"--crt=1"}).action, ParseResult::Action::kUsageError);
}

TEST(Options, HelpAndVersionWin) {
  // Help is chosen although a valid option stands before it.
  EXPECT_EQ(Parse({"--seed", "1", "-h"}).action, ParseResult::Action::kHelp);
  EXPECT_EQ(Parse({"--version"}).action, ParseResult::Action::kVersion);
  EXPECT_NE(HelpText("intro").find("--key-at"), std::string::npos);
}

}  // namespace
}  // namespace hosts
