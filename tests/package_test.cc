// The Debian package, checked as an administrator meets it. tools/test.sh
// builds it with dpkg-buildpackage and names the .deb in the environment
// variable KX_TEST_DEB; without it every test here fails.
//
// Its fields and files are checked, its programs' hardening, and it is
// installed, upgraded to the same package with a higher version, removed
// and purged with dpkg in a private root with a private database below the
// sandbox's /tmp, while a model's func, rc, paperinf and ImagingArea files
// and a PPD hold a custom format. Those files belong to the print filter
// package and the administrator: dpkg must leave them as they are each time.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxtest_samples.h"
#include "tests/install_layout.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;

const char kPackage[] = "kx-label-tools";
const char kWork[] = "/tmp/kxpkg";

const char* DebPath() {
  const char* path = std::getenv("KX_TEST_DEB");
  return path != nullptr ? path : "";
}

// The package of the Cockpit page, named in KX_TEST_COCKPIT_DEB.
const char kCockpitPackage[] = "cockpit-kx-labels";

const char* CockpitDebPath() {
  const char* path = std::getenv("KX_TEST_COCKPIT_DEB");
  return path != nullptr ? path : "";
}

// The .debs may lie below /tmp, which the sandbox covers: each is opened
// before the binary enters the sandbox, and read through its descriptor from
// then on.
const int kDeb = OpenBeforeSandbox("TEST_DEB", DebPath(), O_RDONLY | O_CLOEXEC);
const int kCockpitDeb =
    OpenBeforeSandbox("TEST_COCKPIT_DEB", CockpitDebPath(), O_RDONLY | O_CLOEXEC);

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

// What the package must leave alone, below a root: the LT-7100's model
// files and the PPD of its queue.
std::vector<std::string> AdministratorFiles(const std::string& root) {
  const std::string inf = root + "/opt/kelvox/lt7100/bin/inf/";
  return {inf + "kxlt7100func", inf + "kxlt7100rc", inf + "paperinflt7100", inf + "ImagingArea",
          root + "/etc/cups/ppd/office.ppd"};
}

// Content and mode of each of `files`.
std::map<std::string, std::string> Snapshot(const std::vector<std::string>& files) {
  std::map<std::string, std::string> snapshot;
  for (const std::string& file : files) {
    snapshot[file] = Exists(file) ? OctalMode(file) + "\n" + ReadFile(file) : "(missing)";
  }
  return snapshot;
}

class PackageTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ASSERT_GE(kDeb, 0) << "no package: tools/test.sh builds it and names it in KX_TEST_DEB (now \""
                       << DebPath() << "\"): " << std::strerror(errno);
    name_ = fs::path(DebPath()).filename().string();
    deb_ = std::string(kWork) + "/" + name_;
    WriteFile(deb_, ReadFile("/proc/self/fd/" + std::to_string(kDeb)));
  }

  void TearDown() override {
    for (const std::string& folder : bound_) {
      EXPECT_EQ(umount2(folder.c_str(), MNT_DETACH), 0) << folder << ": " << std::strerror(errno);
    }
  }

  // Puts `folder` in the place of the sandbox's `place` until the test ends.
  void Bind(const std::string& folder, const std::string& place) {
    ASSERT_EQ(mount(folder.c_str(), place.c_str(), nullptr, MS_BIND, nullptr), 0)
        << folder << ": " << std::strerror(errno);
    bound_.push_back(place);
  }

  // The package's files, unpacked below `folder`.
  void Extract(const std::string& folder) {
    const RunResult extracted = RunProgram(KX_DPKG_DEB, {"-x", deb_, folder});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
  }

  std::string name_;  // the file name of the .deb
  std::string deb_;   // its copy below the sandbox's /tmp
  std::vector<std::string> bound_;
};

TEST_F(PackageTest, FieldsNameTheToolsAndTheirNeeds) {
  const RunResult fields = RunProgram(KX_DPKG_DEB, {"-f", deb_});
  ASSERT_EQ(fields.status, 0) << fields.err;
  const RunResult arch = RunProgram(KX_DPKG, {"--print-architecture"});
  EXPECT_EQ(Field(fields.out, "Package"), kPackage);
  EXPECT_EQ(Field(fields.out, "Version"), KX_PROJECT_VERSION);
  EXPECT_EQ(Field(fields.out, "Architecture") + "\n", arch.out);
  EXPECT_EQ(Field(fields.out, "Section"), "admin");
  EXPECT_EQ(Field(fields.out, "Maintainer"),
            "kx label-printer tools maintainers <maintainers@kx-label-tools.example>");
  EXPECT_NE(Field(fields.out, "Depends").find("libc6"), std::string::npos) << fields.out;
  // kxformatlpr's undo journal takes its SHA-256 from nettle.
  EXPECT_NE(Field(fields.out, "Depends").find("libnettle8"), std::string::npos) << fields.out;
  // libcups is loaded, not linked: only to tell a running scheduler.
  EXPECT_EQ(Field(fields.out, "Recommends"), "libcups2");
  EXPECT_EQ(Field(fields.out, "Suggests"), "cups");
  EXPECT_NE(Field(fields.out, "Description"), "") << fields.out;
  EXPECT_EQ(name_, std::string(kPackage) + "_" + Field(fields.out, "Version") + "_" +
                       Field(fields.out, "Architecture") + ".deb");

  // Nothing of it is a configuration file: it ships none.
  const std::string control = std::string(kWork) + "/control";
  const RunResult unpacked = RunProgram(KX_DPKG_DEB, {"-e", deb_, control});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  EXPECT_FALSE(Exists(control + "/conffiles")) << ReadFile(control + "/conffiles");
}

