// Runs that change the same model's files, or the same PPD, at the same
// time: they take turns, so no run's change is lost, and a reader that
// looks at the files all the while never finds one missing or cut short.
// A run that waits for a lock says so, and gives up after a bounded wait;
// no other user can take the locks.
//
// Each test starts its runs together and, meanwhile, reads the files in a
// loop and checks that each read is a complete file. The suite prints the
// runs it made, the changes lost and the reads that found a file missing or
// partial (goal: none of either).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <latch>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/folder_lock.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

constexpr const char* kModel = "lt7100";
constexpr const char* kPrinter = "office";

// Figures of the whole suite.
struct Figures {
  int runs = 0;
  int changes_lost = 0;
  long reads = 0;
  long bad_reads = 0;
};
Figures gFigures;

// One run of a program for the model.
struct ToolRun {
  std::string program;
  std::vector<std::string> args;
};

// Starts all runs at once, one thread each, and waits for them.
std::vector<RunResult> RunAtOnce(const std::vector<ToolRun>& runs) {
  std::vector<RunResult> results(runs.size());
  std::latch start(static_cast<std::ptrdiff_t>(runs.size()));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs.size(); ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Runs that wait for each other forever are ended, and fail below.
      results[i] = RunProgram(ToolPath(runs[i].program, kModel), runs[i].args, "", 120);
      EXPECT_FALSE(results[i].timed_out) << runs[i].program << " never ended";
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  gFigures.runs += static_cast<int>(runs.size());
  return results;
}

// The lines of a text; a last line without a newline is kept as it is.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// A file watched while runs change it, and what a whole read of it is.
struct WatchedFile {
  std::string path;
  std::function<bool(const std::string& content)> whole;
};

// Reads the watched files in a loop until the runs are done, and counts
// the reads that find a file missing or partial.
class Watcher {
 public:
  explicit Watcher(std::vector<WatchedFile> files)
      : files_(std::move(files)), thread_([this] { Loop(); }) {}
  ~Watcher() { Stop(); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Stops the loop; returns the number of bad reads.
  long Stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
      gFigures.reads += reads_;
      gFigures.bad_reads += bad_;
      EXPECT_EQ(bad_, 0) << "of " << reads_ << " reads; first: " << first_bad_;
      EXPECT_GT(reads_, 0);
    }
    return bad_;
  }

 private:
  // Reads at least once, however soon the runs are done.
  void Loop() {
    do {
      for (const WatchedFile& file : files_) {
        const std::string content = ReadFile(file.path);
        ++reads_;
        if (!file.whole(content)) {
          if (bad_++ == 0) {
            first_bad_ = file.path + ": " + content.substr(0, 200);
          }
        }
      }
    } while (!done_);
  }

  std::vector<WatchedFile> files_;
  std::atomic<bool> done_{false};
  long reads_ = 0;
  long bad_ = 0;
  std::string first_bad_;
  std::thread thread_;  // last: starts once the rest is in place
};

// The fixture PPD read whole: from its first line to its last.
WatchedFile WholePpd(const std::string& printer) {
  return {PpdPath(printer), [printer](const std::string& content) {
            return content.starts_with("*PPD-Adobe: \"4.3\"\n") &&
                   content.ends_with("*% End of " + printer + ".ppd\n");
          }};
}

// True for a whole custom label line: "<spec id>/<name>\n".
bool IsCustomLabelLine(std::string_view line) {
  std::string id;
  std::string name;
  return ReadSpecIdAndName(line, &id, &name) && line == id + "/" + name + "\n";
}

// The fixture func file read whole: its header, the section, and whole
// custom label lines after "[CustomTape]".
WatchedFile WholeFunc() {
  return {
      FuncPath(kModel), [](const std::string& content) {
        const size_t section = content.find("[CustomTape]\n");
        if (!content.starts_with("# " + std::string(kModel) + ": what") ||
            section == std::string::npos) {
          return false;
        }
        for (const std::string_view line : Lines(std::string_view(content).substr(section + 13))) {
          if (!IsCustomLabelLine(line)) {
            return false;
          }
        }
        return true;
      }};
}

