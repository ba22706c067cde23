// The rules of a root program among other users' files, run on the real
// programs: a copy made setuid or setgid refuses to run; a model file or
// PPD that is a symbolic link, or larger than the tools read, is an error
// with the system's text, and nothing changes.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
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

// The fixture's files and their content.
std::map<std::string, std::string> FixtureContents() {
  std::map<std::string, std::string> contents;
  for (const std::string& path : {FuncPath(kModel), RcPath(kModel), PaperinfPath(kModel),
                                  ImagingAreaPath(kModel), PpdPath(kPrinter)}) {
    contents[path] = ReadFile(path);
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
      EXPECT_EQ(result.err, copy +
                                ": refuses to run setuid or setgid (its real and effective user "
                                "or group differ)\n")
          << context;
      EXPECT_EQ(result.out, "") << context;
    }
  }
  EXPECT_EQ(FixtureContents(), before);
}

}  // namespace
}  // namespace kxtest
