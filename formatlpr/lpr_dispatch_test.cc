#include "formatlpr/lpr_dispatch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formatlpr/label_change.h"

namespace {

// The model is taken from the program name, so this path selects lt7100; the path without a suffix
// in FaultsCallNothing is refused.
const std::string kLt = "/opt/kelvox/lt7100/bin/kxformatlpr_lt7100";

// Collects what a run prints.
class Capture {
 public:
  // The stream keeps the addresses of data_ and size_ and updates both on a flush or close.
  Capture() : stream_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    // Closing may still move or update the buffer, so it comes before the free; the buffer belongs
    // to the caller of open_memstream.
    std::fclose(stream_);
    std::free(data_);
  }
  FILE* stream() const { return stream_; }
  std::string text() {
    // Without the flush, data_ and size_ may lag behind what was printed. The stream stays open,
    // so more can be printed and read later.
    std::fflush(stream_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  // Declared last, since members are initialized in order of declaration: data_ and size_ get
  // their null and zero before open_memstream receives their addresses.
  FILE* stream_;
};

// Compared byte for byte, spelling and tabs included, so a change of wording in
// PrintLabelToolUsage has to be made here too.
const char kLt7100Usage[] =
    "===========================\n"
    " LPRng Paper Size Tool (v 0.2)\tAdds and deletes custom label formats\n"
    " Usage: kxformatlpr_xxxx -P Printer Name [-n add a Lable Format Name (<=32 bytes) -w Media "
    "Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Lable Format Name]\n"
    " **Label width is  3.5mm,6mm,9mm,12mm,18mm,24mm,36mm and Height is between 4mm and "
    "1000mm(HS tape max is 500mm)\n"
    " For example:\n"
    " 1. Add a new Label Format with \"New Label Format\" name and 12mm width and 50mm length:\n"
    "\t\"kxformatlpr_lt7100 -P LT-7100 -n New\\ Label Namw (\"HS\" contain name means heat srink "
    "tube ex.HS12mmx50mm)\\ Format -w 12 -h 50\" [enter]\n"
    "\n"
    " 2. Remove the Label Format with \"New Label Format\" name:\n"
    "\t\"kxformatlpr_lt7100 -P LT-7100 -d New\\ Label\\ Format\" [enter]\n"
    "\n"
    "===========================\n";

TEST(PrintLabelToolUsageTest, WholeListing) {
  Capture out;
  LprLabelRequest request;
  request.szModel = "lt7100";
  PrintLabelToolUsage(request, out.stream());
  EXPECT_EQ(out.text(), kLt7100Usage);
}

TEST(PrintLabelToolUsageTest, DisplayNames) {
  // The trailing " -d " ends the display name, so "LT-7100" cannot pass for "LT-7100n". An empty
  // display name leaves two spaces after -P, as in the lr420ht row.
  const struct {
    const char* model;
    const char* example;
  } cases[] = {
      {"lt5500us", "\t\"kxformatlpr_lt5500us -P LT-5500US -d "},
      {"lt7300wf", "\t\"kxformatlpr_lt7300wf -P LT-7300wf -d "},
      {"lt7100n", "\t\"kxformatlpr_lt7100n -P LT-7100n -d "},
      {"lt7100", "\t\"kxformatlpr_lt7100 -P LT-7100 -d "},
      {"lr420ht", "\t\"kxformatlpr_lr420ht -P  -d "},
  };
  for (const auto& c : cases) {
    Capture out;
    LprLabelRequest request;
    request.szModel = c.model;
    PrintLabelToolUsage(request, out.stream());
    EXPECT_NE(out.text().find(c.example), std::string::npos) << c.model;
  }
}

// A root of its own, in the temporary folder, that holds an lt7100's func
// file with no format and the PPD of the queue "q", and no other file: what
// a run looks for before it begins, and no more.
class FakeRoot {
 public:
  FakeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-dispatch-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
    const std::filesystem::path inf = std::filesystem::path(path_) / "opt/kelvox/lt7100/bin/inf";
    const std::filesystem::path ppd = std::filesystem::path(path_) / "etc/cups/ppd";
    std::filesystem::create_directories(inf);
    std::filesystem::create_directories(ppd);
    std::ofstream(inf / "kxlt7100func") << "[CustomTape]\n";
    std::ofstream(ppd / "q.ppd") << "*PPD-Adobe: \"4.3\"\n";
  }
  ~FakeRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FakeRoot(const FakeRoot&) = delete;
  FakeRoot& operator=(const FakeRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_ = "/nonexistent-kx-root";
};

// A change whose kxformatcups gives a fixed result, on a root that holds
// no model files but a func file without formats; it records how
// kxformatcups was started.
struct FakeOperations {
  int cups_result = 0;
  int cups_errno = 0;
  std::vector<std::string> calls;
  FakeRoot root;

  LabelOperations operations() {
    LabelOperations operations;
    operations.root = root.path();
    operations.run_change = [this](const LprLabelRequest&,
                                   const std::function<int(const ChangeSteps&)>& make, FILE*) {
      ChangeSteps steps;
      steps.mode = RewriteMode::kPreview;
      steps.run_cups_tool = [this](const std::vector<std::string>& args, bool*) {
        calls.push_back(args[2] + " " + args[3]);
        errno = cups_errno;
        return cups_result;
      };
      return make(steps);
    };
    return operations;
  }
};

int RunTool(const std::vector<std::string>& words, FakeOperations* fake, std::string* printed) {
  std::vector<const char*> argv;
  for (const std::string& word : words) {
    argv.push_back(word.c_str());
  }
  // A null ends argv as in a real main and is not counted in argc. The pointers borrow from
  // `words`, which outlives the run.
  argv.push_back(nullptr);
  Capture out;
  const int status =
      RunLabelTool(static_cast<int>(words.size()), argv.data(), fake->operations(), out.stream());
  *printed = out.text();
  return status;
}

// What each result prints and how the run ends: kxformatcups failing (-2),
// a step that must not start it (-1, errno), and then the model files,
// which this root does not have: a delete finds no format, an add cannot
// read its paperinf file.
TEST(RunLabelToolTest, Results) {
  const std::vector<std::string> del = {kLt, "-P", "q", "-d", "Old Shelf"};
  const std::vector<std::string> add = {kLt, "-P", "q", "-n", "Shelf", "-w", "12", "-h", "50"};
  const struct {
    const std::vector<std::string>& argv;
    int cups_result;
    int cups_errno;
    const char* printed;
    int status;
  } cases[] = {
      {del, -2, 0, "", -1},
      {del, -1, EACCES, "Permission denied\n", -1},
      {del, 0, 0, "Not found 'Old Shelf'\n", 0},
      {add, -2, 0, "", -1},
      {add, -1, EACCES, "Permission denied\n", -1},
      {add, 0, 0, "No such file or directory\n", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.argv[3] << " " << c.cups_result);
    FakeOperations fake;
    fake.cups_result = c.cups_result;
    fake.cups_errno = c.cups_errno;
    std::string printed;
    EXPECT_EQ(RunTool(c.argv, &fake, &printed), c.status);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"-d " + c.argv[4]});
  }
}