// A line file read whole: it begins with `first` and every line is ended.
WatchedFile WholeLineFile(const std::string& path, const std::string& first) {
  return {path, [first](const std::string& content) {
            return content.starts_with(first) && content.ends_with("\n");
          }};
}

// The option names of the rc file, in the order kxprintset writes them.
const std::vector<std::string> kRcKeys = {"Collate",    "Copies",      "Chain",    "Brightness",
                                          "Contrast",   "Halftone",    "HalfCut",  "NoCut",
                                          "TrimTape",   "AutoTypeCut", "CutLabel", "Mirror",
                                          "Resolution", "Margin",      "Media"};

// The rc file's settings by key, or an empty map when it is not a whole rc
// file: a header and the fifteen options in order, sixteen lines.
std::map<std::string, std::string> RcSettings(const std::string& content) {
  std::map<std::string, std::string> settings;
  const std::vector<std::string_view> lines = Lines(content);
  if (lines.size() != 16 || lines[0] != "[" + std::string(kPrinter) + "]\n") {
    return {};
  }
  for (size_t i = 0; i < kRcKeys.size(); ++i) {
    const std::string_view line = lines[i + 1];
    if (!line.starts_with(kRcKeys[i] + "=") || !line.ends_with("\n") || line.size() < 3) {
      return {};
    }
    settings[kRcKeys[i]] = line.substr(kRcKeys[i].size() + 1, line.size() - kRcKeys[i].size() - 2);
  }
  return settings;
}

WatchedFile WholeRc() {
  return {RcPath(kModel), [](const std::string& content) { return !RcSettings(content).empty(); }};
}

// Every file of the fixture, watched whole.
std::vector<WatchedFile> AllFixtureFiles() {
  return {WholePpd(kPrinter), WholeFunc(),
          WholeLineFile(PaperinfPath(kModel), "kxS9mm/9 mm:\t106\t0\n"),
          WholeLineFile(ImagingAreaPath(kModel), "kxS9mm\t:\t0.00\t0.00\t21.20\t0.00\n"),
          WholeRc()};
}

// A custom label format the tests add: its name and height.
struct Format {
  std::string name;
  int height;
};

std::vector<Format> Formats(int first, int count) {
  std::vector<Format> formats;
  for (int i = first; i < first + count; ++i) {
    const std::string number = std::to_string(i);
    const std::string name = "Label " + std::string(number.size() < 2 ? 1 : 0, '0') + number;
    formats.push_back({name, 20 + i});  // the height keeps their spec ids apart
  }
  return formats;
}

ToolRun AddRun(const Format& format, const std::string& printer = kPrinter) {
  return {"kxformatlpr",
          {"-P", printer, "-n", format.name, "-w", "12", "-h", std::to_string(format.height)}};
}

// Checks that `format` stands exactly once in the func, paperinf and
// ImagingArea files and with its four entries in the PPD, under one
// spec id everywhere. Returns false (and says why) when its change is lost.
bool FormatLanded(const Format& format) {
  const std::string id = CustomLabelSpecId(kModel, format.name);
  if (id.empty() || Occurrences(ReadFile(FuncPath(kModel)), "/" + format.name + "\n") != 1) {
    ADD_FAILURE() << format.name << ": not once in the func file";
    return false;
  }
  const std::string paperinf = ReadFile(PaperinfPath(kModel));
  const std::string imaging = ReadFile(ImagingAreaPath(kModel));
  const std::string ppd = ReadFile(PpdPath(kPrinter));
  const bool landed = Occurrences(paperinf, id + "/" + format.name + ":\t150\t") == 1 &&
                      Occurrences(paperinf, "/" + format.name + ":") == 1 &&
                      Occurrences(imaging, id + "\t:\t") == 1 &&
                      Occurrences(ppd, "*PageSize " + id + "/" + format.name + ":") == 1 &&
                      Occurrences(ppd, "*PageRegion " + id + "/" + format.name + ":") == 1 &&
                      Occurrences(ppd, "*ImageableArea " + id + "/" + format.name + ":") == 1 &&
                      Occurrences(ppd, "*PaperDimension " + id + "/" + format.name + ":") == 1 &&
                      Occurrences(ppd, "/" + format.name + ":") == 4;
  EXPECT_TRUE(landed) << format.name << " (" << id << ") is not whole in every file";
  return landed;
}

