// Faults while the programs rewrite their files: a full disk, a read-only
// folder, a copy that cannot be made, failing reads, writes, syncs, renames
// and opens, a missing kxformatcups, and the programs killed at many points
// of a rewrite. After every fault each file must be whole: byte for byte
// the content it had before the run, or the content that a clean run gives
// it.
//
// What the checks allow:
// - A fault that the program meets and reports (every fault but a kill):
//   the failure is reported with the program's own exit status and message
//   (kxprintset: "Error: <file> :cannot open file !!" on standard error,
//   status 1; kxformatlpr: the system's error text, status 255;
//   kxformatcups: the system's error text, status 1; on standard error
//   each names the file with the system's error), and no copy
//   ("<file>.$$$") or undo journal is left behind.
//   A failed read is never taken for the end of a file nor for "not found".
// - kxformatlpr changes five files as one set (the PPD through
//   kxformatcups, then func, paperinf, rc, ImagingArea): after a reported
//   failure, or kxformatcups failing or killed, all five are as they were
//   before the run.
// - A killed run reports nothing (the process is gone), and the copy it was
//   writing may be left behind, whole or cut short. Each file stays whole.
//   A killed kxformatlpr may leave its five files disagreeing, with its undo
//   journal: the next kxformatlpr run on the model must first bring the
//   five back to one set, old (or new, when the kill came after the run had
//   finished), say so when it put a file back, and leave nothing behind.
//
// Faults are injected into the real programs with strace: "-P" limits the
// count to the calls on the files of one rewrite, and the fault is stepped
// through those calls, the first, the second, ... until a run meets none.
// Every fault the suite names must be met at least once: a named call that
// no run makes fails the suite. The suite prints how many runs it made, how
// many faults it injected and how many files it found damaged.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/folder_lock.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

constexpr const char* kModel = "lt7100";
constexpr const char* kPrinter = "office";
constexpr const char* kCopySuffix = ".$$$";

// Comment lines that make the func file and the PPD over 64 KiB, so that
// each of their rewrites takes two writes (a rewrite writes its copy in
// blocks of 64 KiB). Used where faults hit writes; other faults run on
// short files.
constexpr size_t kLongFiles = 1100;

// Comment lines that make the PPD (and the func file) over 1 MiB, so that
// its rewrite reads several blocks and writes its copy in several writes,
// while the journal that keeps both stays within kMaxCalls writes.
constexpr size_t kLargePpd = 20000;

// No rewrite makes this many calls of one kind on its files; stepping a
// fault past them ends with a run that meets no fault. (kxformatlpr's
// replace opens its files, copies and journal about fifty times.)
constexpr int kMaxCalls = 80;

// Figures of the whole suite.
struct Figures {
  int runs = 0;
  int faults = 0;
  int damaged = 0;
  int copies_left = 0;                    // after reported failures: must stay 0
  int copies_left_killed = 0;             // after kills: allowed
  int journals_left = 0;                  // by killed kxformatlpr runs
  int undone_by_next_run = 0;             // killed runs whose files the next run put back
  int sets_checked = 0;                   // times the five files were checked as one set
  int undo_met_fault = 0;                 // undos that met the fault too, finished by the next run
  int reads_failed_after_the_answer = 0;  // clean runs: the reader had what it looked for
};
Figures gFigures;

// The fixture's files, in the order kxformatlpr changes them.
std::vector<std::string> AllFiles() {
  return {PpdPath(kPrinter), FuncPath(kModel), PaperinfPath(kModel), RcPath(kModel),
          ImagingAreaPath(kModel)};
}

// Position of a fixture file in AllFiles().
size_t IndexOf(const std::string& path) {
  const std::vector<std::string> all = AllFiles();
  return static_cast<size_t>(std::find(all.begin(), all.end(), path) - all.begin());
}

// The fixture model's folder of data files.
std::string InfFolder() {
  return "/opt/kelvox/" + std::string(kModel) + "/bin/inf";
}
const char* const kPpdFolder = "/etc/cups/ppd";

// Files that one process rewrites: the fault passes count their calls
// together.
struct FileGroup {
  std::vector<std::string> files;
  bool journal = false;  // kxformatlpr's undo journal is written beside them
};

// kxformatlpr's undo journal in the fixture model's folder.
std::string JournalPath() {
  return InfFolder() + "/kxformatlpr.undo";
}

// One operation of one program, as an administrator runs it.
struct Operation {
  std::string title;
  std::string program;
  std::vector<std::string> args;
  std::vector<FileGroup> groups;  // in the order the run rewrites them
};

// The operations the suite puts faults into.
std::vector<Operation> Operations() {
  const std::string ppd = PpdPath(kPrinter);
  const std::string func = FuncPath(kModel);
  const std::string paperinf = PaperinfPath(kModel);
  const std::string rc = RcPath(kModel);
  const std::string imaging = ImagingAreaPath(kModel);
  const std::vector<std::string> add = {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "30"};
  const std::vector<std::string> replace = {"-P", kPrinter, "-n", "Shelf", "-w", "18", "-h", "40"};
  const std::vector<std::string> del = {"-P", kPrinter, "-d", "Shelf"};
  return {
      {"kxprintset save",
       "kxprintset",
       {"-P", kPrinter, "-copy", "5", "-half", "Binary"},
       {{{rc}}}},
      {"kxformatcups add", "kxformatcups", add, {{{ppd}}}},
      {"kxformatcups delete", "kxformatcups", del, {{{ppd}}}},
      {"kxformatlpr add", "kxformatlpr", add, {{{ppd}}, {{func, paperinf, imaging}, true}}},
      // An add over a format of the same name changes all five files.
      {"kxformatlpr replace",
       "kxformatlpr",
       replace,
       {{{ppd}}, {{func, paperinf, rc, imaging}, true}}},
      {"kxformatlpr delete", "kxformatlpr", del, {{{ppd}}, {{func, paperinf, rc, imaging}, true}}},
  };
}