TEST(RunLabelToolTest, FaultsCallNothing) {
  // In order: a program name without a model, no arguments, a tab in the label name, and an add
  // without its height.
  const struct {
    std::vector<std::string> argv;
    std::string printed;
  } cases[] = {
      {{"/usr/bin/kxformatlpr", "-P", "q", "-d", "A"}, "/usr/bin/kxformatlpr is invalid.\n\n"},
      {{kLt}, kLt7100Usage},
      {{kLt, "-P", "q", "-d", "a\tb"}, kLt7100Usage},
      {{kLt, "-P", "q", "-n", "A", "-w", "12"}, kLt7100Usage},
  };
  for (const auto& c : cases) {
    FakeOperations fake;
    std::string printed;
    EXPECT_EQ(RunTool(c.argv, &fake, &printed), 0);
    EXPECT_EQ(printed, c.printed);
    // Status 0 is also that of a successful run, so the empty list is what shows that no operation
    // ran.
    EXPECT_TRUE(fake.calls.empty());
  }
}

// What a run cannot be begun without is named before the change starts,
// and nothing runs: the model's folder, the queue's PPD, and for an add
// the func file. A delete goes on without a func file, to find nothing.
TEST(RunLabelToolTest, MissingFilesStopTheRunBeforeItBegins) {
  const std::vector<std::string> del = {kLt, "-P", "q", "-d", "Old Shelf"};
  const std::vector<std::string> add = {kLt, "-P", "q", "-n", "Shelf", "-w", "12", "-h", "50"};
  const struct {
    const char* what;
    const std::vector<std::string>& argv;
    const char* removed;  // below the root
    const char* printed;
    int status;
    bool runs;
  } cases[] = {
      {"no model folder", del, "opt/kelvox/lt7100/bin/inf", "No such file or directory\n", -1,
       false},
      {"no PPD", add, "etc/cups/ppd/q.ppd", "No such file or directory\n", -1, false},
      {"no func file, add", add, "opt/kelvox/lt7100/bin/inf/kxlt7100func",
       "No such file or directory\n", -1, false},
      {"no func file, delete", del, "opt/kelvox/lt7100/bin/inf/kxlt7100func",
       "Not found 'Old Shelf'\n", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOperations fake;
    std::filesystem::remove_all(std::filesystem::path(fake.root.path()) / c.removed);
    std::string printed;
    EXPECT_EQ(RunTool(c.argv, &fake, &printed), c.status);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(fake.calls.empty(), !c.runs);
  }
}

}  // namespace
