// The install rules, checked where they put things: a DESTDIR install with
// the prefix /usr/local, which the test fixture kx_install_tree makes before
// these tests run, is compared path by path with the driver's layout, and its
// programs are started under every per-model name.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/install_layout.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// The build folder may lie below /tmp, which the sandbox covers: the install
// tree is opened before the binary enters the sandbox, and reached through
// its descriptor from then on.
const int kInstallTree =
    OpenBeforeSandbox("INSTALL_TREE", KX_INSTALL_TREE, O_PATH | O_DIRECTORY | O_CLOEXEC);

std::string InstallRoot() {
  return "/proc/self/fd/" + std::to_string(kInstallTree);
}

bool IsRollLabelModel(const std::string& model) {
  return model.rfind("lr", 0) == 0;
}

class InstallTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ASSERT_GE(kInstallTree, 0) << KX_INSTALL_TREE << ": " << std::strerror(errno)
                               << " (the ctest fixture kx_install_tree makes it)";
  }
};

TEST_F(InstallTest, DestdirInstallLaysOutEveryModel) {
  const std::string root = InstallRoot();
  Tree expected = ExpectedLayout("usr/local");
  AddCockpitPage(&expected, "usr/local");
  EXPECT_EQ(TreeDifferences(ListTree(root), expected), "");
  // The one copy of each program is the program built.
  for (const char* program : kPrograms) {
    EXPECT_EQ(ReadFile(root + "/opt/kelvox/libexec/" + program),
              ReadFile(ToolPath(program, "lt7100")))
        << program;
  }
  // The manual pages are scdoc's output, section 8, with the project's
  // version in the footer, and say what is read and who may run them.
  for (const char* program : kPrograms) {
    const std::string page = ReadFile(root + "/usr/local/share/man/man8/" + program + ".8");
    EXPECT_NE(page.find(std::string(".TH \"") + program + "\" \"8\""), std::string::npos)
        << program;
    EXPECT_NE(page.find("\"kx-label-tools " KX_PROJECT_VERSION "\"\n"), std::string::npos)
        << program;
    for (const char* section : {"\n.SH ENVIRONMENT\n", "\n.SH PRIVILEGES\n"}) {
      EXPECT_NE(page.find(section), std::string::npos) << program << section;
    }
  }
}

// Every per-model name runs its program, which finds the model in the name.
TEST_F(InstallTest, EveryInstalledNameStartsItsProgramForItsModel) {
  const std::string root = InstallRoot();
  for (const std::string& model : AllModels()) {
    SCOPED_TRACE(model);
    const std::string bin = root + "/opt/kelvox/" + model + "/bin/";

    const std::string printset = bin + "kxprintset_" + model;
    const RunResult usage = RunProgram(printset, {});
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out,
              "Usage:\n" + printset + " -P [printer name] <[option command] [setting]>...\n\n");

    const RunResult lpr = RunProgram(bin + "kxformatlpr_" + model, {});
    EXPECT_EQ(lpr.status, 0);
    EXPECT_NE(lpr.out.find("\t\"kxformatlpr_" + model + " -P "), std::string::npos) << lpr.out;

    // The CUPS-side program serves the tape models and refuses the others.
    const std::string cups = bin + "lpd/kxformatcups_" + model;
    const RunResult cups_usage = RunProgram(cups, {});
    EXPECT_EQ(cups_usage.status, 0);
    if (IsRollLabelModel(model)) {
      EXPECT_EQ(cups_usage.out, cups + " is invalid.\n\n");
    } else {
      EXPECT_EQ(cups_usage.out.rfind("===========================\n CUPS Paper Size Tool", 0), 0u)
          << cups_usage.out;
    }
  }
}

}  // namespace
}  // namespace kxtest
