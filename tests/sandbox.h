// Black-box test helpers: every test that runs the real programs uses these.
//
// The programs use fixed absolute paths (/opt/kelvox, /etc/cups/ppd,
// /var/tmp, /tmp) and kxformatcups talks to the CUPS scheduler on
// /run/cups/cups.sock. A black-box test binary therefore enters a private
// mount namespace before its first test and covers each of those folders
// with a fresh tmpfs, so nothing of this machine's real folders is read or
// changed, and no test reaches this machine's own scheduler.
// When that isolation cannot be had, the test binary fails; it never falls
// back to the real folders.
//
// Inside the namespace the programs are installed under their per-model
// names, as the driver package lays them out:
//   /opt/kelvox/<model>/bin/kxprintset_<model>
//   /opt/kelvox/<model>/bin/kxformatlpr_<model>
//   /opt/kelvox/<model>/bin/lpd/kxformatcups_<model>
// Link a black-box test with `kxsandbox_main`, derive fixtures from
// `SandboxTest`, and every test starts with empty model folders.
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

// Enters the private namespace, mounts the tmpfs folders and installs the
// programs. Returns false, with a reason, when isolation cannot be had.
bool EnterSandbox(std::string* why);

// Empties /etc/cups/ppd, /run/cups, /var/tmp, /tmp and each model's inf
// folder, and reinstalls the programs, so that every test starts from the
// same state.
void ResetSandbox();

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

// Names of the entries of a folder, sorted; to check that no ".$$$" or
// ".old" copy is left behind.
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
