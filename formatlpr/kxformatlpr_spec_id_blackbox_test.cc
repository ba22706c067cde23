// Black-box tests of kxformatlpr --delete-spec-id: the real program in the
// sandbox, with a stand-in kxformatcups that logs its arguments.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/folder_lock.h"
#include "tests/sandbox.h"
#include "tests/stand_in_cups_tool.h"

namespace kxtest {
namespace {

const std::string kArgsLog = "/var/tmp/cups-args";
// The administrator's UTF-8 "Élan" and a twin planted as the Latin-1 byte
// 0xC9 and "lan", which looks the same once decoded as Latin-1.
const std::string kElan = "KxL_kxS12mm__050A0327E240";
const std::string kTwin = "KxL_kxS12mm__040A0327E241";
const std::string kElanName = "\xC3\x89lan";
const std::string kTwinName = "\xC9lan";

class SpecIdDeleteTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    WriteFile(ToolPath("kxformatcups", "lt7100"), StandInCupsToolScript(kArgsLog, "exit 0"), 0755);
    WriteFile(PpdPath("office"), kStandInPpd);
    func_ = "[SelectionItem]\nMedia = {kxS12mm}\n[CustomTape]\n" + kElan + "/" + kElanName + "\n" +
            kTwin + "/" + kTwinName + "\n";
    paperinf_ = "kxS12mm/12 mm:\t150\t0\n" + kElan + "/" + kElanName + ":\t150\t707\n" + kTwin +
                "/" + kTwinName + ":\t150\t707\n";
    rc_ = "[lt7100]\nCopies=1\nMedia=" + kElan + "\nMargin=0\n";
    imaging_ = "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00\n" + kElan +
               "\t:\t0.00\t0.00\t30.00\t141.52\n" + kTwin + "\t:\t0.00\t0.00\t30.00\t141.52\n";
    WriteFile(FuncPath("lt7100"), func_, 0666);
    WriteFile(PaperinfPath("lt7100"), paperinf_, 0666);
    WriteFile(RcPath("lt7100"), rc_, 0666);
    WriteFile(ImagingAreaPath("lt7100"), imaging_, 0666);
  }
  static RunResult Lpr(const std::vector<std::string>& args) {
    return RunProgram(ToolPath("kxformatlpr", "lt7100"), args);
  }
  std::vector<std::string> Files() const {
    return {ReadFile(FuncPath("lt7100")), ReadFile(PaperinfPath("lt7100")),
            ReadFile(RcPath("lt7100")), ReadFile(ImagingAreaPath("lt7100"))};
  }
  std::string func_, paperinf_, rc_, imaging_;
};

// The twin goes from every file, and the administrator's format, its
// selection in the rc file included, stays: as "-d" with the twin's bytes.
TEST_F(SpecIdDeleteTest, DeletesTheFormatOfThatSpecIdAlone) {
  const RunResult result = Lpr({"-P", "office", "--delete-spec-id", kTwin});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const std::string& file : Files()) {
    EXPECT_EQ(file.find(kTwin), std::string::npos) << file;
  }
  EXPECT_NE(ReadFile(FuncPath("lt7100")).find(kElan + "/" + kElanName), std::string::npos);
  EXPECT_EQ(ReadFile(RcPath("lt7100")), rc_);
  const std::vector<std::string> cups = StandInCupsToolLog(kArgsLog);
  // One argument a line: kxformatcups was asked for the twin's bytes.
  const auto d = std::find(cups.begin(), cups.end(), "-d");
  ASSERT_NE(d, cups.end());
  ASSERT_NE(d + 1, cups.end());
  EXPECT_EQ(*(d + 1), kTwinName);

  // The administrator's, by its own spec id, next.
  ASSERT_EQ(Lpr({"-P", "office", "--delete-spec-id", kElan}).status, 0);
  EXPECT_EQ(ReadFile(FuncPath("lt7100")).find(kElan), std::string::npos);
  EXPECT_EQ(ReadFile(RcPath("lt7100")).find(kElan), std::string::npos);
}

