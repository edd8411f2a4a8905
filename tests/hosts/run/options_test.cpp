/*
 * Drives the command-line parser with literal argument lists and checks the action it picks, the
 * option values it fills in and the error text it gives. The tests go through one helper that
 * supplies the program name, so their lists hold just what a user would type after it. Parsing is
 * a plain call with no state kept between tests here, so their order does not matter.
 */
#include "hosts/run/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace hosts {
namespace {

ParseResult Parse(std::vector<const char*> args) {
  // The list is taken by value, so putting the program name in slot 0, where argv has it, leaves
  // the caller's list alone.
  args.insert(args.begin(), "intro");
  return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(Options, NoArgumentsRunTheProgramAsItIs) {
  const ParseResult result = Parse({});
  EXPECT_EQ(result.action, ParseResult::Action::kRun);
  EXPECT_FALSE(result.options.headless);
  EXPECT_FALSE(result.options.seed.has_value());
}

TEST(Options, HeadlessRunsTakeKeysSeedAndRecording) {
  // A value may follow its option as the next argument or after an equals sign, and a repeated
  // --key-at adds a time instead of replacing the last.
  const ParseResult result =
      Parse({"--headless", "--key-at", "12.5", "--key-at=30", "--seed", "7", "--record", "out"});
  ASSERT_EQ(result.action, ParseResult::Action::kRun);
  EXPECT_TRUE(result.options.headless);
  EXPECT_EQ(result.options.keyAtSeconds, (std::vector<double>{12.5, 30.0}));
  EXPECT_EQ(result.options.seed, 7u);
  EXPECT_EQ(result.options.recordDirectory, "out");
}

TEST(Options, BadUsageIsOneLine) {
  // --record out fails here on its own but passes in the test above, where --headless comes with
  // it. --headless=1 fails because a switch takes no value.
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
    // The message must not even end in a newline, since find looks through the whole string.
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    EXPECT_FALSE(result.error.empty());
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
    // Stops at a failed parse, because the options mean nothing unless the action is kRun.
    ASSERT_EQ(result.action, ParseResult::Action::kRun) << name;
    EXPECT_EQ(result.options.scaling, scaling) << name;
  }
}

TEST(Options, ScanLinesOnlyWhenAsked) {
  EXPECT_FALSE(Parse({}).options.scanLines);
  EXPECT_TRUE(Parse({"--crt"}).options.scanLines);
  EXPECT_EQ(Parse({"--crt=1"}).action, ParseResult::Action::kUsageError);
}

TEST(Options, HelpAndVersionWin) {
  // Help wins even after a valid option that would otherwise start a run.
  EXPECT_EQ(Parse({"--seed", "1", "-h"}).action, ParseResult::Action::kHelp);
  EXPECT_EQ(Parse({"--version"}).action, ParseResult::Action::kVersion);
  EXPECT_NE(HelpText("intro").find("--key-at"), std::string::npos);
}

}  // namespace
}  // namespace hosts