// Checks that `format` stands in no file any more.
bool FormatGone(const Format& format) {
  const std::string needle = "/" + format.name;
  for (const std::string& path :
       {FuncPath(kModel), PaperinfPath(kModel), ImagingAreaPath(kModel), PpdPath(kPrinter)}) {
    if (ReadFile(path).find(needle) != std::string::npos) {
      ADD_FAILURE() << format.name << " is still in " << path;
      return false;
    }
  }
  return true;
}

// Comment lines that make the func file and the PPD some 250 KiB long, so
// that each rewrite takes long enough for runs to overlap.
constexpr size_t kPadding = 4000;

class ConcurrencyTest : public SandboxTest {
 protected:
  // Prints the suite's figures once, after its last test.
  static void TearDownTestSuite() {
    std::printf(
        "concurrent runs: runs made: %d, changes lost: %d, reads made meanwhile: %ld, reads "
        "that found a file missing or partial: %ld\n",
        gFigures.runs, gFigures.changes_lost, gFigures.reads, gFigures.bad_reads);
  }

  void SetUp() override {
    SandboxTest::SetUp();
    WriteTapeFixture(kModel, kPrinter, kPadding);
  }
};

// Sixteen kxformatlpr adds of different names, started at once, all land
// in every file; then eight deletes and eight more adds at once.
TEST_F(ConcurrencyTest, AddsAndDeletesOnOneModelAllLand) {
  const std::vector<Format> first = Formats(1, 16);
  {
    Watcher watcher(AllFixtureFiles());
    std::vector<ToolRun> runs;
    for (const Format& format : first) {
      runs.push_back(AddRun(format));
    }
    for (const RunResult& result : RunAtOnce(runs)) {
      EXPECT_EQ(result.status, 0) << result.out;
    }
  }
  for (const Format& format : first) {
    gFigures.changes_lost += FormatLanded(format) ? 0 : 1;
  }

  const std::vector<Format> gone(first.begin(), first.begin() + 8);
  const std::vector<Format> kept(first.begin() + 8, first.end());
  const std::vector<Format> more = Formats(17, 8);
  {
    Watcher watcher(AllFixtureFiles());
    std::vector<ToolRun> runs;
    for (size_t i = 0; i < 8; ++i) {
      runs.push_back({"kxformatlpr", {"-P", kPrinter, "-d", gone[i].name}});
      runs.push_back(AddRun(more[i]));
    }
    for (const RunResult& result : RunAtOnce(runs)) {
      EXPECT_EQ(result.status, 0) << result.out;
      EXPECT_EQ(result.out, "");
    }
  }
  for (const Format& format : gone) {
    gFigures.changes_lost += FormatGone(format) ? 0 : 1;
  }
  for (const std::vector<Format>* formats : {&kept, &more}) {
    for (const Format& format : *formats) {
      gFigures.changes_lost += FormatLanded(format) ? 0 : 1;
    }
  }
  EXPECT_TRUE(FormatLanded({"Shelf", 50}));
}