// A dry run takes the switch too, and reports the delete of the name the
// spec id has.
TEST_F(SpecIdDeleteTest, DryRunReportsTheDeleteOfThatSpecId) {
  WriteFile(PpdPath("office"), "*PPD-Adobe: \"4.3\"\n*DefaultPageSize: kxS12mm\n", 0644);
  const RunResult dry = Lpr({"--dry-run", "--json", "-P", "office", "--delete-spec-id", kTwin});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("\"outcome\": \"done\""), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find(kTwin), std::string::npos) << dry.out;
  EXPECT_EQ(Files(), (std::vector<std::string>{func_, paperinf_, rc_, imaging_}));
}

// Whatever names no single format is refused before anything runs.
TEST_F(SpecIdDeleteTest, RefusesASpecIdOfNoSingleFormat) {
  const std::string same = "KxL_kxS12mm__050A0327E24F";
  const struct {
    std::vector<std::string> args;
    std::string func;
    std::string err;
  } cases[] = {
      {{"-P", "office", "--delete-spec-id", "KxL_kxS12mm__050A0327E24"},
       "",
       "--delete-spec-id KxL_kxS12mm__050A0327E24: no custom label format of "
       "/opt/kelvox/lt7100/bin/inf/kxlt7100func has this spec id"},
      {{"-P", "office", "--delete-spec-id", kElanName}, "", "has this spec id"},
      {{"-P", "office", "--delete-spec-id"}, "", "--delete-spec-id: no spec id given"},
      // Two lines of one name: a delete by that name could take the other.
      {{"-P", "office", "--delete-spec-id", kElan},
       "[CustomTape]\n" + kElan + "/" + kElanName + "\n" + same + "/" + kElanName + "\n",
       "--delete-spec-id " + kElan + ": format " + same + " has the same name"},
  };
  for (const auto& c : cases) {
    if (!c.func.empty()) {
      WriteFile(FuncPath("lt7100"), c.func, 0666);
    }
    const std::vector<std::string> before = Files();
    const RunResult result = Lpr(c.args);
    EXPECT_EQ(result.status, 255) << c.err;
    EXPECT_NE(result.err.find("kxformatlpr_lt7100: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(StandInCupsToolLog(kArgsLog).empty());
  }
}

// The spec id is looked up before the model folder's lock is taken; what
// the func file says once the run holds it rules. Here the twin's line,
// while the run waits for the lock, gives its name to a new format: the
// run refuses, and changes nothing, the PPD included.
TEST_F(SpecIdDeleteTest, TheFuncFileUnderTheLockRules) {
  FolderLock model_lock;
  ASSERT_TRUE(model_lock.Lock("/opt/kelvox/lt7100/bin/inf"));
  const std::string renamed = "KxL_kxS12mm__040A0327E999";
  std::string func = func_;
  func.replace(func.find(kTwin), kTwin.size(), renamed);
  std::thread meanwhile([&] {
    // Long past the run's lookup, while it waits for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    WriteFile(FuncPath("lt7100"), func, 0666);
    model_lock.Unlock();
  });
  const RunResult result = Lpr({"-P", "office", "--delete-spec-id", kTwin});
  meanwhile.join();

  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("kxformatlpr_lt7100: --delete-spec-id " + kTwin +
                            ": no custom label format of /opt/kelvox/lt7100/bin/inf/kxlt7100func "
                            "has this spec id\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(Files(), (std::vector<std::string>{func, paperinf_, rc_, imaging_}));
  EXPECT_TRUE(StandInCupsToolLog(kArgsLog).empty());
}

// The pair stands where any pair may, among the options too; a value that
// reads "--delete-spec-id" is a value.
TEST_F(SpecIdDeleteTest, StandsWhereAnyPairMay) {
  const RunResult dry = Lpr({"--delete-spec-id", kTwin, "--dry-run", "-P", "office", "--json"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("\"outcome\": \"done\""), std::string::npos) << dry.out;
  const RunResult as_name = Lpr({"-P", "office", "-d", "--delete-spec-id"});
  EXPECT_EQ(as_name.status, 0);
  EXPECT_EQ(as_name.out, "Not found '--delete-spec-id'\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{func_, paperinf_, rc_, imaging_}));
}

}  // namespace
}  // namespace kxtest
