// The rules of a root program among other users' files, run on the real
// programs: a copy made setuid or setgid refuses to run; a model file or
// PPD that is a symbolic link, or larger than the tools read, is an error
// with the system's text, and nothing changes.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {
namespace {

constexpr const char* kModel = "lt7100";
constexpr const char* kPrinter = "office";
constexpr const char* kSetpriv = "/usr/bin/setpriv";

class RootRulesTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    WriteTapeFixture(kModel, kPrinter);
  }
};

// The fixture's files and their content, but for one too large to read.
std::map<std::string, std::string> FixtureContents() {
  std::map<std::string, std::string> contents;
  for (const std::string& path : {FuncPath(kModel), RcPath(kModel), PaperinfPath(kModel),
                                  ImagingAreaPath(kModel), PpdPath(kPrinter)}) {
    if (std::filesystem::file_size(path) < (1u << 20)) {
      contents[path] = ReadFile(path);
    }
  }
  return contents;
}

// Unmounts a folder when it goes, so that a failed test leaves no mount
// for the next reset.
struct Unmounter {
  std::string folder;
  ~Unmounter() { umount(folder.c_str()); }
};

// A copy of each program, made setuid or setgid root, run by nobody. The
// sandbox's folders are mounted nosuid, so the copies lie on a tmpfs of the
// test's own that honours the bits.
TEST_F(RootRulesTest, SetIdCopiesRefuseToRun) {
  const std::string folder = "/tmp/setid";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(mount("kxtest-setid", folder.c_str(), "tmpfs", MS_NODEV, "mode=0755"), 0)
      << std::strerror(errno);
  const Unmounter unmounter{folder};
  const std::map<std::string, std::string> before = FixtureContents();
  const struct {
    const char* program;
    std::vector<std::string> args;
  } runs[] = {
      {"kxprintset", {"-P", kPrinter, "-copy", "3"}},
      {"kxformatlpr", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "40"}},
      {"kxformatcups", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "40"}},
  };
  for (const auto& run : runs) {
    for (const mode_t mode : {04755, 02755, 06755}) {
      const std::string copy = folder + "/" + run.program + "_" + kModel;
      std::filesystem::copy_file(ToolPath(run.program, kModel), copy,
                                 std::filesystem::copy_options::overwrite_existing);
      ASSERT_EQ(chmod(copy.c_str(), mode), 0);
      std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", copy};
      args.insert(args.end(), run.args.begin(), run.args.end());
      const RunResult result = RunProgram(kSetpriv, args, "", 60);
      const std::string context = std::string(run.program) + " mode " + std::to_string(mode);
      EXPECT_EQ(result.status, 1) << context << ": " << result.out << result.err;
      EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), copy +
                                ": refuses to run setuid or setgid (its real and effective user "
                                "or group differ)\n")
          << context;
      EXPECT_EQ(result.out, "") << context;
    }
  }
  EXPECT_EQ(FixtureContents(), before);
}

// The runs that read each file, with their expected status after a refusal.
struct ReadingRun {
  std::string program;
  std::vector<std::string> args;
  int status;
};

ReadingRun AddOnLprSide() {
  return {"kxformatlpr", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "40"}, 255};
}
ReadingRun DeleteOnLprSide() {
  return {"kxformatlpr", {"-P", kPrinter, "-d", "Shelf"}, 255};
}
ReadingRun AddOnCupsSide() {
  return {"kxformatcups", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "40", "-show", "1"}, 1};
}

// Checks that the fixture's files are as they were (but for a link planted
// in the place of one, which the caller checks) and that no file came or
// went in the model's and the PPDs' folders.
void ExpectNothingChanged(const std::map<std::string, std::string>& before,
                          const std::vector<std::string>& inf_before,
                          const std::vector<std::string>& ppd_before, const std::string& context) {
  for (const auto& [path, content] : before) {
    if (std::filesystem::is_symlink(path)) {
      continue;
    }
    EXPECT_EQ(ReadFile(path), content) << context << ": " << path;
  }
  EXPECT_EQ(ListFolder("/opt/kelvox/lt7100/bin/inf"), inf_before) << context;
  EXPECT_EQ(ListFolder("/etc/cups/ppd"), ppd_before) << context;
}