// Sixteen kxformatcups adds at once, eight on each of two PPDs in one
// folder: every format lands once in its own PPD.
TEST_F(ConcurrencyTest, CupsSideAddsOnOnePpdFolderAllLand) {
  WriteTapeFixture(kModel, "shop", kPadding);
  const std::vector<Format> formats = Formats(1, 16);
  std::vector<ToolRun> runs;
  for (size_t i = 0; i < formats.size(); ++i) {
    ToolRun run = AddRun(formats[i], i % 2 == 0 ? kPrinter : "shop");
    run.program = "kxformatcups";
    runs.push_back(run);
  }
  {
    Watcher watcher({WholePpd(kPrinter), WholePpd("shop")});
    for (const RunResult& result : RunAtOnce(runs)) {
      EXPECT_EQ(result.status, 0) << result.out;
    }
  }
  for (size_t i = 0; i < formats.size(); ++i) {
    const std::string own = ReadFile(PpdPath(i % 2 == 0 ? kPrinter : "shop"));
    const std::string other = ReadFile(PpdPath(i % 2 == 0 ? "shop" : kPrinter));
    const std::string key = "/" + formats[i].name + ":";
    const bool landed = Occurrences(own, "*PageSize KxL") > 0 && Occurrences(own, key) == 4 &&
                        Occurrences(other, key) == 0;
    EXPECT_TRUE(landed) << formats[i].name;
    gFigures.changes_lost += landed ? 0 : 1;
  }
}

// Sixteen kxprintset runs at once, each setting a different number of
// copies: the rc file is left whole, with one run's full settings.
TEST_F(ConcurrencyTest, PrintSettingsOfTheLastWriterStandWhole) {
  const std::map<std::string, std::string> start = RcSettings(ReadFile(RcPath(kModel)));
  ASSERT_FALSE(start.empty());
  std::vector<ToolRun> runs;
  std::set<std::string> copies;
  for (int i = 2; i < 18; ++i) {
    runs.push_back({"kxprintset", {"-P", kPrinter, "-copy", std::to_string(i)}});
    copies.insert(std::to_string(i));
  }
  {
    Watcher watcher({WholeRc()});
    for (const RunResult& result : RunAtOnce(runs)) {
      EXPECT_EQ(result.status, 0) << result.err;
    }
  }
  std::map<std::string, std::string> settings = RcSettings(ReadFile(RcPath(kModel)));
  ASSERT_FALSE(settings.empty()) << ReadFile(RcPath(kModel));
  EXPECT_EQ(copies.count(settings["Copies"]), 1u) << settings["Copies"];
  settings["Copies"] = start.at("Copies");
  EXPECT_EQ(settings, start);
  gFigures.changes_lost += settings == start ? 0 : 1;
}

// Fifteen kxprintset runs at once, each changing a different option, while
// kxformatlpr adds formats on the same model: each run reads what the ones
// before it wrote, so every change is in the rc file at the end.
TEST_F(ConcurrencyTest, PrintSettingsOfEveryRunAccumulate) {
  const std::map<std::string, std::string> changes = {
      {"Collate", "ON"},     {"Copies", "7"},        {"Chain", "ON"},     {"Brightness", "-4"},
      {"Contrast", "9"},     {"Halftone", "Dither"}, {"HalfCut", "OFF"},  {"NoCut", "OFF"},
      {"TrimTape", "ON"},    {"AutoTypeCut", "ON"},  {"CutLabel", "3"},   {"Mirror", "ON"},
      {"Resolution", "720"}, {"Margin", "12"},       {"Media", "kxS24mm"}};
  const std::map<std::string, std::string> commands = {
      {"Collate", "-collate"}, {"Copies", "-copy"},       {"Chain", "-chain"},
      {"Brightness", "-brit"}, {"Contrast", "-cont"},     {"Halftone", "-half"},
      {"HalfCut", "-hcut"},    {"NoCut", "-nocut"},       {"TrimTape", "-trimtape"},
      {"AutoTypeCut", "-cut"}, {"CutLabel", "-cutlabel"}, {"Mirror", "-mirro"},
      {"Resolution", "-reso"}, {"Margin", "-margin"},     {"Media", "-media"}};
  std::vector<ToolRun> runs;
  for (const auto& [key, value] : changes) {
    runs.push_back({"kxprintset", {"-P", kPrinter, commands.at(key), value}});
  }
  const std::vector<Format> formats = Formats(1, 4);
  for (const Format& format : formats) {
    runs.push_back(AddRun(format));
  }
  {
    Watcher watcher(AllFixtureFiles());
    for (const RunResult& result : RunAtOnce(runs)) {
      EXPECT_EQ(result.status, 0) << result.out << result.err;
    }
  }
  const std::map<std::string, std::string> settings = RcSettings(ReadFile(RcPath(kModel)));
  ASSERT_FALSE(settings.empty()) << ReadFile(RcPath(kModel));
  for (const auto& [key, value] : changes) {
    EXPECT_EQ(settings.at(key), value) << key;
    gFigures.changes_lost += settings.at(key) == value ? 0 : 1;
  }
  for (const Format& format : formats) {
    gFigures.changes_lost += FormatLanded(format) ? 0 : 1;
  }
}