// The files an operation changes, in order.
std::vector<std::string> ChangedFiles(const Operation& op) {
  std::vector<std::string> files;
  for (const FileGroup& group : op.groups) {
    files.insert(files.end(), group.files.begin(), group.files.end());
  }
  return files;
}

// A file as a reader finds it; spec ids made from the clock are masked.
struct FileState {
  bool exists = false;
  mode_t mode = 0;
  std::string content;
  bool operator==(const FileState&) const = default;
};

// Shown in failure messages: the size and mode, not the bytes.
void PrintTo(const FileState& state, std::ostream* out) {
  if (!state.exists) {
    *out << "(missing)";
    return;
  }
  *out << "(" << state.content.size() << " bytes, mode " << std::oct << state.mode << std::dec
       << ")";
}

// The state of one file now.
FileState StateOf(const std::string& path) {
  FileState state;
  state.exists = Exists(path);
  if (state.exists) {
    state.mode = ModeOf(path);
    state.content = MaskSpecIdClocks(ReadFile(path));
  }
  return state;
}

// Every fixture file before and after a clean run of an operation.
struct Baseline {
  size_t padding = 0;  // of the fixture it was made on
  std::vector<FileState> before;
  std::vector<FileState> after;
};

// The state of every fixture file now.
std::vector<FileState> Snapshot() {
  std::vector<FileState> states;
  for (const std::string& path : AllFiles()) {
    states.push_back(StateOf(path));
  }
  return states;
}

// Lays the fixture out afresh.
void Prepare(size_t padding) {
  ResetSandbox();
  WriteTapeFixture(kModel, kPrinter, padding);
}

// Runs an operation without a fault, for the old and new state of every
// file.
Baseline CleanRun(const Operation& op, size_t padding) {
  Baseline baseline;
  baseline.padding = padding;
  Prepare(padding);
  baseline.before = Snapshot();
  const RunResult result = RunProgram(ToolPath(op.program, kModel), op.args);
  EXPECT_EQ(result.status, 0) << op.title << ": " << result.out << result.err;
  baseline.after = Snapshot();
  for (const std::string& path : ChangedFiles(op)) {
    EXPECT_NE(baseline.before[IndexOf(path)], baseline.after[IndexOf(path)])
        << op.title << " leaves " << path << " alone";
  }
  return baseline;
}

// Names that the fixture's folders hold, and what else a check allows.
std::vector<std::string> FixtureNames(const std::string& folder) {
  if (folder == kPpdFolder) {
    return {std::string(kPrinter) + ".ppd"};
  }
  return {"ImagingArea", "kx" + std::string(kModel) + "func", "kx" + std::string(kModel) + "rc",
          "paperinf" + std::string(kModel)};
}

// The folder part of a path.
std::string FolderOfPath(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// How a run ended, as the checks see it.
enum class Ending {
  kReported,     // the program met the fault and said so
  kKilled,       // the program was killed
  kChildKilled,  // kxformatcups was killed, and kxformatlpr said nothing more
  kClean,        // the fault changed nothing: a clean run
};

// Checks that the fixture's folders hold nothing but the fixture's files,
// `extra_names`, and, after a kill, the copies of the files the run
// changes. Counts what is left in the figures.
void CheckLeftovers(const Operation& op, Ending ending, const std::vector<std::string>& extra_names,
                    const std::string& context) {
  const std::vector<std::string> changed = ChangedFiles(op);
  for (const std::string& folder : {InfFolder(), std::string(kPpdFolder)}) {
    std::vector<std::string> allowed = FixtureNames(folder);
    allowed.insert(allowed.end(), extra_names.begin(), extra_names.end());
    for (const std::string& name : ListFolder(folder)) {
      if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) {
        continue;
      }
      const std::string path = folder + "/" + name;
      const bool is_copy =
          std::find_if(changed.begin(), changed.end(), [&](const std::string& file) {
            return path == file + kCopySuffix;
          }) != changed.end();
      if (is_copy && (ending == Ending::kKilled || ending == Ending::kChildKilled)) {
        ++gFigures.copies_left_killed;
        continue;
      }
      ++gFigures.copies_left;
      ADD_FAILURE() << context << ": " << path << " is left behind";
    }
  }
}

// Checks one program's files after a fault, each on its own: old, or new
// when the program changes it.
void CheckEachFile(const Operation& op, const Baseline& baseline, const std::string& context) {
  const std::vector<std::string> all = AllFiles();
  const std::vector<std::string> changed = ChangedFiles(op);
  const std::vector<FileState> now = Snapshot();
  for (size_t i = 0; i < all.size(); ++i) {
    const bool changes = std::find(changed.begin(), changed.end(), all[i]) != changed.end();
    if (now[i] != baseline.before[i] && !(changes && now[i] == baseline.after[i])) {
      ++gFigures.damaged;
      ADD_FAILURE() << context << ": " << all[i] << " is neither old nor new ("
                    << now[i].content.size() << " bytes, mode " << std::oct << now[i].mode
                    << std::dec << ")";
    }
  }
}

// Checks the five files as one set: all as in `set`; counts each file that
// is not.
void CheckSet(const std::vector<FileState>& set, const char* which, const std::string& context) {
  ++gFigures.sets_checked;
  const std::vector<std::string> all = AllFiles();
  const std::vector<FileState> now = Snapshot();
  for (size_t i = 0; i < all.size(); ++i) {
    if (now[i] != set[i]) {
      ++gFigures.damaged;
      ADD_FAILURE() << context << ": " << all[i] << " is not " << which << " as the others are ("
                    << now[i].content.size() << " bytes, mode " << std::oct << now[i].mode
                    << std::dec << ")";
    }
  }
}

