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
TEST(SpecIdMatcherTest, ReadsTheSpecIdAndTheNameOfItsLength) {
  struct Case {
    const char* text;
    const char* spec_id;  // nullptr: no match
    const char* name;
  };
  const Case cases[] = {
      {"KxL_kxS12mm__050A0327E240/Shelf\n", "KxL_kxS12mm__050A0327E240", "Shelf"},
      {"KxL_kxS12mm__030A0327E240/Shelf:\t", "KxL_kxS12mm__030A0327E240", "She"},
      {"KxL_kxS12mm__050A0327E240/Shel", nullptr, ""},   // ends before the name does
      {"KxL_kxS12mm__000A0327E240/Shelf", nullptr, ""},  // no name
      {"KxL_kxS12mm__0G0A0327E240/Shelf", nullptr, ""},  // not hex
      {"KxL_kxS12mm__050A0327E240:Shelf", nullptr, ""},
      {"xKxL_kxS12mm__050A0327E240/Shelf", nullptr, ""},
      {"KxL_kxS12mm__050A0327E240", nullptr, ""},
  };
  for (const Case& c : cases) {
    std::string spec_id;
    std::string name;
    ASSERT_EQ(ReadSpecIdAndName(c.text, &spec_id, &name), c.spec_id != nullptr) << c.text;
    if (c.spec_id != nullptr) {
      EXPECT_EQ(spec_id, c.spec_id);
      EXPECT_EQ(name, c.name);
    }
  }
}

}  // namespace kxtest