// The folders whose locks the runs take: the model's, and the PPDs'.
const char* const kModelFolder = "/opt/kelvox/lt7100/bin/inf";
const char* const kPpdFolder = "/etc/cups/ppd";

// The runs that change the files under each lock.
std::vector<ToolRun> OneRunOfEachTool() {
  ToolRun cups = AddRun({"Cups side", 40});
  cups.program = "kxformatcups";
  return {{"kxprintset", {"-P", kPrinter, "-copy", "3"}}, AddRun({"Lpr side", 41}), cups};
}

// The whole content of every file of the fixture.
std::map<std::string, std::string> FixtureContents() {
  std::map<std::string, std::string> contents;
  for (const WatchedFile& file : AllFixtureFiles()) {
    contents[file.path] = ReadFile(file.path);
  }
  return contents;
}

// An flock that another user takes on the model folder and on the PPD
// folder, as any user could when the folders themselves were locked, holds
// up no run.
TEST_F(ConcurrencyTest, AnotherUsersFlockOnTheFoldersHoldsUpNoRun) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t nobody = fork();
  if (nobody == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(1);
    }
    for (const char* folder : {kModelFolder, kPpdFolder}) {
      const int fd = open(folder, O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        _exit(1);
      }
    }
    (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  for (const RunResult& result : RunAtOnce(OneRunOfEachTool())) {
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err.find("waits"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(FormatLanded({"Lpr side", 41}));
  kill(nobody, SIGKILL);
  waitpid(nobody, nullptr, 0);
}

// A run that finds its lock taken says so after a second and goes on once
// the lock is given back.
TEST_F(ConcurrencyTest, ARunWaitsForTheLockAndSaysSo) {
  FolderLock model_lock;
  FolderLock ppd_lock;
  ASSERT_TRUE(model_lock.Lock(kModelFolder));
  ASSERT_TRUE(ppd_lock.Lock(kPpdFolder));
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    model_lock.Unlock();
    ppd_lock.Unlock();
  });
  const std::vector<RunResult> results = RunAtOnce(OneRunOfEachTool());
  letGo.join();
  for (const RunResult& result : results) {
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.err.find(": waits for another run on "), std::string::npos) << result.err;
  }
  EXPECT_TRUE(FormatLanded({"Lpr side", 41}));
}

// A lock that is never given back ends each run after the bounded wait,
// with a message, and nothing changed.
TEST_F(ConcurrencyTest, ARunGivesUpAfterTheBoundedWaitAndChangesNothing) {
  const std::map<std::string, std::string> before = FixtureContents();
  FolderLock model_lock;
  FolderLock ppd_lock;
  ASSERT_TRUE(model_lock.Lock(kModelFolder));
  ASSERT_TRUE(ppd_lock.Lock(kPpdFolder));
  const std::vector<ToolRun> runs = OneRunOfEachTool();
  const std::vector<RunResult> results = RunAtOnce(runs);
  const char* const folders[] = {kModelFolder, kModelFolder, kPpdFolder};
  const int statuses[] = {1, 255, 1};
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].status, statuses[i]) << runs[i].program;
    EXPECT_NE(results[i].err.find(": gave up after " + std::to_string(kLockWaitSeconds) +
                                  " s waiting for another run on " + folders[i]),
              std::string::npos)
        << runs[i].program << ": " << results[i].err;
  }
  EXPECT_EQ(FixtureContents(), before);
}