// After kxformatlpr was killed: the next kxformatlpr run on the model (a
// delete of a name no file holds, which changes nothing of its own) must
// bring the five files back to one set, say so when it put any file back,
// and leave nothing behind.
void CheckNextRunUndoes(const Baseline& baseline, const std::string& context) {
  const std::vector<FileState> left = Snapshot();
  const bool journal_left = Exists(JournalPath());
  if (journal_left) {
    ++gFigures.journals_left;
  }
  const RunResult next =
      RunProgram(ToolPath("kxformatlpr", kModel), {"-P", kPrinter, "-d", "Nothing"}, "", 60);
  ++gFigures.runs;
  const std::vector<FileState> after = Snapshot();
  const bool all_old = after == baseline.before;
  CheckSet(all_old ? baseline.before : baseline.after, all_old ? "old" : "new",
           context + ", then the next run");
  int put_back = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    put_back += left[i] != after[i] ? 1 : 0;
  }
  if (put_back > 0) {
    ++gFigures.undone_by_next_run;
  }
  EXPECT_TRUE(put_back == 0 || journal_left) << context << ": files changed, no journal left";
  EXPECT_FALSE(Exists(JournalPath())) << context << ", then the next run";
  EXPECT_EQ(next.status, 0) << context << ", the next run";
  const std::string undone =
      put_back > 0
          ? "Undid an unfinished change (files put back: " + std::to_string(put_back) + ")\n"
          : "";
  EXPECT_EQ(next.out, undone + "Not found 'Nothing'\n") << context << ", the next run";
}

// Checks every fixture file and both folders after a run that met a fault.
// Counts the damaged files and the copies left behind in the figures.
//
// strace injects a fault into every process that makes the call it counts
// to, each with its own count: when kxformatcups fails, the undo of the
// kxformatlpr that started it may meet the same fault on the PPD. That
// undo then says why and keeps its journal, and the next run must put the
// files back. `injected` is the number of faults the run met.
void CheckAfterFault(const Operation& op, const Baseline& baseline, Ending ending,
                     const std::vector<std::string>& extra_names, const std::string& context,
                     int injected = 1) {
  if (op.program != "kxformatlpr") {
    CheckEachFile(op, baseline, context);
    CheckLeftovers(op, ending, extra_names, context);
    return;
  }
  if (ending == Ending::kClean) {
    CheckSet(baseline.after, "new", context);
    CheckLeftovers(op, ending, extra_names, context);
    return;
  }
  if (ending == Ending::kKilled) {
    CheckNextRunUndoes(baseline, context);
    CheckLeftovers(op, Ending::kReported, extra_names, context + ", then the next run");
    return;
  }
  if (Exists(JournalPath())) {
    EXPECT_GT(injected, 1) << context << ": the undo failed though it met no fault";
    ++gFigures.undo_met_fault;
    CheckNextRunUndoes(baseline, context);
    CheckLeftovers(op, Ending::kReported, extra_names, context + ", then the next run");
    return;
  }
  // Reported, or kxformatcups failed: every file is back as it was.
  CheckSet(baseline.before, "old", context);
  CheckLeftovers(op, ending, extra_names, context);
}

// Standard error without the lines in which kxformatlpr tells the sizes it
// fitted ("<name>: -w 12: ...") and the selection it kept for a replaced
// format ("<name>: <rc file>: Media keeps ... selected, under ...").
std::string WithoutSizeNotes(const std::string& err) {
  std::string kept;
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string line = err.substr(at, end - at);
    if (line.find(": -w ") == std::string::npos && line.find(": -h ") == std::string::npos &&
        line.find(" selected, under its new spec id ") == std::string::npos) {
      kept += line;
    }
    at = end;
  }
  return kept;
}

// What kxprintset says on standard error of a file that failed with
// `error`: its message, then the file and the system's text.
std::string PrintSetFileError(const std::string& path, int error) {
  return "Error: " + path + " :cannot open file !!\nkxprintset_" + kModel + ": " + path + ": " +
         std::strerror(error) + "\n";
}

// Checks that a failure was reported as the program reports it, `error`
// being the system error met.
void ExpectReported(const Operation& op, const RunResult& result, int error,
                    const std::string& context) {
  if (op.program == "kxprintset") {
    EXPECT_EQ(result.status, 1) << context;
    EXPECT_EQ(result.err, PrintSetFileError(RcPath(kModel), error)) << context;
    EXPECT_EQ(result.out, "") << context;
    return;
  }
  EXPECT_EQ(result.status, op.program == "kxformatlpr" ? 255 : 1) << context;
  std::string expected = std::string(std::strerror(error)) + "\n";
  if (op.program == "kxformatlpr" && Exists(JournalPath())) {
    // Its undo met a fault too, said why and kept the journal (see
    // CheckAfterFault); the first line is the run's own failure.
    expected += result.out.substr(std::min(expected.size(), result.out.size()));
    EXPECT_EQ(Occurrences(result.out, "\n"), 2) << context << ": " << result.out;
  }
  EXPECT_EQ(result.out, expected) << context;
  // Standard error names the file with the system's error, each line under
  // the name of the program that speaks (kxformatcups too, for its PPD).
  const std::string said = WithoutSizeNotes(result.err);
  EXPECT_NE(said.find(std::string(": ") + std::strerror(error) + "\n"), std::string::npos)
      << context << ": " << said;
  for (size_t at = 0; at < said.size(); at = said.find('\n', at) + 1) {
    EXPECT_EQ(said.compare(at, 8, "kxformat"), 0) << context << ": " << said;
  }
}

