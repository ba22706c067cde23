// The install rules and the Debian package, checked where they put things.
//
// The build makes both (target kx_packages): a DESTDIR install with the
// prefix /usr/local into <build>/packaging/destdir, and the package into
// <build>/packaging/deb. Here the DESTDIR tree is compared path by path with
// the driver's layout and its programs are started under every per-model
// name; the package's fields and files are checked, and it is installed with
// dpkg into a private root with a private database, below the sandbox's
// /tmp, whose /opt/kelvox then takes the sandbox's place for a short session
// with the installed commands.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxtest_samples.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// The build folder may lie below /tmp, which the sandbox covers before the
// first test runs: the packaging folder is opened first, and reached through
// its descriptor from then on.
const int kPackagingFolder = open(KX_PACKAGING_DIR, O_PATH | O_DIRECTORY | O_CLOEXEC);

std::string Packaged(const std::string& relative) {
  return "/proc/self/fd/" + std::to_string(kPackagingFolder) + "/" + relative;
}

constexpr const char* kPrograms[] = {"kxprintset", "kxformatlpr", "kxformatcups"};

bool IsRollLabelModel(const std::string& model) {
  return model.rfind("lr", 0) == 0;
}

// A tree as a map from each path below its root to what stands there:
// "dir", "file <mode>" or "link -> <target>". Links are not followed.
using Tree = std::map<std::string, std::string>;

std::string OctalMode(const fs::path& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  char text[8];
  std::snprintf(text, sizeof text, "%04o", status.st_mode & 07777);
  return text;
}

Tree ListTree(const std::string& root) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      tree[path] = "link -> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[path] = "dir";
    } else {
      tree[path] = "file " + OctalMode(it->path());
    }
  }
  return tree;
}

// Adds `path` and the folders above it, below the root, as folders.
void AddFolders(Tree* tree, fs::path path) {
  for (; !path.empty(); path = path.parent_path()) {
    (*tree)[path.string()] = "dir";
  }
}

// The driver's layout, with the administrator's links and the manual pages
// below `prefix` (a path below the root, such as "usr").
Tree ExpectedLayout(const std::string& prefix) {
  Tree tree;
  AddFolders(&tree, "opt/kelvox/libexec");
  for (const char* program : kPrograms) {
    tree[std::string("opt/kelvox/libexec/") + program] = "file 0755";
  }
  for (const std::string& model : AllModels()) {
    const std::string bin = "opt/kelvox/" + model + "/bin";
    AddFolders(&tree, bin + "/lpd");
    for (const std::string program : {"kxprintset", "kxformatlpr"}) {
      const std::string name = program + "_" + model;
      tree[bin + "/" + name] = "link -> ../../libexec/" + program;
      tree[prefix + "/bin/" + name] = "link -> /" + bin + "/" + name;
    }
    tree[bin + "/lpd/kxformatcups_" + model] = "link -> ../../../libexec/kxformatcups";
  }
  AddFolders(&tree, prefix + "/bin");
  AddFolders(&tree, prefix + "/share/man/man8");
  for (const char* program : kPrograms) {
    tree[prefix + "/share/man/man8/" + program + ".8"] = "file 0644";
  }
  return tree;
}

// The tree without what lies below usr/share.
Tree WithoutShare(Tree tree) {
  std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("usr/share"); });
  return tree;
}

// The model files of the sample LT-7100 queue, and the least a roll-label
// model needs for an add.
void WriteModelFiles() {
  for (const SampleFile& file : kLt7100ModelFiles) {
    WriteFile("/opt/kelvox/lt7100/bin/inf/" + std::string(file.name), file.content, 0666);
  }
  WriteFile(FuncPath("lr310"), "[SelectionItem]\n[CustomTape]\n", 0666);
  WriteFile(RcPath("lr310"), "[lr310]\nCopies=1\n", 0666);
  WriteFile(PaperinfPath("lr310"), "", 0666);
  WriteFile(ImagingAreaPath("lr310"), "", 0666);
  WriteFile(PpdPath("office"), kOfficePpd, 0644);
}

// The spec id of the custom label line for `name` in a func file.
std::string SpecIdOf(const std::string& func, const std::string& name) {
  const size_t at = func.find("/" + name + "\n");
  return at == std::string::npos || at < 25 ? "" : func.substr(at - 25, 25);
}

// One field of `dpkg-deb -f` or `dpkg -s` output.
std::string Field(const std::string& fields, const std::string& name) {
  std::istringstream lines(fields);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ": ", 0) == 0) {
      return line.substr(name.size() + 2);
    }
  }
  return "";
}

class InstallTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ASSERT_GE(kPackagingFolder, 0) << KX_PACKAGING_DIR << ": " << std::strerror(errno);
  }

  void TearDown() override {
    if (bound_) {
      EXPECT_EQ(umount2("/opt/kelvox", MNT_DETACH), 0) << std::strerror(errno);
    }
  }

  // Puts `folder` in the place of the sandbox's /opt/kelvox until the test
  // ends.
  void BindOptKelvox(const std::string& folder) {
    ASSERT_EQ(mount(folder.c_str(), "/opt/kelvox", nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    bound_ = true;
  }

  bool bound_ = false;
};

TEST_F(InstallTest, DestdirInstallLaysOutEveryModel) {
  const std::string root = Packaged("destdir");
  ASSERT_TRUE(fs::is_directory(root)) << "the build makes it: target kx_packages";
  EXPECT_EQ(ListTree(root), ExpectedLayout("usr/local"));
  // The one copy of each program is the program built.
  for (const char* program : kPrograms) {
    EXPECT_EQ(ReadFile(root + "/opt/kelvox/libexec/" + program),
              ReadFile(ToolPath(program, "lt7100")))
        << program;
  }
  // The manual pages are scdoc's output, section 8.
  for (const char* program : kPrograms) {
    const std::string page = ReadFile(root + "/usr/local/share/man/man8/" + program + ".8");
    EXPECT_NE(page.find(std::string(".TH \"") + program + "\" \"8\""), std::string::npos)
        << program;
  }
}

// Every per-model name runs its program, which finds the model in the name.
TEST_F(InstallTest, EveryInstalledNameStartsItsProgramForItsModel) {
  const std::string root = Packaged("destdir");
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

TEST_F(InstallTest, PackageInstallsWithDpkgAndItsCommandsWork) {
  const std::vector<std::string> built = ListFolder(Packaged("deb"));
  ASSERT_EQ(built.size(), 1u) << "the build makes it: target kx_packages";
  const std::string deb = "/tmp/kxpkg/" + built[0];
  WriteFile(deb, ReadFile(Packaged("deb/" + built[0])));

  // The control data.
  const RunResult fields = RunProgram(KX_DPKG_DEB, {"-f", deb});
  ASSERT_EQ(fields.status, 0) << fields.err;
  const RunResult arch = RunProgram(KX_DPKG, {"--print-architecture"});
  EXPECT_EQ(Field(fields.out, "Package"), "kx-label-tools");
  EXPECT_EQ(Field(fields.out, "Version").rfind(KX_PROJECT_VERSION "-", 0), 0u) << fields.out;
  EXPECT_EQ(Field(fields.out, "Architecture") + "\n", arch.out);
  EXPECT_EQ(Field(fields.out, "Section"), "admin");
  EXPECT_NE(Field(fields.out, "Maintainer").find('@'), std::string::npos) << fields.out;
  EXPECT_NE(Field(fields.out, "Depends").find("libc6"), std::string::npos) << fields.out;
  EXPECT_NE(Field(fields.out, "Description"), "") << fields.out;
  EXPECT_EQ(built[0], "kx-label-tools_" + Field(fields.out, "Version") + "_" +
                          Field(fields.out, "Architecture") + ".deb");

  // Its files: the layout below /usr.
  const RunResult extracted = RunProgram(KX_DPKG_DEB, {"-x", deb, "/tmp/kxpkg/content"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(ListTree("/tmp/kxpkg/content"), ExpectedLayout("usr"));

  // Installed with a database and a root of its own; the machine's are
  // never read or written.
  const std::string root = "/tmp/kxpkg/root";
  const std::string admin = "/tmp/kxpkg/admin";
  for (const std::string& folder :
       {root, admin + "/info", admin + "/updates", admin + "/triggers"}) {
    fs::create_directories(folder);
  }
  WriteFile(admin + "/status", "");
  const std::vector<std::string> dpkg = {"--instdir=" + root, "--admindir=" + admin,
                                         "--log=/tmp/kxpkg/dpkg.log"};
  std::vector<std::string> install = dpkg;
  install.insert(install.end(), {"--force-depends", "--install", deb});
  const RunResult installed = RunProgram(KX_DPKG, install);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  const RunResult status = RunProgram(KX_DPKG, {"--admindir=" + admin, "-s", "kx-label-tools"});
  EXPECT_EQ(Field(status.out, "Status"), "install ok installed") << status.out;
  // What dpkg put in place: the programs, their per-model names and the
  // administrator's links. (A machine's dpkg configuration may leave out
  // /usr/share, as slim images do for manual pages.)
  EXPECT_EQ(WithoutShare(ListTree(root)), WithoutShare(ExpectedLayout("usr")));

  // A short session with the installed commands, found on the PATH as an
  // administrator finds them.
  BindOptKelvox(root + "/opt/kelvox");
  WriteModelFiles();
  const auto run = [&](const std::vector<std::string>& words) {
    std::vector<std::string> args = {"PATH=" + root + "/usr/bin"};
    args.insert(args.end(), words.begin(), words.end());
    return RunProgram(KX_ENV, args);
  };
  const RunResult add =
      run({"kxformatlpr_lt7100", "-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  const std::string spec_id = SpecIdOf(ReadFile(FuncPath("lt7100")), "Shelf");
  ASSERT_EQ(spec_id.size(), 25u);
  EXPECT_NE(ReadFile(PpdPath("office")).find("*PageSize " + spec_id + "/Shelf:"),
            std::string::npos);
  const RunResult select = run({"kxprintset_lt7100", "-P", "office", "-media", "Shelf"});
  ASSERT_EQ(select.status, 0) << select.out << select.err;
  EXPECT_NE(ReadFile(RcPath("lt7100")).find("Media=" + spec_id + "\n"), std::string::npos);

  // A roll-label model: its CUPS-side program refuses the model, and the
  // spooler-side add goes on.
  const RunResult roll =
      run({"kxformatlpr_lr310", "-P", "office", "-n", "Box", "-w", "62", "-h", "100"});
  ASSERT_EQ(roll.status, 0) << roll.out << roll.err;
  EXPECT_EQ(SpecIdOf(ReadFile(FuncPath("lr310")), "Box").size(), 25u);

  // Removed again, the package leaves none of its files behind.
  ASSERT_EQ(umount2("/opt/kelvox", MNT_DETACH), 0) << std::strerror(errno);
  bound_ = false;
  std::vector<std::string> remove = dpkg;
  remove.insert(remove.end(), {"--remove", "kx-label-tools"});
  const RunResult removed = RunProgram(KX_DPKG, remove);
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  for (const auto& [path, what] : ListTree(root)) {
    EXPECT_TRUE(what == "dir" || path.find("/bin/inf") != std::string::npos)
        << path << ": " << what;
  }
}

}  // namespace
}  // namespace kxtest
