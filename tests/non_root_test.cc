// What a run that is not root's meets. A change takes a root-only lock, so
// an ordinary user is told that root is needed, and which lock, instead of
// a "Permission denied" on a folder that is plainly readable. A listing of
// kxprintset and a report of kxlabels only read: they run without the lock,
// say so, and write nothing.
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

TEST_F(NonRootTest, ChangesSayThatRootIsNeededAndNameTheLock) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    int status;
  } runs[] = {
      {ToolPath("kxprintset", kModel), {"-P", kPrinter, "-copy", "2"}, 1},
      {ToolPath("kxformatlpr", kModel), {"-P", kPrinter, "-n", "Bin", "-w", "12", "-h", "50"}, 255},
      {ToolPath("kxformatlpr", kModel), {"-P", kPrinter, "-d", "Shelf"}, 255},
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

// kxtestlabel reads the PPD under the PPD folder's lock, which is root's:
// another user is refused, and no page is written.
TEST_F(NonRootTest, TestLabelSaysThatRootIsNeeded) {
  WriteTapeFixture(kModel, kPrinter);
  const std::string kxtestlabel = std::string(std::getenv("KX_BIN")) + "/kxtestlabel";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kModel, kPrinter, "Shelf"},
        std::vector<std::string>{"--output", "/tmp/shelf.ps", kModel, kPrinter, "Shelf"}}) {
    const RunResult result = AsNobody(kxtestlabel, args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "kxtestlabel: root is needed: runs on /etc/cups/ppd take turns by the lock "
              "/run/kelvox/etc-cups-ppd.lock\n");
  }
  EXPECT_FALSE(Exists("/tmp/shelf.ps"));
}

// Everything in the folders where a run could leave a file: the lock
// folder, the temporary folders (debug log, rc name file) and the model's.
std::vector<std::string> WritableFolders() {
  std::vector<std::string> entries;
  for (const std::string folder :
       {"/run/kelvox", "/tmp", "/var/tmp", "/opt/kelvox/lt7100/bin/inf", "/etc/cups/ppd"}) {
    for (const std::string& entry : ListFolder(folder)) {
      entries.push_back(folder + "/" + entry);
    }
  }
  return entries;
}

TEST_F(NonRootTest, ListingAndReportReadWithoutTheLockAndWriteNothing) {
  const std::string kxlabels = std::string(std::getenv("KX_BIN")) + "/kxlabels";
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string note;
  } runs[] = {
      {ToolPath("kxprintset", kModel),
       {"-P", kPrinter},
       "kxprintset_lt7100: reads without the lock, which only root takes: a change made "
       "meanwhile may show in part\n"},
      {kxlabels,
       {kModel, kPrinter},
       "kxlabels: reads without the tools' locks, which only root takes: a change made meanwhile "
       "may show in part\n"},
      {kxlabels, {"--json", kModel, kPrinter}, ""},
  };
  WriteTapeFixture(kModel, kPrinter);
  // A debug log of root's stands in /tmp: the listing, whose rc file has
  // numeric lines, must neither append to it nor fail on it.
  WriteFile("/tmp/kxlt_lprng_debuglog.txt", "root's log\n", 0600);
  const std::vector<std::string> before = WritableFolders();
  std::vector<RunResult> as_nobody;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.program + " " + run.args[0]);
    const RunResult result = AsNobody(run.program, run.args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
    if (!run.note.empty()) {
      EXPECT_EQ(result.err, run.note);
    }
    as_nobody.push_back(result);
  }
  EXPECT_EQ(WritableFolders(), before);
  EXPECT_EQ(ReadFile("/tmp/kxlt_lprng_debuglog.txt"), "root's log\n");
  // What another user is shown is what root is shown, with no note.
  for (size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(runs[i].program + " " + runs[i].args[0]);
    const RunResult as_root = RunProgram(runs[i].program, runs[i].args);
    EXPECT_EQ(as_root.status, 0);
    EXPECT_EQ(as_root.err, "");
    EXPECT_EQ(as_nobody[i].out, as_root.out);
  }
}

}  // namespace
}  // namespace kxtest
