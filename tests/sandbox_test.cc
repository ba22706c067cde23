/*
 * Tests the sandbox helpers against the live namespace, so that the other black-box tests can rely
 * on isolation, reset and program runs. The fixture's reset before each test gives the starting
 * state. Most tests then damage files, modes or mounts, reset again or ask for a reset, and
 * compare the result with the built programs or the expected refusal. Mount changes and files
 * outside the reset folders have to be undone by the test that made them, because they affect the
 * whole process. The last test only parses text and needs no reset.
 */
#include "tests/sandbox.h"

#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kxtest {
namespace {

// Adds nothing to SandboxTest but a suite name; the inherited SetUp empties the folders before
// each TEST_F here.
class SandboxSelfTest : public SandboxTest {};

// Where tools/sandbox.sh put the built programs and the project.
std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // Building a std::string from a null pointer is undefined, so an unset variable becomes "". With
  // KX_BIN unset, BuiltProgram("kxprintset") gives "/kxprintset".
  return value != nullptr ? value : "";
}

std::string BuiltProgram(const std::string& program) {
  return FromEnvironment("KX_BIN") + "/" + program;
}

// Runs the script's reset as a separate program and returns its result, whereas ResetSandbox()
// fails the test, so a refusal can be examined. `environment` holds options for env, such as "-u"
// and a variable name, and must precede the script path because env takes what follows the command
// as its arguments.
RunResult RunReset(const std::vector<std::string>& environment = {}) {
  std::vector<std::string> args = environment;
  args.push_back(FromEnvironment("KX_SRC") + "/tools/sandbox.sh");
  args.push_back("--reset");
  return RunProgram("/usr/bin/env", args);
}

TEST_F(SandboxSelfTest, FixedFoldersAreFreshTmpfsOfTheirOwn) {
  std::string why;
  EXPECT_TRUE(CheckIsolation(&why)) << why;
  for (const std::string& folder : IsolatedFolders()) {
    // The struct keyword is needed because the function statfs hides the type of the same name.
    struct statfs info {};
    ASSERT_EQ(statfs(folder.c_str(), &info), 0) << folder;
    EXPECT_EQ(info.f_type, TMPFS_MAGIC) << folder;
  }
  EXPECT_EQ(ModeOf("/tmp"), 01777u);
  EXPECT_EQ(ModeOf("/var/tmp"), 01777u);
  EXPECT_EQ(ModeOf("/opt/kelvox"), 0755u);
  EXPECT_TRUE(ListFolder("/tmp").empty());
  EXPECT_TRUE(ListFolder("/var/tmp").empty());
  EXPECT_TRUE(ListFolder("/etc/cups/ppd").empty());
  EXPECT_TRUE(ListFolder("/run/cups").empty());
  EXPECT_TRUE(ListFolder("/run/kelvox").empty());
  EXPECT_EQ(ModeOf("/run/kelvox"), 0755u);
}

TEST_F(SandboxSelfTest, EveryModelHasTheBuiltProgramsUnderItsNames) {
  for (const std::string& model : AllModels()) {
    // ListFolder sorts, so the expected names must be in sorted order too. kxformatcups is absent
    // because it lives one level down, in lpd.
    EXPECT_EQ(
        ListFolder("/opt/kelvox/" + model + "/bin"),
        (std::vector<std::string>{"inf", "kxformatlpr_" + model, "kxprintset_" + model, "lpd"}));
    EXPECT_TRUE(ListFolder("/opt/kelvox/" + model + "/bin/inf").empty());
    for (const char* program : {"kxprintset", "kxformatlpr", "kxformatcups"}) {
      EXPECT_EQ(ModeOf(ToolPath(program, model)), 0755u) << program << " " << model;
    }
  }
  // The modes above show only that the files are there; comparing bytes shows that the installed
  // program is the built one.
  EXPECT_EQ(ReadFile(ToolPath("kxformatcups", "lr310")), ReadFile(BuiltProgram("kxformatcups")));
}

