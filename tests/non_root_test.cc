// What a run that is not root's meets: the tools take root-only locks, so
// an ordinary user is told that root is needed, and which lock, instead of
// a "Permission denied" on a folder that is plainly readable.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {
namespace {

constexpr const char* kModel = "lt7100";
constexpr const char* kPrinter = "office";

// Runs `program` (an installed path) as nobody, with no groups.
RunResult AsNobody(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/setpriv", all, "", 60);
}

class NonRootTest : public SandboxTest {};

TEST_F(NonRootTest, RunsSayThatRootIsNeededAndNameTheLock) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    int status;
  } runs[] = {
      {ToolPath("kxprintset", kModel), {"-P", kPrinter, "-copy", "2"}, 1},
      {ToolPath("kxformatlpr", kModel), {"-P", kPrinter, "-n", "Bin", "-w", "12", "-h", "50"}, 255},
      {ToolPath("kxformatlpr", kModel), {"-P", kPrinter, "-d", "Shelf"}, 255},
      {std::string(std::getenv("KX_BIN")) + "/kxlabels", {kModel, kPrinter}, 2},
  };
  WriteTapeFixture(kModel, kPrinter);
  const std::string func = ReadFile(FuncPath(kModel));
  const std::string rc = ReadFile(RcPath(kModel));
  for (const auto& run : runs) {
    SCOPED_TRACE(run.program + " " + run.args[1]);
    const RunResult result = AsNobody(run.program, run.args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, run.status) << result.err;
    EXPECT_NE(result.err.find(": root is needed: runs on /opt/kelvox/lt7100/bin/inf take turns "
                              "by the lock /run/kelvox/"),
              std::string::npos)
        << result.err;
  }
  EXPECT_EQ(ReadFile(FuncPath(kModel)), func);
  EXPECT_EQ(ReadFile(RcPath(kModel)), rc);
}

}  // namespace
}  // namespace kxtest
