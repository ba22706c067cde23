// Black-box test helpers: every test that runs the real programs uses these.
//
// The programs use fixed absolute paths (/opt/kelvox, /etc/cups/ppd,
// /run/kelvox for their locks, /var/tmp, /tmp) and kxformatcups talks to the CUPS scheduler on
// /run/cups/cups.sock. A black-box test binary therefore runs inside the
// private mount namespace that tools/sandbox.sh makes, in which each of those
// folders is a fresh tmpfs and the programs are installed under their
// per-model names, as the driver package lays them out:
//   /opt/kelvox/<model>/bin/kxprintset_<model>
//   /opt/kelvox/<model>/bin/kxformatlpr_<model>
//   /opt/kelvox/<model>/bin/lpd/kxformatcups_<model>
// so nothing of this machine's real folders is read or changed, and no test
// reaches this machine's own scheduler.
//
// Link a black-box test with `kxsandbox_main`: started anywhere else, the
// binary runs itself again through tools/sandbox.sh; inside, it checks that
// it is isolated before the first test, and fails (never falls back to the
// real folders) when it is not. Derive fixtures from `SandboxTest`, and every
// test starts with empty folders and freshly installed programs.
#ifndef KX_TESTS_SANDBOX_H_
#define KX_TESTS_SANDBOX_H_

#include <sys/types.h>

#include <cstddef>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kxtest {

// The model ids of common/models.def, roll-label models first.
const std::vector<std::string>& AllModels();

// The folders that the programs use by fixed path, each a tmpfs of its own
// in the namespace.
const std::vector<std::string>& IsolatedFolders();

// True in a process that tools/sandbox.sh started (KX_IN_SANDBOX=1).
bool InSandbox();

// Runs this test binary again, with the arguments `argv` (as main() got
// them), inside the namespace that tools/sandbox.sh makes. Returns only when
// it cannot, with the reason.
std::string RerunInSandbox(char* const* argv);

// True when this process is isolated: it was started by tools/sandbox.sh,
// no mount of its namespace is shared (so nothing mounted here reaches the
// machine), and each of IsolatedFolders() is a tmpfs that the script
// mounted, on a device of its own. Otherwise false, with the reason.
bool CheckIsolation(std::string* why);

// Empties /etc/cups/ppd, /run/cups, /run/kelvox, /var/tmp, /tmp and each model's folders
// but for the installed programs, and puts back any program a test deleted,
// replaced or changed, so that every test starts from the same state: the
// reset step of tools/sandbox.sh, kept running from the first reset on
// ("--reset-loop"). A failed reset fails the test.
void ResetSandbox();

// Opens `path` (open(2) with `flags`) for a test binary that needs it inside
// the namespace although it may lie below a covered folder, such as /tmp:
// the binary started outside opens it and hands the descriptor on, named by
// `key`, to itself inside. Elsewhere it simply opens `path`. -1 with errno
// when it cannot.
int OpenBeforeSandbox(const std::string& key, const char* path, int flags);

// Installed path of a program ("kxprintset", "kxformatlpr" or
// "kxformatcups") for a model.
std::string ToolPath(const std::string& program, const std::string& model);

// Per-model data files.
std::string FuncPath(const std::string& model);
std::string RcPath(const std::string& model);
std::string PaperinfPath(const std::string& model);
std::string ImagingAreaPath(const std::string& model);
std::string PpdPath(const std::string& printer);

struct RunResult {
  int status = -1;         // exit status, or 128 + signal number
  std::string out;         // standard output
  std::string err;         // standard error
  bool timed_out = false;  // killed for running past its time limit
};

// Runs `path` with argument 0 set to `argv0` (the path itself when empty)
// and the given arguments, no shell in between, and collects its output.
// With `timeout_seconds` above 0 the program is killed (SIGKILL) when it
// runs longer, and `timed_out` says so.
RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                     const std::string& argv0 = "", int timeout_seconds = 0);

// Whole-file helpers. WriteFile creates missing folders.
void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);  // without following a final link
mode_t ModeOf(const std::string& path);

// Names of the entries of a folder, sorted; to check that no ".$$$" copy
// is left behind.
std::vector<std::string> ListFolder(const std::string& folder);

// Runs `path` under strace, which follows the children it starts, with
// `strace_options` before the program (such as "-P", a path, "-e",
// "inject=write:error=ENOSPC:when=2"). strace's report of the traced calls
// comes back in `trace`. LeakSanitizer cannot work under ptrace, so it is
// off for these runs; the other sanitizers stay on. A run is killed after
// two minutes (`timed_out`).
RunResult RunUnderStrace(const std::vector<std::string>& strace_options, const std::string& path,
                         const std::vector<std::string>& args, std::string* trace);

// A file system mounted over a folder of the sandbox for one test: a tiny
// tmpfs to fill up, or the folder itself made read-only. Unmounted when it
// goes, which brings the folder's own content back.
class FolderMount {
 public:
  FolderMount() = default;
  ~FolderMount();
  FolderMount(const FolderMount&) = delete;
  FolderMount& operator=(const FolderMount&) = delete;

  // Covers `folder` with an empty tmpfs of `bytes` bytes. False with errno.
  bool MountTmpfs(const std::string& folder, size_t bytes);
  // Makes `folder` read-only, even for root: a bind mount of the folder on
  // itself, remounted read-only. False with errno.
  bool MakeReadOnly(const std::string& folder);
  // Fills the mounted file system to its last byte with a file "filler";
  // true when it is full.
  bool FillUp() const;
  void Unmount();

 private:
  std::string folder_;
};

// How many times `text` holds `what`.
int Occurrences(const std::string& text, const std::string& what);

// Reads the "<spec id>/<name>" that `text` begins with, the name as long as
// the spec id's length field (two hex digits at offset 13) says. False when
// the text does not begin so, or the name is empty.
bool ReadSpecIdAndName(std::string_view text, std::string* spec_id, std::string* name);

// The spec id of the custom label line "<spec id>/<name>" in the text of a
// func file, or "" when it has none.
std::string SpecIdOfName(const std::string& func, const std::string& name);
// The same in the model's func file.
std::string CustomLabelSpecId(const std::string& model, const std::string& name);

// Replaces the clock fields (the last five characters) of every spec id in
// `text` by "#####", so the files of two runs that made their spec ids at
// different moments compare equal.
std::string MaskSpecIdClocks(std::string text);

// Fixture files: a tape model's func, rc, paperinf and ImagingArea files
// and its queue's PPD, small but complete, with the custom label "Shelf"
// (kFixtureShelfSpecId) in all of them and chosen as media in the rc file.
// The func file allows Copies 1 to 999, Brightness and Contrast -20 to 20
// and every item of every selection option. The rc file is written as
// kxprintset writes it: a header and fifteen lines. `padding_lines` lines of
// comments make the func file and the PPD longer (64 bytes a line), so that
// rewriting them takes several writes.
extern const char kFixtureShelfSpecId[];
void WriteTapeFixture(const std::string& model, const std::string& printer,
                      size_t padding_lines = 0);

// Fixture for black-box tests: resets the sandbox before each test.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSandbox(); }
};

}  // namespace kxtest

#endif  // KX_TESTS_SANDBOX_H_
