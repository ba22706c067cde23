#include "tests/sandbox.h"

#include <sys/statfs.h>

#include <gtest/gtest.h>

namespace kxtest {
namespace {

constexpr long kTmpfsMagic = 0x01021994;

class SandboxSelfTest : public SandboxTest {};

TEST_F(SandboxSelfTest, FixedFoldersAreFreshTmpfs) {
  for (const char* folder : {"/opt/kelvox", "/etc/cups/ppd", "/run/cups", "/var/tmp", "/tmp"}) {
    struct statfs info {};
    ASSERT_EQ(statfs(folder, &info), 0) << folder;
    EXPECT_EQ(info.f_type, kTmpfsMagic) << folder;
  }
  EXPECT_TRUE(ListFolder("/tmp").empty());
  EXPECT_TRUE(ListFolder("/etc/cups/ppd").empty());
  EXPECT_TRUE(ListFolder("/run/cups").empty());
}

TEST_F(SandboxSelfTest, ResetRemovesDataButKeepsPrograms) {
  WriteFile(FuncPath("lt7100"), "[CustomTape]\n");
  WriteFile("/tmp/leftover", "x");
  ResetSandbox();
  EXPECT_FALSE(Exists(FuncPath("lt7100")));
  EXPECT_FALSE(Exists("/tmp/leftover"));
  EXPECT_TRUE(Exists("/opt/kelvox/lt7100/bin/inf"));
}

TEST_F(SandboxSelfTest, RunCollectsBothStreamsAndStatus) {
  const RunResult result = RunProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
}

TEST_F(SandboxSelfTest, RunKillsAProgramPastItsTimeLimit) {
  const RunResult result = RunProgram("/bin/sh", {"-c", "echo started; exec sleep 60"}, "", 1);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.status, 128 + 9);
  EXPECT_EQ(result.out, "started\n");
  EXPECT_FALSE(RunProgram("/bin/sh", {"-c", "exit 0"}, "", 5).timed_out);
}

}  // namespace
}  // namespace kxtest