// A model file or the PPD replaced by a link to a file only root may read:
// the run ends with the system's text, reads and writes nothing through the
// link, and changes no file.
TEST_F(RootRulesTest, ALinkInPlaceOfAModelFileOrPpdIsRefused) {
  const std::string secret = "/opt/kelvox/secret";
  const struct {
    std::string file;
    ReadingRun run;
  } cases[] = {
      {FuncPath(kModel), AddOnLprSide()},       {PaperinfPath(kModel), AddOnLprSide()},
      {ImagingAreaPath(kModel), AddOnLprSide()}, {RcPath(kModel), DeleteOnLprSide()},
      {FuncPath(kModel), DeleteOnLprSide()},    {PpdPath(kPrinter), AddOnCupsSide()},
      {PpdPath(kPrinter), AddOnLprSide()},
  };
  for (const auto& c : cases) {
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    // The secret reads like the file it stands for, so a run that follows
    // the link would find what it looks for.
    WriteFile(secret, ReadFile(c.file), 0600);
    std::filesystem::remove(c.file);
    std::filesystem::create_symlink(secret, c.file);
    const std::map<std::string, std::string> before = FixtureContents();
    const std::vector<std::string> inf_before = ListFolder("/opt/kelvox/lt7100/bin/inf");
    const std::vector<std::string> ppd_before = ListFolder("/etc/cups/ppd");
    const std::string secret_before = ReadFile(secret);
    const std::string context = c.run.program + " " + c.run.args[2] + ", link at " + c.file;
    const RunResult result = RunProgram(ToolPath(c.run.program, kModel), c.run.args, "", 60);
    EXPECT_EQ(result.status, c.run.status) << context << ": " << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(std::strerror(ELOOP)), std::string::npos)
        << context << ": " << result.out << result.err;
    EXPECT_TRUE(std::filesystem::is_symlink(c.file)) << context;
    EXPECT_EQ(ReadFile(secret), secret_before) << context;
    EXPECT_EQ(ModeOf(secret), 0600u) << context;
    ExpectNothingChanged(before, inf_before, ppd_before, context);
  }
}

// A file larger than the tools read, sparse so that it costs no memory:
// "File too large", and nothing is copied, journalled or written.
TEST_F(RootRulesTest, AFileOverTheSizeBoundIsRefused) {
  const uintmax_t size = uintmax_t{300} << 20;
  const struct {
    std::string file;
    ReadingRun run;
  } cases[] = {
      {FuncPath(kModel), AddOnLprSide()},
      {PpdPath(kPrinter), AddOnLprSide()},
      {PpdPath(kPrinter), AddOnCupsSide()},
  };
  for (const auto& c : cases) {
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    std::filesystem::resize_file(c.file, size);
    const std::map<std::string, std::string> before = FixtureContents();
    const std::vector<std::string> inf_before = ListFolder("/opt/kelvox/lt7100/bin/inf");
    const std::vector<std::string> ppd_before = ListFolder("/etc/cups/ppd");
    const std::string context = c.run.program + " " + c.run.args[2] + ", large " + c.file;
    const RunResult result = RunProgram(ToolPath(c.run.program, kModel), c.run.args, "", 60);
    EXPECT_EQ(result.status, c.run.status) << context << ": " << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(std::strerror(EFBIG)), std::string::npos)
        << context << ": " << result.out << result.err;
    EXPECT_EQ(std::filesystem::file_size(c.file), size) << context;
    struct stat info {};
    ASSERT_EQ(stat(c.file.c_str(), &info), 0);
    EXPECT_LT(info.st_blocks * 512, 1 << 20) << context << ": the file was filled";
    ExpectNothingChanged(before, inf_before, ppd_before, context);
  }
}

}  // namespace
}  // namespace kxtest