// A fault and the calls it is injected into.
struct InjectedFault {
  const char* calls;  // strace's names; "?" passes over a name this machine lacks
  const char* fault;  // "error=ENOSPC", "signal=KILL"
};

// Judges a run that met a fault, from its result and strace's report, and
// tells how it ended.
using Judge =
    std::function<Ending(const RunResult& result, const std::string& trace, const std::string&)>;

// A fault the program meets and reports: `error` is the system error.
Judge Reported(const Operation& op, int error) {
  return [&op, error](const RunResult& result, const std::string&, const std::string& context) {
    ExpectReported(op, result, error, context);
    return Ending::kReported;
  };
}

// A kill: of the program itself, or of the kxformatcups that kxformatlpr
// started, which kxformatlpr then reports with status 255 and nothing more.
// Calls on the PPD come from either: kxformatlpr reads it for its journal.
Judge Killed(const Operation& op) {
  return [&op](const RunResult& result, const std::string&, const std::string& context) {
    if (op.program == "kxformatlpr" && result.status == 255) {
      EXPECT_EQ(result.out, "") << context;
      return Ending::kChildKilled;
    }
    EXPECT_EQ(result.status, 128 + SIGKILL) << context;
    return Ending::kKilled;
  };
}

// The file whose read failed, from strace's report made with "-y".
std::string FailedReadPath(const std::string& trace) {
  const size_t injected = trace.find("(INJECTED)");
  const size_t call = trace.rfind("read(", injected);
  const size_t open = trace.find('<', call);
  const size_t close = trace.find('>', open);
  return call == std::string::npos || close == std::string::npos || close > injected
             ? ""
             : trace.substr(open + 1, close - open - 1);
}

// A read that fails is never taken for the end of the file, nor for a file
// without the name looked for: every program reports it (kxprintset names
// the file it could not read and saves nothing). Only a read that fails
// after the reader has what it looks for (the name found in the block that
// came before) may change nothing: the run is then a clean one, with no
// "Not found".
Judge FailedRead(const Operation& op, const Baseline& baseline) {
  return [&op, &baseline](const RunResult& result, const std::string& trace,
                          const std::string& context) {
    if (result.status == 0 && result.out.empty() && WithoutSizeNotes(result.err).empty() &&
        Snapshot() == baseline.after) {
      ++gFigures.reads_failed_after_the_answer;
      return Ending::kClean;
    }
    if (op.program == "kxprintset") {
      EXPECT_EQ(result.status, 1) << context;
      EXPECT_EQ(result.err, PrintSetFileError(FailedReadPath(trace), EIO)) << context;
      return Ending::kReported;
    }
    ExpectReported(op, result, EIO, context);
    return Ending::kReported;
  };
}

// Steps `fault` through the calls on `paths` of one run after the other,
// until a run meets no such call; judges and checks each run. That last
// run must be a clean one. Returns the number of runs that met the fault.
int StepFault(const Operation& op, const Baseline& baseline, const std::vector<std::string>& paths,
              const InjectedFault& fault, const Judge& judge) {
  std::vector<std::string> options = {"-y"};
  for (const std::string& path : paths) {
    options.push_back("-P");
    options.push_back(path);
  }
  options.push_back("-e");
  options.push_back(std::string("trace=") + fault.calls);
  options.push_back("-e");
  options.push_back("");
  for (int when = 1; when <= kMaxCalls; ++when) {
    const std::string context = op.title + ", " + fault.calls + " " + fault.fault + " at call " +
                                std::to_string(when) + " on " + paths.front();
    options.back() =
        std::string("inject=") + fault.calls + ":" + fault.fault + ":when=" + std::to_string(when);
    Prepare(baseline.padding);
    std::string trace;
    const RunResult result = RunUnderStrace(options, ToolPath(op.program, kModel), op.args, &trace);
    ++gFigures.runs;
    EXPECT_FALSE(result.timed_out) << context << " never ended";
    const int injected =
        Occurrences(trace, "(INJECTED)") + Occurrences(trace, "+++ killed by SIGKILL");
    if (injected == 0) {
      // Past the last call: the run is a clean one.
      EXPECT_EQ(result.status, 0) << context << ": " << result.out << result.err << trace;
      EXPECT_EQ(Snapshot(), baseline.after) << context;
      return when - 1;
    }
    gFigures.faults += injected;
    CheckAfterFault(op, baseline, judge(result, trace, context), {}, context, injected);
  }
  ADD_FAILURE() << op.title << ": " << fault.calls << " still met after " << kMaxCalls << " calls";
  return kMaxCalls;
}

// The copies a group's rewrites write, with kxformatlpr's journal and its
// copy; with `files` also the files themselves and their folder.
std::vector<std::string> GroupPaths(const FileGroup& group, bool files) {
  std::vector<std::string> paths;
  for (const std::string& file : group.files) {
    if (files) {
      paths.push_back(file);
    }
    paths.push_back(file + kCopySuffix);
  }
  if (group.journal) {
    paths.push_back(JournalPath());
    paths.push_back(JournalPath() + kCopySuffix);
  }
  if (files) {
    const std::string folder = FolderOfPath(group.files.front());
    paths.push_back(folder);
    char lock_name[NAME_MAX + 1];
    EXPECT_TRUE(LockFileName(folder, lock_name, sizeof lock_name)) << folder;
    paths.push_back(std::string(kLockFolder) + "/" + lock_name);
  }
  return paths;
}

// True when a group rewrites the PPD.
bool RewritesThePpd(const FileGroup& group) {
  return std::find(group.files.begin(), group.files.end(), PpdPath(kPrinter)) != group.files.end();
}

// Where the calls of a fault are made.
enum class Met {
  kEveryRewrite,
  kPpd,  // only where the PPD's owner is kept
};