TEST_F(SandboxSelfTest, ResetEmptiesTheFoldersButKeepsThePrograms) {
  // Covers strays at each depth of the program tree (top, model, bin, lpd), a nested path, and a
  // dot file, which a plain shell "*" would miss.
  const std::vector<std::string> leftovers = {FuncPath("lt7100"),
                                              "/tmp/leftover",
                                              "/tmp/.hidden",
                                              "/tmp/deep/er/file",
                                              "/var/tmp/kxlock",
                                              "/run/cups/cups.sock",
                                              "/run/kelvox/opt-kelvox-lt7100-bin-inf.lock",
                                              PpdPath("office"),
                                              "/opt/kelvox/stray",
                                              "/opt/kelvox/lt7100/notes",
                                              "/opt/kelvox/lr310/bin/x",
                                              "/opt/kelvox/lr310/bin/lpd/y"};
  for (const std::string& path : leftovers) {
    WriteFile(path, "x");
  }
  ResetSandbox();
  for (const std::string& path : leftovers) {
    EXPECT_FALSE(Exists(path)) << path;
  }
  EXPECT_TRUE(ListFolder("/tmp").empty());
  EXPECT_TRUE(ListFolder("/opt/kelvox/lt7100/bin/inf").empty());
  EXPECT_EQ(ReadFile(ToolPath("kxprintset", "lt7100")), ReadFile(BuiltProgram("kxprintset")));
}

// Each of the five programs is spoiled in a different way: mode, deletion, content, symbolic link
// and folder in its place. A reset that checked only for existence would miss several of them.
TEST_F(SandboxSelfTest, ResetPutsBackWhatATestDidToThePrograms) {
  const std::string chmodded = ToolPath("kxformatcups", "lt7100");
  const std::string deleted = ToolPath("kxprintset", "lr310");
  const std::string overwritten = ToolPath("kxformatlpr", "lt7300wf");
  const std::string linked = ToolPath("kxprintset", "lt5500us");
  const std::string folder = ToolPath("kxformatcups", "lr320");
  ASSERT_EQ(chmod(chmodded.c_str(), 0644), 0);
  ASSERT_EQ(unlink(deleted.c_str()), 0);
  // Asks for the usual mode 0755, so the changed content is what the reset has to notice.
  WriteFile(overwritten, "#!/bin/sh\nexit 0\n", 0755);
  ASSERT_EQ(unlink(linked.c_str()), 0);
  ASSERT_EQ(symlink("/bin/true", linked.c_str()), 0);
  ASSERT_EQ(unlink(folder.c_str()), 0);
  // WriteFile creates missing folders, so the program's own path becomes a directory with a file
  // in it.
  WriteFile(folder + "/inside", "x");
  ASSERT_EQ(chmod("/tmp", 0700), 0);
  ASSERT_EQ(chmod("/opt/kelvox/lt7100/bin/lpd", 0500), 0);

  ResetSandbox();
  for (const auto& [path, program] :
       std::vector<std::pair<std::string, std::string>>{{chmodded, "kxformatcups"},
                                                        {deleted, "kxprintset"},
                                                        {overwritten, "kxformatlpr"},
                                                        {linked, "kxprintset"},
                                                        {folder, "kxformatcups"}}) {
    struct stat st {};
    // lstat looks at the link itself; stat would follow a leftover link to /bin/true and report a
    // regular file.
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << path;
    EXPECT_EQ(ReadFile(path), ReadFile(BuiltProgram(program))) << path;
  }
  EXPECT_EQ(ModeOf("/tmp"), 01777u);
  EXPECT_EQ(ModeOf("/opt/kelvox/lt7100/bin/lpd"), 0755u);
}