// kxformatcups started by kxformatlpr is handed the PPD folder's lock as a
// descriptor (and the journal), and works under it. A caller that names
// descriptors in the handover gets nothing by it: one that is not the
// folder's lock file, or a journal that is not one, is refused; the lock
// file opened afresh holds no lock, and the run waits for the holder as
// every run does, then notes the PPD it installs in the journal.
TEST_F(ConcurrencyTest, AHandedDownLockIsCheckedAndTakenThroughItsDescriptor) {
  const std::string lock_file = std::string(kLockFolder) + "/etc-cups-ppd.lock";
  const std::string journal = "/opt/kelvox/lt7100/bin/inf/kxformatlpr.undo";
  const std::string other = "/tmp/handed.journal";
  const std::string cups = ToolPath("kxformatcups", kModel);
  const std::string add = cups + " -P " + kPrinter + " -n Handed -w 12 -h 30";
  // Descriptor 8 is the model's journal, 9 the PPD, 6 a root file of the
  // journal's kind elsewhere; $J, $P and $O their devices and inodes.
  const std::string descriptors = "umask 077; exec 7<" + lock_file + " 8>>" + journal + " 9<" +
                                  PpdPath(kPrinter) + " 6>>" + other + "; J=$(stat -c '%d %i' " +
                                  journal + "); P=$(stat -c '%d %i' " + PpdPath(kPrinter) +
                                  "); O=$(stat -c '%d %i' " + other + "); ";
  FolderLock ppd_lock;
  ASSERT_TRUE(ppd_lock.Lock(kPpdFolder));  // as kxformatlpr holds it
  const std::string ppd_before = ReadFile(PpdPath(kPrinter));
  const struct {
    const char* title;
    std::string handover;
    std::string said;
  } refused[] = {
      {"malformed", "7 8", "refuses the handover in KX_CUPS_TOOL_HANDOVER: it is malformed"},
      {"a device past 64 bits", "7 8 99999999999999999999 1 3",
       "refuses the handover in KX_CUPS_TOOL_HANDOVER: it is malformed"},
      {"standard input as the lock", "0 8 $J 3",
       "refuses descriptor 0 as the lock of /etc/cups/ppd"},
      {"the PPD as the journal", "7 9 $P 3", "refuses descriptor 9 as the undo journal"},
      {"the journal named by another file's inode", "7 8 $P 3",
       "it is not the file the handover names"},
      {"a root file open for appending that is no journal", "7 6 $O 3",
       "it is not the model's undo journal"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.title);
    const RunResult result = RunProgram(
        "/bin/bash",
        {"-c", descriptors + "KX_CUPS_TOOL_HANDOVER=\"" + c.handover + "\" exec " + add}, "", 20);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(PpdPath(kPrinter)), ppd_before);
    EXPECT_EQ(ReadFile(journal), "");
    EXPECT_EQ(ReadFile(other), "");
  }
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ppd_lock.Unlock();
  });
  const RunResult result = RunProgram(
      "/bin/bash",
      {"-c", descriptors + "KX_CUPS_TOOL_HANDOVER=\"7 8 $J 3\" " + add + " && stat -c '%d %i' " +
                 PpdPath(kPrinter) + " && sha256sum " + PpdPath(kPrinter)},
      "", 40);
  letGo.join();
  ++gFigures.runs;
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.err.find(": waits for another run on /etc/cups/ppd"), std::string::npos)
      << result.err;
  EXPECT_EQ(Occurrences(ReadFile(PpdPath(kPrinter)), "/Handed:"), 4);
  // The note names the PPD installed by its device, inode and digest.
  const size_t line_end = result.out.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  const std::string inode = result.out.substr(0, line_end);
  const std::string digest = result.out.substr(line_end + 1, 64);
  EXPECT_EQ(ReadFile(journal), "new 3 " + inode + " " + digest + "\n");
}

}  // namespace
}  // namespace kxtest