// True when the calls are made by the rewrite of the group.
bool IsMet(Met met, const FileGroup& group) {
  switch (met) {
    case Met::kEveryRewrite:
      return true;
    case Met::kPpd:
      return RewritesThePpd(group);
  }
  return true;
}

// True for the calls that put bytes into a copy: they are stepped through
// on the long files, where a rewrite makes several of them.
bool WritesCopy(const char* calls) {
  return std::strcmp(calls, "write") == 0;
}

class FaultTest : public SandboxTest {
 protected:
  // Prints the suite's figures once, after its last test.
  static void TearDownTestSuite() {
    std::printf(
        "fault injection: runs made: %d, faults injected: %d, files damaged: %d, copies left "
        "after reported failures: %d (copies left by killed runs: %d, allowed), five-file sets "
        "checked: %d, killed runs undone by the next run: %d (journals left: %d), undos that "
        "met the fault too and were finished by the next run: %d, reads failed after the reader "
        "had its answer: %d\n",
        gFigures.runs, gFigures.faults, gFigures.damaged, gFigures.copies_left,
        gFigures.copies_left_killed, gFigures.sets_checked, gFigures.undone_by_next_run,
        gFigures.journals_left, gFigures.undo_met_fault, gFigures.reads_failed_after_the_answer);
  }
};

// A full disk, a read-only folder and a copy that cannot be created, in
// each folder an operation writes to.
TEST_F(FaultTest, FullReadOnlyAndBlockedFolders) {
  for (const Operation& op : Operations()) {
    const Baseline baseline = CleanRun(op, 0);
    std::vector<std::string> folders;
    for (const std::string& path : ChangedFiles(op)) {
      if (std::find(folders.begin(), folders.end(), FolderOfPath(path)) == folders.end()) {
        folders.push_back(FolderOfPath(path));
      }
    }
    for (const std::string& folder : folders) {
      {
        const std::string context = op.title + ", full disk in " + folder;
        ResetSandbox();
        FolderMount small;
        ASSERT_TRUE(small.MountTmpfs(folder, 256 * 1024)) << std::strerror(errno);
        WriteTapeFixture(kModel, kPrinter);
        ASSERT_TRUE(small.FillUp()) << context;
        const RunResult result = RunProgram(ToolPath(op.program, kModel), op.args);
        ++gFigures.runs;
        ++gFigures.faults;
        ExpectReported(op, result, ENOSPC, context);
        CheckAfterFault(op, baseline, Ending::kReported, {"filler"}, context);
      }
      {
        const std::string context = op.title + ", read-only " + folder;
        Prepare(0);
        FolderMount readOnly;
        ASSERT_TRUE(readOnly.MakeReadOnly(folder)) << std::strerror(errno);
        const RunResult result = RunProgram(ToolPath(op.program, kModel), op.args);
        ++gFigures.runs;
        ++gFigures.faults;
        ExpectReported(op, result, EROFS, context);
        CheckAfterFault(op, baseline, Ending::kReported, {}, context);
      }
    }
    std::vector<std::string> blocked = ChangedFiles(op);
    if (op.program == "kxformatlpr") {
      blocked.push_back(JournalPath());
    }
    for (const std::string& path : blocked) {
      const std::string context = op.title + ", a folder in the place of " + path + kCopySuffix;
      Prepare(0);
      WriteFile(path + kCopySuffix + "/inside", "not a copy\n");
      const RunResult result = RunProgram(ToolPath(op.program, kModel), op.args);
      ++gFigures.runs;
      ++gFigures.faults;
      ExpectReported(op, result, EISDIR, context);
      CheckAfterFault(op, baseline, Ending::kReported,
                      {std::filesystem::path(path).filename().string() + kCopySuffix}, context);
      EXPECT_EQ(ReadFile(path + kCopySuffix + "/inside"), "not a copy\n") << context;
    }
  }
}

// Each call that makes, writes, syncs, closes or renames a copy fails in
// turn, with the error a real system would give.
TEST_F(FaultTest, FailingCallsOfEveryRewrite) {
  const struct {
    InjectedFault fault;
    int error;
    Met met;
  } faults[] = {
      {{"?unlink,?unlinkat", "error=EACCES"}, EACCES, Met::kEveryRewrite},
      {{"?open,?openat", "error=EACCES"}, EACCES, Met::kEveryRewrite},
      {{"write", "error=ENOSPC"}, ENOSPC, Met::kEveryRewrite},
      {{"fsync", "error=EIO"}, EIO, Met::kEveryRewrite},
      {{"fchown", "error=EPERM"}, EPERM, Met::kPpd},
      {{"fchmod", "error=EPERM"}, EPERM, Met::kEveryRewrite},
      {{"close", "error=EIO"}, EIO, Met::kEveryRewrite},
      {{"?rename,?renameat,?renameat2", "error=EACCES"}, EACCES, Met::kEveryRewrite},
  };
  for (const Operation& op : Operations()) {
    const Baseline short_files = CleanRun(op, 0);
    const Baseline long_files = CleanRun(op, kLongFiles);
    for (const FileGroup& group : op.groups) {
      const std::vector<std::string> copies = GroupPaths(group, false);
      for (const auto& [fault, error, met] : faults) {
        if (!IsMet(met, group)) {
          continue;
        }
        const bool writes = WritesCopy(fault.calls);
        const int injected =
            StepFault(op, writes ? long_files : short_files, copies, fault, Reported(op, error));
        EXPECT_GT(injected, 0) << op.title << ": no fault injected into " << fault.calls << " on "
                               << copies.front();
      }
    }
  }
}