TEST_F(SandboxSelfTest, ResetNeverFollowsALinkOutOfTheSandbox) {
  // A model's inf folder and a program's folder replaced by links to a
  // folder that the reset does not cover (in the sandbox's own /mnt).
  const std::string outside = "/mnt/kxtest-outside";
  WriteFile(outside + "/keep", "x");
  for (const std::string folder : {"/opt/kelvox/lt7100/bin/inf", "/opt/kelvox/lr310/bin/lpd"}) {
    // symlink fails with EEXIST while the path exists, so the real folder has to go first.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(symlink(outside.c_str(), folder.c_str()), 0) << folder;
  }
  ResetSandbox();
  // The exact list catches both mistakes of following a link: deleting "keep", and installing
  // kxformatcups_lr310 into the outside folder.
  EXPECT_EQ(ListFolder(outside), std::vector<std::string>{"keep"});
  // No reset covers this folder, so the test removes it itself.
  std::filesystem::remove_all(outside);
  EXPECT_EQ(ModeOf("/opt/kelvox/lt7100/bin/inf"), 0755u);
  EXPECT_TRUE(ListFolder("/opt/kelvox/lt7100/bin/inf").empty());
  EXPECT_EQ(ModeOf(ToolPath("kxformatcups", "lr310")), 0755u);
}

TEST_F(SandboxSelfTest, AFolderThatIsNotTheSandboxsOwnIsRefused) {
  WriteFile("/var/tmp/kept", "x");
  {
    FolderMount other;
    // The cover is a tmpfs as well, 1 MiB in size, so a check of the file system type alone would
    // accept it.
    ASSERT_TRUE(other.MountTmpfs("/var/tmp", 1 << 20)) << std::strerror(errno);
    // The mount hides the first "kept", so a second one is needed to show that the refused reset
    // deletes nothing here. The first reappears when `other` goes out of scope, and the last check
    // reads that one.
    WriteFile("/var/tmp/kept", "x");
    std::string why;
    EXPECT_FALSE(CheckIsolation(&why));
    EXPECT_EQ(why, "/var/tmp is not a tmpfs of tools/sandbox.sh");
    const RunResult reset = RunReset();
    EXPECT_EQ(reset.status, 1);
    EXPECT_NE(reset.err.find("--reset runs only inside the namespace"), std::string::npos)
        << reset.err;
    EXPECT_TRUE(Exists("/var/tmp/kept"));
  }
  // Nor does the reset run where the script did not start the process.
  const RunResult outside = RunReset({"-u", "KX_IN_SANDBOX"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_TRUE(Exists("/var/tmp/kept"));
}

TEST_F(SandboxSelfTest, ASharedMountIsRefused) {
  // MS_SHARED changes only the propagation of the existing mount; its content and device stay as
  // they were, so the sharing check alone must refuse it.
  ASSERT_EQ(mount(nullptr, "/run/cups", nullptr, MS_SHARED, nullptr), 0) << std::strerror(errno);
  std::string why;
  EXPECT_FALSE(CheckIsolation(&why));
  EXPECT_EQ(why, "the mount namespace is not private: a mount is shared");
  EXPECT_EQ(RunReset().status, 1);
  // Propagation outlives the test, and a mount left shared would make later isolation checks in
  // this process fail.
  ASSERT_EQ(mount(nullptr, "/run/cups", nullptr, MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  EXPECT_TRUE(CheckIsolation(&why)) << why;
}

TEST_F(SandboxSelfTest, RunCollectsBothStreamsAndStatus) {
  const RunResult result = RunProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
}

TEST_F(SandboxSelfTest, RunKillsAProgramPastItsTimeLimit) {
  // exec turns the shell into sleep, so the kill ends the sleeper itself; a separate child could
  // outlive its shell.
  const RunResult result = RunProgram("/bin/sh", {"-c", "echo started; exec sleep 60"}, "", 1);
  EXPECT_TRUE(result.timed_out);
  // SIGKILL is signal 9, so the status is 137. The output written before the kill must still be
  // returned.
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
  // Offset 13 holds the name's length in hex: "05" takes all of "Shelf", while "03" takes "She"
  // and ignores the rest. The later rows have a colon for the slash, a leading "x" that shifts the
  // field to "_0", and no slash at all.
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
    // The outputs are compared only after a match; what they hold after a failure is left open.
    if (c.spec_id != nullptr) {
      EXPECT_EQ(spec_id, c.spec_id);
      EXPECT_EQ(name, c.name);
    }
  }
}

}  // namespace kxtest
