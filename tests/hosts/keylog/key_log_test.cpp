// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/keylog/key_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using Kind = hosts::LoggedKey::Kind;

// Checks that key logs survive a round trip, that bad ones are refused with a precise message, and
// that a replayed log reproduces a run. The first tests call the writer and the parser in process,
// either on text given the name "keys" or on files in a scratch directory. The replay tests start
// the built program through RunIntro and judge it by its exit code, its error output and the files
// it records. Slurp serves them by returning a file's raw bytes, or an empty string if the file
// cannot be opened.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(KeyLog, WhatTheWriterWritesReadsBackAsTheSameKeys) {
  testsupport::ScratchDirectory scratch;
  const fs::path path = scratch.path() / "keys.txt";
  // The first two keys share one time, because only a time earlier than the key before is refused.
  // Each pair is a make code and its break code, which has bit 7 added: 0x39 becomes 0xB9. The
  // flag in the last two stands for the E0 prefix, so it has to survive the file as well.
  const std::vector<hosts::LoggedKey> keys = {
      {7'000'000'000, Kind::kScanCode, {0x39}, {}},
      {7'000'000'000, Kind::kScanCode, {0xB9}, {}},
      {9'123'456'789, Kind::kScanCode, {0x48, true}, {}},
      {12'000'000'001, Kind::kScanCode, {0xC8, true}, {}},
  };
  {
    // The seed is the largest 32-bit value. One more, 4294967296, is among the refused logs
    // further down.
    hosts::KeyLogWriter writer(path, 4'294'967'295u);
    for (const hosts::LoggedKey& key : keys) writer.Add(key.at, key.code);
    EXPECT_EQ(writer.CodesWritten(), 4u);
    EXPECT_FALSE(fs::exists(path)) << "named before it is complete";
    // Only after Close does the log exist under its own name, so the check above has to come first
    // and the read has to wait until after this block.
    writer.Close();
  }
  EXPECT_FALSE(fs::exists(path.string() + ".part"));
  const hosts::KeyLog log = hosts::ReadKeyLog(path);
  EXPECT_EQ(log.seed, 4'294'967'295u);
  EXPECT_EQ(log.keys, keys);
  // Nothing is overwritten.
  EXPECT_THROW(hosts::KeyLogWriter(path, 1), std::runtime_error);
}

TEST(KeyLog, AWriterThatIsNotClosedLeavesNoLog) {
  testsupport::ScratchDirectory scratch;
  const fs::path path = scratch.path() / "keys.txt";
  {
    // The inner block ends the writer's life without a Close, so its destructor has run by the
    // time the two checks look for files.
    hosts::KeyLogWriter writer(path, 1);
    writer.Add(1, {0x39});
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path.string() + ".part"));
}

TEST(KeyLog, CommentsBlankLinesAndSpacesAreAllowed) {
  // The text mixes what a hand-edited log may hold: an empty line, leading spaces, a trailing tab,
  // a CRLF ending and hexadecimal in lower case. "e0 c8" has to come out as one code with its
  // prefix flag set, not as two keys.
  const hosts::KeyLog log = hosts::ParseKeyLog(
      "# a comment\n\n  seed 12\t\nscan 5 39\r\n# another\nscan 5 e0 c8\n", "keys");
  EXPECT_EQ(log.seed, 12u);
  ASSERT_EQ(log.keys.size(), 2u);
  EXPECT_EQ(log.keys[1].code, (platform::ScanCode{0xC8, true}));
}

// Logs written when the hosts entered keystrokes still read: their keys are
// the BIOS's words, and Ctrl+Break.
TEST(KeyLog, TheKeystrokesOfOlderLogsReadBack) {
  // A key line fills the keystroke field with scan code 39 and character 20 and leaves the code
  // field empty, while a scan line does the reverse. All three kinds may stand in one log and keep
  // their order.
  const hosts::KeyLog log =
      hosts::ParseKeyLog("seed 3\nkey 5 39 20\nctrl-break 6\nscan 7 1C\n", "keys");
  const std::vector<hosts::LoggedKey> keys = {
      {5, Kind::kKeystroke, {}, {0x39, 0x20}},
      {6, Kind::kCtrlBreak, {}, {}},
      {7, Kind::kScanCode, {0x1C}, {}},
  };
  EXPECT_EQ(log.keys, keys);
}

TEST(KeyLog, ABadLogIsRefusedNamingItsLine) {
  struct Case {
    const char* text;
    // Compared only with the start of what follows the name, so a case may stop before the message
    // ends. The message about a missing seed starts with a space because it belongs to no line and
    // has no number.
    const char* message;  // after "keys:"
  };
  // Line numbers count from 1 and include the seed line. Several values sit just past a limit: 100
  // is one more than the byte FF, and 4294967296 is one more than a 32-bit seed can hold.
  const std::vector<Case> cases = {
      {"seed 1\nkye 5 39 20\n",
       "2: unknown line (not seed, scan, key or ctrl-break); the line: 'kye 5 39 20'"},
      {"seed 1\nkey 9 39 20\nkey 8 39 20\n", "3: the time 8 is earlier than the key before"},
      {"seed 1\nkey 5 139 20\n", "2: the scan code '139' is not a hexadecimal byte"},
      {"seed 1\nkey 5 39 -1\n", "2: the character code '-1' is not a hexadecimal byte"},
      {"seed 1\nkey 5 39\n", "2: a key is 'key TIME_NS SCAN CHAR'"},
      {"seed 1\nscan 5\n", "2: a scan code is 'scan TIME_NS CODE' or 'scan TIME_NS E0 CODE'"},
      {"seed 1\nscan 5 E0 48 C8\n", "2: a scan code is 'scan TIME_NS CODE'"},
      {"seed 1\nscan 5 E1 48\n", "2: the prefix 'E1' is not E0"},
      {"seed 1\nscan 5 E0\n", "2: E0 is a prefix, not a scan code"},
      {"seed 1\nscan 5 100\n", "2: the scan code '100' is not a hexadecimal byte"},
      {"seed 1\nscan 9 39\nscan 8 B9\n", "3: the time 8 is earlier than the key before"},
      {"seed 1\nkey 5.5 39 20\n", "2: the time '5.5' is not whole nanoseconds"},
      {"seed 1\nkey -5 39 20\n", "2: the time '-5' is not whole nanoseconds"},
      {"seed 1\nctrl-break\n", "2: a Ctrl+Break is 'ctrl-break TIME_NS'"},
      {"seed 4294967296\n", "1: a seed is 'seed N'"},
      {"seed 1\nseed 2\n", "2: a second seed"},
      {"key 5 39 20\n", " no 'seed' line"},
      {"", " no 'seed' line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      hosts::ParseKeyLog(c.text, "keys");
      // Reached only when the parser returns without throwing. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const hosts::KeyLogError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(std::string("keys:") + c.message)) << e.what();
    }
  }
}

// The line as the message shows it: what a terminal would take as an order
// is escaped, a long line is cut, and the cause is named.
TEST(KeyLog, AMessageShowsItsLineEscapedAndShortAndNamesTheCause) {
  struct Case {
    std::string text;
    const char* shows;  // in the message
  };
  // The line is 7 + 500,000 = 500,007 bytes without its newline. The message must give that full
  // length although it shows only the beginning.
  const std::string huge = "scan 5 " + std::string(500'000, 'Z');
  const std::vector<Case> cases = {
      {"seed 1\n\x1B]0;owned\x07scan 5 39\n",
       "keys:2: unknown line (not seed, scan, key or ctrl-break); the line: "
       "'\\x1B]0;owned\\x07scan 5 39'"},
      {"seed 1\nscan 5 \x1B[2J\n", "the scan code '\\x1B[2J' is not a hexadecimal byte"},
      {"\xEF\xBB\xBFseed 1\n", "keys:1: the log starts with a byte-order mark (EF BB BF)"},
      {"seed 1\n" + huge + "\n", "... (500007 bytes)'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    try {
      hosts::ParseKeyLog(c.text, "keys");
      ADD_FAILURE() << "accepted";
    } catch (const hosts::KeyLogError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.shows), std::string::npos) << message;
      EXPECT_LT(message.size(), 300u);
      // Only printable ASCII passes. A byte of 0x80 or more fails whether char is signed, where it
      // is negative and so below 0x20, or unsigned, where it is above 0x7E.
      for (const char byte : message) EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << message;
    }
  }
}

// Only a regular file of at most 1 MiB is read, and nothing waits: a FIFO
// with no writer is refused at once.
TEST(KeyLog, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
  testsupport::ScratchDirectory scratch;
  const fs::path fifo = scratch.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = scratch.path() / "folder";
  fs::create_directory(folder);
  const std::string seed = "seed 1\n";
  // Makes a valid log of exactly the given size: 7 bytes of seed line, one long comment and a
  // newline. For 1 << 20 bytes that takes 1,048,568 '#' characters, so size alone decides whether
  // the file is read.
  const auto padded = [&](std::size_t bytes) {
    return seed + std::string(bytes - seed.size() - 1, '#') + '\n';
  };
  // Each temporary stream is closed at the end of its statement, so both files are complete before
  // they are read.
  std::ofstream(scratch.path() / "largest") << padded(1 << 20);
  std::ofstream(scratch.path() / "too-large") << padded((1 << 20) + 1);
  struct Case {
    fs::path path;
    const char* refused;  // nullptr: read
  };
  const std::vector<Case> cases = {
      {"/dev/zero", "it is a device, not a key log"},
      {fifo, "it is a FIFO, not a key log"},
      {folder, "it is a folder, not a key log"},
      {scratch.path() / "too-large", "it is larger than 1 MiB"},
      {scratch.path() / "largest", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.refused == nullptr) {
      EXPECT_EQ(hosts::ReadKeyLog(c.path).seed, 1u);
      continue;
    }
    try {
      hosts::ReadKeyLog(c.path);
      ADD_FAILURE() << "read";
    } catch (const hosts::KeyLogError& e) {
      // The whole message is compared, not just a part. The size refusal has a further clause,
      // which is added here so that the table can stay short.
      EXPECT_EQ(std::string(e.what()),
                "cannot read the key log " + c.path.string() + ": " + c.refused +
                    (std::string(c.refused).ends_with("1 MiB") ? ", more than any key log" : ""));
    }
  }
}

// An exit code of -1 means that the command did not exit normally, which no expected code can
// match.
struct Result {
  int exitCode = -1;
  std::string err;
};

// The shell splits the arguments at spaces, so one string can carry several options. Each run
// replaces stderr.txt in the scratch directory, which is why its text is read before returning.
// Input comes from /dev/null, so a run cannot wait for the terminal.
Result RunIntro(const std::string& arguments, const fs::path& scratch) {
  const fs::path errFile = scratch / "stderr.txt";
  const std::string command = INTRO_PROGRAM + std::string(" ") + arguments + " --dir " +
                              scratch.string() + " >/dev/null 2>" + errFile.string() +
                              " </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(errFile)};
}

// A log with the seed and the Space at 7 s replays the run of --seed and
// --key-at: the same frames at the same times, the same sound. So does a log
// written before the keys were scan codes, which holds the Space's keystroke.
TEST(KeyLogReplay, ALoggedRunPlaysAgainExactlyHeadless) {
  testsupport::ScratchDirectory scratch;
  // This run sets the standard for both replays. It takes the key time in seconds, while the logs
  // below give the same moment as 7,000,000,000 ns.
  const Result given =
      RunIntro("--headless --seed 5 --key-at 7 --record " + (scratch.path() / "given").string(),
               scratch.path());
  ASSERT_EQ(given.exitCode, 0) << given.err;
  // The name serves as the trace label, the key file's stem and the replay's folder, so the names
  // must differ from each other and from "given".
  const struct {
    const char* name;
    const char* log;
  } kLogs[] = {
      {"scan", "seed 5\nscan 7000000000 39\nscan 7000000000 B9\n"},
      {"keystroke", "seed 5\nkey 7000000000 39 20\n"},
  };
  for (const auto& log : kLogs) {
    SCOPED_TRACE(log.name);
    const fs::path keys = scratch.path() / (std::string(log.name) + ".txt");
    const fs::path replay = scratch.path() / log.name;
    std::ofstream(keys) << log.log;
    const Result replayed = RunIntro(
        "--headless --keys " + keys.string() + " --record " + replay.string(), scratch.path());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    for (const char* name : {"frames.tsv", "audio.wav", "screen.txt", "frame-000700.png"}) {
      // Equal bytes are required, so any difference in timing, sound or picture that reaches these
      // files fails the test.
      EXPECT_EQ(Slurp(replay / name), Slurp(scratch.path() / "given" / name)) << name;
    }
  }
}

TEST(KeyLogReplay, ABadLogEndsTheRunBeforeItStartsWithExit2) {
  testsupport::ScratchDirectory scratch;
  const fs::path log = scratch.path() / "keys.txt";
  // The third line goes back from 7 s to 6 s, hence the ":3:" expected after the file's path.
  std::ofstream(log) << "seed 5\nkey 7000000000 39 20\nkey 6000000000 39 20\n";
  const Result r = RunIntro("--headless --keys " + log.string(), scratch.path());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find(log.string() + ":3: the time 6000000000 is earlier"), std::string::npos)
      << r.err;
  const Result missing =
      RunIntro("--headless --keys " + (scratch.path() / "none.txt").string(), scratch.path());
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("cannot read the key log"), std::string::npos) << missing.err;
  // A FIFO nobody writes to does not hold the program before it could be
  // stopped.
  const fs::path fifo = scratch.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Result waiting = RunIntro("--headless --keys " + fifo.string(), scratch.path());
  EXPECT_EQ(waiting.exitCode, 2);
  EXPECT_NE(waiting.err.find("it is a FIFO"), std::string::npos) << waiting.err;
}

}  // namespace