// The program is killed as it enters each call on the files of a rewrite,
// their copies and their folder, in turn: opening, locking, writing,
// syncing, giving the mode, renaming, removing. (A kill at a close lands
// between two of these and finds the same files.) For kxformatlpr the
// kills also land in the kxformatcups it starts, while kxformatlpr waits.
TEST_F(FaultTest, KilledAtEveryStepOfARewrite) {
  const char* const calls[] = {
      "?open,?openat",     "flock", "write", "fsync", "fchmod", "?rename,?renameat,?renameat2",
      "?unlink,?unlinkat",
  };
  for (const Operation& op : Operations()) {
    const Baseline short_files = CleanRun(op, 0);
    const Baseline long_files = CleanRun(op, kLongFiles);
    for (const FileGroup& group : op.groups) {
      const std::vector<std::string> paths = GroupPaths(group, true);
      for (const char* call : calls) {
        const bool writes = WritesCopy(call);
        const int kills = StepFault(op, writes ? long_files : short_files, paths,
                                    {call, "signal=KILL"}, Killed(op));
        EXPECT_GT(kills, 0) << op.title << ": no kill at " << call << " on " << paths.front();
      }
    }
  }
}

// A large PPD's rewrite: each write of its copy, and its rename, fail in
// turn, and the program is killed at them, with the outcome of any
// rewrite: the PPD is left byte for byte as it was, or as a clean run
// leaves it.
TEST_F(FaultTest, FaultsWhileALargePpdIsRewritten) {
  const struct {
    const char* calls;
    const char* error;
    int number;
  } faults[] = {
      {"write", "error=ENOSPC", ENOSPC},
      {"?rename,?renameat,?renameat2", "error=EACCES", EACCES},
  };
  for (const Operation& op : Operations()) {
    if (op.program == "kxprintset") {
      continue;
    }
    const Baseline large = CleanRun(op, kLargePpd);
    const FileGroup& group = op.groups.front();
    ASSERT_TRUE(RewritesThePpd(group)) << op.title;
    for (const auto& fault : faults) {
      const int failed = StepFault(op, large, GroupPaths(group, false), {fault.calls, fault.error},
                                   Reported(op, fault.number));
      EXPECT_GT(failed, 0) << op.title << ": no fault injected into " << fault.calls;
      const int kills =
          StepFault(op, large, GroupPaths(group, true), {fault.calls, "signal=KILL"}, Killed(op));
      EXPECT_GT(kills, 0) << op.title << ": no kill at " << fault.calls;
    }
  }
}

// Each read of a file that a run reads to rewrite it, or to rewrite
// another from it, fails in turn; the files are long, so a read fails
// after earlier ones gave part of the file.
TEST_F(FaultTest, FailingReadsOfEveryFileRead) {
  for (const Operation& op : Operations()) {
    const Baseline long_files = CleanRun(op, kLongFiles);
    // kxformatlpr reads all five files for its journal; the others read
    // what they rewrite, and kxprintset its func file too.
    std::vector<std::string> files = op.program == "kxformatlpr" ? AllFiles() : ChangedFiles(op);
    if (op.program == "kxprintset") {
      files.insert(files.begin(), FuncPath(kModel));
    }
    for (const std::string& file : files) {
      const int injected =
          StepFault(op, long_files, {file}, {"read", "error=EIO"}, FailedRead(op, long_files));
      EXPECT_GT(injected, 0) << op.title << ": no read of " << file << " failed";
    }
  }
}

// kxformatcups missing, not executable, or killed as it starts: kxformatlpr
// reports status 255 and touches no file, and prints nothing on standard
// output for it (standard error names the program).
TEST_F(FaultTest, CupsSideMissingOrKilledAtStart) {
  const std::string cups = ToolPath("kxformatcups", kModel);
  for (const Operation& op : Operations()) {
    if (op.program != "kxformatlpr") {
      continue;
    }
    const Baseline baseline = CleanRun(op, 0);
    for (const char* how :
         {"missing", "not executable", "killed at start", "killed at its second start"}) {
      const bool adds = op.args[2] == "-n";
      if (std::strcmp(how, "killed at its second start") == 0 && !adds) {
        continue;  // only an add starts it twice: to delete, then to add
      }
      const std::string context = op.title + ", kxformatcups " + how;
      Prepare(0);
      RunResult result;
      if (std::strcmp(how, "missing") == 0) {
        std::filesystem::remove(cups);
        result = RunProgram(ToolPath(op.program, kModel), op.args);
      } else if (std::strcmp(how, "not executable") == 0) {
        chmod(cups.c_str(), 0644);
        result = RunProgram(ToolPath(op.program, kModel), op.args);
      } else if (std::strcmp(how, "killed at start") == 0) {
        std::string trace;
        result =
            RunUnderStrace({"-P", cups, "-e", "trace=execve", "-e", "inject=execve:signal=KILL"},
                           ToolPath(op.program, kModel), op.args, &trace);
        EXPECT_EQ(Occurrences(trace, "+++ killed by SIGKILL"), 1) << context << trace;
      } else {
        // The delete before the add runs the real program; the add's start
        // is killed. (strace counts calls in each process on its own, so
        // it cannot single out the second child.)
        std::filesystem::rename(cups, cups + ".real");
        WriteFile(
            cups,
            "#!/bin/bash\n[ \"$3\" = -n ] && kill -KILL $$\nexec -a \"$0\" \"$0.real\" \"$@\"\n",
            0755);
        result = RunProgram(ToolPath(op.program, kModel), op.args);
        std::filesystem::remove(cups);
        std::filesystem::rename(cups + ".real", cups);
      }
      ++gFigures.runs;
      ++gFigures.faults;
      EXPECT_EQ(result.status, 255) << context;
      EXPECT_EQ(result.out, "") << context;
      EXPECT_EQ(Snapshot(), baseline.before) << context;
      CheckAfterFault(op, baseline, Ending::kChildKilled, {}, context);
    }
  }
}

