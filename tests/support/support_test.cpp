// SPDX-License-Identifier: GPL-2.0-or-later
// The test support's own faults, each of which once made a whole test fail
// for reasons of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/x_server.h"

namespace {

using testsupport::Child;
using testsupport::Launch;
using testsupport::ScratchDirectory;
using testsupport::XServer;

TEST(XServer, ReadsTheWholeDisplayLineSoTheServerStays) {
  const XServer server(FAKE_XVFB, {});
  EXPECT_EQ(server.display(), ":7");
  // Past the stand-in's newline even if the line was not waited for.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NE(server.State().find("still ran"), std::string::npos) << server.State();
}

TEST(XServer, OneThatSaysNothingGivesNoDisplay) {
  const XServer server(FAKE_XVFB, {"silent"});
  EXPECT_EQ(server.display(), "");
  EXPECT_NE(server.State().find("had ended with 1"), std::string::npos) << server.State();
}

TEST(Child, TheLaunchsValueOfAVariableWinsOverTheInheritedOne) {
  const ScratchDirectory scratch;
  ASSERT_EQ(setenv("INTRO_TEST_DISPLAY", ":99", 1), 0);
  Launch launch;
  launch.arguments = {"INTRO_TEST_DISPLAY"};
  launch.environment = {"INTRO_TEST_DISPLAY=:5"};
  launch.outputFile = scratch.path() / "out.txt";
  // printenv prints every value the name has, in order; getenv(), as the
  // intro calls it, takes the first.
  Child printenv("/usr/bin/printenv", launch);
  EXPECT_EQ(printenv.Wait(std::chrono::seconds(10)), 0);
  unsetenv("INTRO_TEST_DISPLAY");
  std::ifstream out(scratch.path() / "out.txt");
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line, ":5");
}

}  // namespace