// The driver's layout below /usr, with compressed manual pages, the
// package's documents and one bash completion script under every name in
// sbin, kxlabels' and kxtestlabel's too, and nothing of a model's inf folder
// or of CUPS.
TEST_F(PackageTest, ShipsTheLayoutAndNoModelFileOrPpd) {
  const std::string content = std::string(kWork) + "/content";
  Extract(content);
  Tree expected = ExpectedLayout("usr", ".gz");
  const std::string doc = "usr/share/doc/" + std::string(kPackage);
  AddFolders(&expected, doc);
  expected[doc + "/copyright"] = "file 0644";
  expected[doc + "/changelog.gz"] = "file 0644";
  expected[doc + "/README.Debian"] = "file 0644";
  const std::string completions = "usr/share/bash-completion/completions";
  AddFolders(&expected, completions);
  expected[completions + "/" + kPackage] = "file 0644";
  for (const std::string& model : AllModels()) {
    for (const std::string program : {"kxprintset", "kxformatlpr"}) {
      expected[completions + "/" + program + "_" + model] = "link -> " + std::string(kPackage);
    }
  }
  expected[completions + "/kxlabels"] = "link -> " + std::string(kPackage);
  expected[completions + "/kxtestlabel"] = "link -> " + std::string(kPackage);
  AddFolders(&expected, "usr/share/lintian/overrides");
  expected["usr/share/lintian/overrides/" + std::string(kPackage)] = "file 0644";
  EXPECT_EQ(TreeDifferences(ListTree(content), expected), "");
}

// The page's package: for every architecture, on Cockpit's bridge and the
// tools it runs, with the page's files and its documents alone.
TEST_F(PackageTest, CockpitPagePackageHoldsThePageAlone) {
  ASSERT_GE(kCockpitDeb, 0)
      << "no page package: tools/test.sh names it in KX_TEST_COCKPIT_DEB (now \""
      << CockpitDebPath() << "\"): " << std::strerror(errno);
  const std::string deb = std::string(kWork) + "/" + fs::path(CockpitDebPath()).filename().string();
  WriteFile(deb, ReadFile("/proc/self/fd/" + std::to_string(kCockpitDeb)));
  const RunResult fields = RunProgram(KX_DPKG_DEB, {"-f", deb});
  ASSERT_EQ(fields.status, 0) << fields.err;
  EXPECT_EQ(Field(fields.out, "Package"), kCockpitPackage);
  EXPECT_EQ(Field(fields.out, "Architecture"), "all");
  const std::string depends = Field(fields.out, "Depends");
  EXPECT_NE(depends.find("cockpit-bridge"), std::string::npos) << depends;
  EXPECT_NE(depends.find(std::string(kPackage) + " (>= " + KX_PROJECT_VERSION + ")"),
            std::string::npos)
      << depends;

  const std::string content = std::string(kWork) + "/cockpit-content";
  const RunResult extracted = RunProgram(KX_DPKG_DEB, {"-x", deb, content});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  Tree expected;
  AddCockpitPage(&expected, "usr");
  const std::string doc = "usr/share/doc/" + std::string(kCockpitPackage);
  AddFolders(&expected, doc);
  expected[doc + "/copyright"] = "file 0644";
  expected[doc + "/changelog.gz"] = "file 0644";
  expected[doc + "/README.Debian"] = "file 0644";
  AddFolders(&expected, "usr/share/lintian/overrides");
  expected["usr/share/lintian/overrides/" + std::string(kCockpitPackage)] = "file 0644";
  EXPECT_EQ(TreeDifferences(ListTree(content), expected), "");
}

// hardening-check finds every protection in every program: PIE, stack
// protector, FORTIFY, read-only relocations and immediate binding. Not
// control-flow protection: a program shows it only when every object linked
// in carries its note, and the C library's start files of Debian 12 do not.
TEST_F(PackageTest, ProgramsAreHardened) {
  const std::string content = std::string(kWork) + "/content";
  Extract(content);
  std::vector<std::string> programs = {content + "/usr/sbin/kxlabels",
                                       content + "/usr/sbin/kxtestlabel"};
  for (const char* program : kPrograms) {
    programs.push_back(content + "/opt/kelvox/libexec/" + program);
  }
  for (const std::string& program : programs) {
    const RunResult check = RunProgram(KX_HARDENING_CHECK, {"--nocfprotection", program});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    for (const char* protection : {"Position Independent Executable: yes", "Stack protected: yes",
                                   "Fortify Source functions: yes", "Read-only relocations: yes",
                                   "Immediate binding: yes"}) {
      EXPECT_NE(check.out.find(protection), std::string::npos) << program << "\n" << check.out;
    }
  }
}