// A copy that a killed run left behind is removed by the next run that
// rewrites its file (kxformatlpr: that first undoes the killed run), which
// then succeeds.
TEST_F(FaultTest, ACopyLeftByAKilledRunGoesWithTheNextRun) {
  for (const Operation& op : Operations()) {
    if (op.title.find("delete") != std::string::npos) {
      continue;  // a second delete finds nothing left to rewrite
    }
    const Baseline baseline = CleanRun(op, 0);
    const std::string file = op.groups.back().files.front();
    const std::string copy = file + kCopySuffix;
    Prepare(0);
    std::string trace;
    RunUnderStrace({"-P", copy, "-e", "trace=write", "-e", "inject=write:signal=KILL:when=1"},
                   ToolPath(op.program, kModel), op.args, &trace);
    ++gFigures.runs;
    ++gFigures.faults;
    ASSERT_TRUE(Exists(copy)) << op.title << trace;
    const RunResult result = RunProgram(ToolPath(op.program, kModel), op.args);
    ++gFigures.runs;
    EXPECT_EQ(result.status, 0) << op.title << ": " << result.out << result.err;
    EXPECT_FALSE(Exists(copy)) << op.title;
    EXPECT_FALSE(Exists(JournalPath())) << op.title;
    EXPECT_EQ(Snapshot(), baseline.after) << op.title;
  }
}

// SIGINT, SIGTERM or SIGHUP while kxformatlpr changes its files: it puts
// every file back and ends with 128 + the signal's number. The kxformatcups
// it starts sends the signal to it, as a kill or a Ctrl-C would land, and
// then makes its change of the PPD all the same.
TEST_F(FaultTest, StopSignalsDuringAChangeUndoIt) {
  const std::string cups = ToolPath("kxformatcups", kModel);
  for (const Operation& op : Operations()) {
    if (op.program != "kxformatlpr") {
      continue;
    }
    const Baseline baseline = CleanRun(op, 0);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string context = op.title + ", signal " + std::to_string(signal);
      Prepare(0);
      std::filesystem::rename(cups, cups + ".real");
      WriteFile(cups,
                "#!/bin/bash\nkill -" + std::to_string(signal) +
                    " $PPID\nexec -a \"$0\" \"$0.real\" \"$@\"\n",
                0755);
      const RunResult result = RunProgram(ToolPath(op.program, kModel), op.args);
      std::filesystem::remove(cups);
      std::filesystem::rename(cups + ".real", cups);
      ++gFigures.runs;
      ++gFigures.faults;
      EXPECT_EQ(result.status, 128 + signal) << context << ": " << result.out << result.err;
      EXPECT_EQ(result.out, "Interrupted system call\n") << context;
      CheckSet(baseline.before, "old", context);
      EXPECT_FALSE(Exists(JournalPath())) << context;
      CheckLeftovers(op, Ending::kReported, {}, context);
    }
  }
}

// A run killed part-way, then a kxprintset setting, then the next
// kxformatlpr run: that run puts back what the killed run wrote, so the
// files agree on the format again, and keeps the setting, naming the file
// it left.
TEST_F(FaultTest, ASettingMadeAfterAKilledRunIsKept) {
  const Operation del = Operations().back();
  ASSERT_EQ(del.title, "kxformatlpr delete");
  const Baseline baseline = CleanRun(del, 0);
  Prepare(0);
  const std::string imaging_copy = ImagingAreaPath(kModel) + kCopySuffix;
  std::string trace;
  const RunResult killed =
      RunUnderStrace({"-P", imaging_copy, "-e", "trace=?rename,?renameat,?renameat2", "-e",
                      "inject=?rename,?renameat,?renameat2:signal=KILL:when=1"},
                     ToolPath(del.program, kModel), del.args, &trace);
  ASSERT_EQ(killed.status, 128 + SIGKILL) << trace;
  ASSERT_TRUE(Exists(JournalPath()));
  const RunResult setting =
      RunProgram(ToolPath("kxprintset", kModel), {"-P", kPrinter, "-copy", "5"});
  ASSERT_EQ(setting.status, 0) << setting.out << setting.err;
  const FileState rc_set = StateOf(RcPath(kModel));
  ASSERT_NE(rc_set.content.find("Copies=5"), std::string::npos);

  const RunResult next =
      RunProgram(ToolPath("kxformatlpr", kModel), {"-P", kPrinter, "-d", "Nothing"});
  ++gFigures.runs;
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.out, "Undid an unfinished change (files put back: 3)\nNot found 'Nothing'\n");
  EXPECT_EQ(next.err, "kxformatlpr_" + std::string(kModel) + ": " + JournalPath() +
                          ": a kxformatlpr change was left unfinished; this run undoes it before "
                          "it changes anything\nkxformatlpr_" +
                          std::string(kModel) + ": Left " + RcPath(kModel) +
                          " as it is: it was changed after the unfinished change replaced it\n");
  std::vector<FileState> expected = baseline.before;
  expected[IndexOf(RcPath(kModel))] = rc_set;
  EXPECT_EQ(Snapshot(), expected);
  EXPECT_FALSE(Exists(JournalPath()));
}

// The fixture with a func file that has no "[CustomTape]" line: an add
// fails after kxformatcups changed the PPD, and is undone.
void PrepareFailingAdd() {
  Prepare(0);
  std::string func = ReadFile(FuncPath(kModel));
  const size_t at = func.find("[CustomTape]");
  ASSERT_NE(at, std::string::npos);
  func.replace(at, 12, "[OtherTape]");
  WriteFile(FuncPath(kModel), func);
}

