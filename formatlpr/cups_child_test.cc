/*
 * Runs RunCupsTool against real child processes: shell scripts in a fresh temporary folder take
 * the tool's place. The fixture only makes the folder and picks the path, so a test writes its
 * script before the run. One test covers how a child ends or fails to start, the other how its
 * arguments arrive.
 */
#include "formatlpr/cups_child.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

class RunCupsToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cups_child_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tool_ = dir_ + "/kxformatcups_lt7100";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void WriteTool(const std::string& body, mode_t mode) {
    // The temporary stream closes at the end of this statement; Linux refuses to execute a file
    // still open for writing.
    std::ofstream(tool_) << "#!/bin/sh\n" << body << "\n";
    chmod(tool_.c_str(), mode);
  }

  std::string dir_;
  std::string tool_;
};

// Only exit status 0 succeeds; a tool that cannot be started leaves errno
// saying why (standard error names it; the black-box tests read that).
TEST_F(RunCupsToolTest, OnlyExitStatusZeroSucceeds) {
  const struct {
    const char* why;
    const char* body;
    mode_t mode;
    bool present;
    int result;
    int error;  // errno after a tool that could not be started; 0: any
  } cases[] = {
      {"exit 0", "exit 0", 0755, true, 0, 0},
      {"exit 1", "exit 1", 0755, true, -2, 0},
      {"exit 255", "exit 255", 0755, true, -2, 0},
      {"killed", "kill -KILL $$", 0755, true, -2, 0},
      {"terminated", "kill -TERM $$", 0755, true, -2, 0},
      {"not executable", "exit 0", 0644, true, -2, EACCES},
      {"missing", "", 0, false, -2, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Otherwise the missing case would find the script of the case before it and give EACCES, not
    // ENOENT.
    std::filesystem::remove(tool_);
    if (c.present) {
      WriteTool(c.body, c.mode);
    }
    errno = 0;
    EXPECT_EQ(RunCupsTool(tool_, {"-P", "office", "-d", "Shelf", "-show", "1"}), c.result);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
  }
}

TEST_F(RunCupsToolTest, PassesEachValueAsOneArgument) {
  const std::string log = dir_ + "/args";
  // printf reuses its format per argument, so an empty value shows as []. A shell in between would
  // have expanded $(true) and the star.
  WriteTool("printf '[%s]' \"$0\" \"$@\" > '" + log + "'", 0755);

  ASSERT_EQ(RunCupsTool(tool_, {"-P", "office", "-n", "New Label; $(true) *", "-w", ""}), 0);

  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[" + tool_ + "][-P][office][-n][New Label; $(true) *][-w][]");
}

}  // namespace