// The same package with a higher version, as an upgrade brings it.
std::string RepackWithVersion(const std::string& deb, const std::string& version) {
  const std::string tree = std::string(kWork) + "/repack";
  const std::string next = std::string(kWork) + "/next.deb";
  EXPECT_EQ(RunProgram(KX_DPKG_DEB, {"-R", deb, tree}).status, 0);
  std::string control = ReadFile(tree + "/DEBIAN/control");
  const size_t at = control.find("\nVersion: ");
  const size_t end = control.find('\n', at + 1);
  EXPECT_NE(at, std::string::npos) << control;
  control.replace(at, end - at, "\nVersion: " + version);
  WriteFile(tree + "/DEBIAN/control", control);
  const RunResult built = RunProgram(KX_DPKG_DEB, {"-b", tree, next});
  EXPECT_EQ(built.status, 0) << built.out << built.err;
  return next;
}

TEST_F(PackageTest, InstallUpgradeRemoveAndPurgeLeaveTheFormatsAlone) {
  const std::string root = std::string(kWork) + "/root";
  const std::string admin = std::string(kWork) + "/admin";
  for (const std::string& folder :
       {root, admin + "/info", admin + "/updates", admin + "/triggers"}) {
    fs::create_directories(folder);
  }
  WriteFile(admin + "/status", "");
  const auto dpkg = [&](const std::vector<std::string>& words) {
    std::vector<std::string> args = {"--instdir=" + root, "--admindir=" + admin,
                                     "--log=" + std::string(kWork) + "/dpkg.log",
                                     "--force-depends"};
    args.insert(args.end(), words.begin(), words.end());
    return RunProgram(KX_DPKG, args);
  };
  const auto status = [&] {
    return Field(RunProgram(KX_DPKG, {"--admindir=" + admin, "-s", kPackage}).out, "Status");
  };
  // The installed commands, found on the PATH as an administrator finds them.
  const auto run = [&](const std::vector<std::string>& words) {
    std::vector<std::string> args = {"PATH=" + root + "/usr/sbin"};
    args.insert(args.end(), words.begin(), words.end());
    return RunProgram(KX_ENV, args);
  };

  // The print filter package's files are there first.
  for (const SampleFile& file : kLt7100ModelFiles) {
    WriteFile(root + "/opt/kelvox/lt7100/bin/inf/" + file.name, file.content, 0666);
  }
  WriteFile(root + "/etc/cups/ppd/office.ppd", kOfficePpd, 0640);
  const std::vector<std::string> files = AdministratorFiles(root);
  const auto before_install = Snapshot(files);

  const RunResult installed = dpkg({"--install", deb_});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_EQ(status(), "install ok installed");
  EXPECT_EQ(Snapshot(files), before_install);

  // A custom format, added and chosen with the installed commands.
  Bind(root + "/opt/kelvox", "/opt/kelvox");
  Bind(root + "/etc/cups/ppd", "/etc/cups/ppd");
  const RunResult add =
      run({"kxformatlpr_lt7100", "-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  const RunResult select = run({"kxprintset_lt7100", "-P", "office", "-media", "Shelf"});
  ASSERT_EQ(select.status, 0) << select.out << select.err;
  const std::string spec_id = SpecIdOfName(ReadFile(files[0]), "Shelf");
  ASSERT_EQ(spec_id.size(), 25u);
  for (const std::string& file : files) {
    EXPECT_NE(ReadFile(file).find(spec_id), std::string::npos) << file;
  }
  const auto with_format = Snapshot(files);

  // The upgrade replaces the programs and nothing else.
  const RunResult version = RunProgram(KX_DPKG_DEB, {"-f", deb_, "Version"});
  const std::string next_version = version.out.substr(0, version.out.find('\n')) + "+1";
  const RunResult upgraded = dpkg({"--install", RepackWithVersion(deb_, next_version)});
  ASSERT_EQ(upgraded.status, 0) << upgraded.out << upgraded.err;
  EXPECT_EQ(Field(RunProgram(KX_DPKG, {"--admindir=" + admin, "-s", kPackage}).out, "Version"),
            next_version);
  EXPECT_EQ(Snapshot(files), with_format);
  const RunResult listing = run({"kxprintset_lt7100", "-P", "office"});
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.out.find("Shelf"), std::string::npos) << listing.out;

  // Removed, the package leaves nothing of its own but folders that still
  // hold the model's files.
  const RunResult removed = dpkg({"--remove", kPackage});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_EQ(Snapshot(files), with_format);
  for (const auto& [path, what] : ListTree(root)) {
    EXPECT_TRUE(what == "dir" || path.find("/bin/inf/") != std::string::npos ||
                path.starts_with("etc/cups/ppd/"))
        << path << ": " << what;
  }

  const RunResult purged = dpkg({"--purge", kPackage});
  ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
  EXPECT_NE(status(), "install ok installed");
  EXPECT_EQ(Snapshot(files), with_format);
}

}  // namespace
}  // namespace kxtest