// Someone else changes the PPD after the kxformatcups of a failing add
// ended and before the add's undo: an lpadmin, which takes no lock, or
// another kxformatcups, which waits for the lock the add holds and makes
// its change after the undo. Either change stands; the undo names a PPD
// that it found changed. A stand-in runs the real kxformatcups, and after
// the add's, makes the other change and fails.
TEST_F(FaultTest, AnotherChangeOfThePpdDuringAFailingAddStands) {
  const std::string cups = ToolPath("kxformatcups", kModel);
  const std::string ppd = PpdPath(kPrinter);
  const std::string done = "/tmp/other_change.done";
  const std::vector<std::string> add = {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "30"};
  const struct {
    const char* title;
    std::string then;  // what the stand-in does after the real kxformatcups
    std::string in_ppd;
    bool named;  // the undo found the PPD changed, left it and named it
  } cases[] = {
      {"lpadmin", "printf '*%% written by lpadmin\\n' >> " + ppd + "; touch " + done,
       "*% written by lpadmin\n", true},
      // It must not inherit the add's lock: that would hold the lock it
      // waits for.
      {"another kxformatcups",
       "read lock journal device inode index <<< \"$KX_CUPS_TOOL_HANDOVER\"\n"
       "eval \"exec $lock>&- $journal>&-\"\nunset KX_CUPS_TOOL_HANDOVER\n"
       "( \"$0.real\" -P " +
           std::string(kPrinter) + " -n Other -w 12 -h 40 >/dev/null 2>&1; touch " + done + " ) &",
       "/Other:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Prepare(0);
    const std::vector<FileState> before = Snapshot();
    std::filesystem::rename(cups, cups + ".real");
    WriteFile(cups,
              "#!/bin/bash\n\"$0.real\" \"$@\" || exit\n[ \"$3\" = -n ] || exit 0\n" + c.then +
                  "\nexit 1\n",
              0755);
    const RunResult result = RunProgram(ToolPath("kxformatlpr", kModel), add, "", 60);
    ++gFigures.runs;
    for (int i = 0; i < 400 && !Exists(done); ++i) {
      usleep(100 * 1000);
    }
    EXPECT_TRUE(Exists(done));
    EXPECT_EQ(result.status, 255) << result.out << result.err;
    const std::string left = "Left " + ppd + " as it is";
    EXPECT_EQ(result.err.find(left) != std::string::npos, c.named) << result.err;
    const std::string now = ReadFile(ppd);
    EXPECT_NE(now.find(c.in_ppd), std::string::npos) << now;
    // Left with the add's format that it was changed on; or put back, and
    // then changed by the other run.
    EXPECT_EQ(now.find("/Box:") != std::string::npos, c.named) << now;
    std::vector<FileState> after = Snapshot();
    after[IndexOf(ppd)] = before[IndexOf(ppd)];
    EXPECT_EQ(after, before);
    EXPECT_FALSE(Exists(JournalPath()));
  }
}

// A reader of kxformatlpr's output that goes away part-way ("| head -n 1",
// or one gone before the first line): the run undoes its change and ends
// (by SIGPIPE, or with 128 + 13), the five files agree, old or new, and no
// journal is left for the next run.
TEST_F(FaultTest, AReaderThatGoesAwayLeavesNoJournal) {
  const std::string lpr = ToolPath("kxformatlpr", kModel);
  const std::vector<Operation> operations = Operations();
  const Operation& add = operations[operations.size() - 3];
  ASSERT_EQ(add.title, "kxformatlpr add");
  const Baseline baseline = CleanRun(add, 0);
  const struct {
    const char* title;
    std::string command;
  } cases[] = {
      {"no such queue, | head -n 1",
       lpr + " -P nosuch -n X -w 12 -h 50 2>&1 | head -n 1 >/dev/null"},
      {"an add, | head -n 1", lpr + " -P " + kPrinter + " -n Box -w 12 -h 30 2>&1 | head -n 1"},
      {"an add, the reader gone first",
       "{ sleep 0.3; " + lpr + " -P " + kPrinter + " -n Box -w 12 -h 30 2>&1; } | true"},
      {"no such queue, the reader gone first",
       "{ sleep 0.3; " + lpr + " -P nosuch -n X -w 12 -h 50 2>&1; } | true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Prepare(0);
    const RunResult result = RunProgram("/bin/bash", {"-c", c.command}, "", 60);
    ++gFigures.runs;
    EXPECT_FALSE(result.timed_out);
    EXPECT_FALSE(Exists(JournalPath()));
    const std::vector<FileState> now = Snapshot();
    EXPECT_TRUE(now == baseline.before || now == baseline.after);
    CheckLeftovers(add, Ending::kReported, {}, c.title);
  }
}

// The undo of a failing add under a small address space, with a model
// file larger than that: it compares and copies each file through a fixed
// block, so it puts the PPD back and leaves no journal, as any undo.
// AddressSanitizer's allocator needs far more address space than that, so
// its builds cannot run this.
TEST_F(FaultTest, AnUndoNeedsNoRoomForAWholeFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an AddressSanitizer build cannot run under a small address space";
#endif
  PrepareFailingAdd();
  std::string imaging = ReadFile(ImagingAreaPath(kModel));
  imaging += "#" + std::string(40 << 20, 'x') + "\n";
  WriteFile(ImagingAreaPath(kModel), imaging);
  const std::vector<FileState> before = Snapshot();
  const RunResult result = RunProgram(
      "/usr/bin/prlimit", {"--as=" + std::to_string(32 << 20), ToolPath("kxformatlpr", kModel),
                           "-P", kPrinter, "-n", "Box", "-w", "12", "-h", "30"});
  ++gFigures.runs;
  EXPECT_EQ(result.status, 255) << result.out << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("no [CustomTape] line"), std::string::npos) << result.err;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(Exists(JournalPath()));
}

}  // namespace
}  // namespace kxtest
