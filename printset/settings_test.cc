// Unit tests of the settings library. Files live in a private temporary
// folder; nothing here sets a numeric option, since that writes the debug
// log at its fixed path (the black-box tests cover it).
#include "printset/settings.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/diagnostics.h"
#include "printset/messages.h"

namespace {

namespace fs = std::filesystem;

// Positions in the option table, counted from 0. SaveRcFile writes the options in table order, so
// the listing in SavedRcFileHoldsHeaderAndFifteenOptions shows them: Copies is the second option
// line (1), Halftone the sixth (5), HalfCut the seventh (6).
constexpr int kCopies = 1;
constexpr int kHalftone = 5;
constexpr int kHalfCut = 6;
constexpr int kMedia = kMediaPosition;

// The library keeps its state in globals (gRcInfo, gCustomLabels, nCustomMediaIndex), so each test
// starts from ResetSettings and resets again when it ends. Without that, a selection or label left
// by one test would change the result of the next, and results would hang on the order of the
// tests.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/settings_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ResetSettings();
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary that dies at the end of this statement, so the text is flushed and
    // the file closed before the caller gets the path. A second call with the same name truncates
    // the old file, which lets loops reuse "rc".
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // A reference into the live table: assigning through it changes the run's state, as when a test
  // sets an enable flag by hand. The position is not checked against nParamCount.
  static RcParam& Param(int position) { return gRcInfo.pParamTable[position]; }

  std::string dir_;
};

// Runs `body` and returns what it printed on standard error.
template <typename Body>
std::string StderrOf(Body body) {
  // One capture can be active at a time, so `body` must not call StderrOf itself. A result that
  // the test needs leaves `body` through a captured reference.
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

// The line that follows a file's error message: the program, the file and
// the system's text for `error`.
std::string FileLine(const std::string& path, int error) {
  return std::string(ProgramName()) + ": " + path + ": " + std::strerror(error) + "\n";
}

// Runs `body` with a memory stream and returns what it wrote there.
template <typename Body>
std::string StreamOf(Body body) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  // The memory stream has no file descriptor, so PrintUsage does not take it for a terminal and
  // prints names as they are, without visible escapes.
  body(stream);
  // open_memstream sets `buffer` and `size` reliably only on a flush or close, so the stream is
  // closed before they are read. The buffer is then the caller's to free.
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// --- Option table ---

TEST_F(SettingsTest, KindIsNoneBeyondTheRecordsTable) {
  // The copy is shallow: both records point at the same option table and only the count differs.
  // Position 3 therefore exists in memory but lies past the copy's count of 3, and GetParamType
  // must go by the count.
  RcInfo shortTable = gRcInfo;
  shortTable.nParamCount = 3;
  EXPECT_EQ(GetParamType(2, &shortTable), kParamSelection);
  EXPECT_EQ(GetParamType(3, &shortTable), kParamNone);
  EXPECT_EQ(GetParamType(3, &gRcInfo), kParamNumerical);
}

TEST_F(SettingsTest, KindWithoutRecordIsAProgrammingError) {
  // The "threadsafe" style runs the test binary anew for the dying child instead of carrying on
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(GetParamType(0, nullptr), "pRcInfo.*\\.\\./\\.\\./common/kxfiletool.*line [0-9]+");
}

TEST_F(SettingsTest, SelectingComparesExactlyAndHonoursEnableFlags) {
  // Without the check any item goes.
  EXPECT_EQ(SelectParamItem(kHalftone, "Dither", &gRcInfo, 0), 0);
  EXPECT_EQ(Param(kHalftone).nIndex, 2);
  // Values are compared exactly; a miss keeps the selection.
  EXPECT_EQ(SelectParamItem(kHalftone, "dither", &gRcInfo, 1), -1);
  EXPECT_EQ(Param(kHalftone).nIndex, 2);
  // An item that is not enabled loses the former selection.
  EXPECT_EQ(SelectParamItem(kHalfCut, "ON", &gRcInfo, 1), -2);
  // -1 marks an option with nothing selected. The refused item differs here from the unknown one
  // above: "dither" left Halftone at 2, while the refusal of "ON" clears HalfCut.
  EXPECT_EQ(Param(kHalfCut).nIndex, -1);
  // Stands in for a func file that allows item 0, "OFF"; the same checked call can then succeed.
  Param(kHalfCut).anItemEnable[0] = 1;
  EXPECT_EQ(SelectParamItem(kHalfCut, "OFF", &gRcInfo, 1), 0);
  EXPECT_EQ(Param(kHalfCut).nIndex, 0);
  // A numeric option has no items.
  EXPECT_EQ(SelectParamItem(kCopies, "1", &gRcInfo, 0), -1);
}

// --- Func file ---

TEST_F(SettingsTest, MissingFuncFileIsReported) {
  const std::string path = dir_ + "/missing";
  // Starts as the success value, so the check for 1 below cannot pass unless the load ran and
  // failed.
  int result = 0;
  EXPECT_EQ(StderrOf([&] { result = LoadFuncFile(path.c_str()); }),
            "Error: " + path + " :cannot open file !!\n" + FileLine(path, ENOENT));
  EXPECT_EQ(result, 1);
}

// Loads a func file in a process that may take only `nExtra` more bytes of
// address space than it has; 100 and up when the limit cannot be set.
int LoadFuncFileWithMoreMemory(const std::string& path, rlim_t nExtra) {
  // The first number in statm is the process's whole address space in pages. With 5000 pages of
  // 4096 bytes and 8 MB extra, the limit becomes 20480000 + 8388608 = 28868608 bytes.
  long nPages = 0;
  FILE* pStatm = std::fopen("/proc/self/statm", "r");
  if (pStatm == nullptr || std::fscanf(pStatm, "%ld", &nPages) != 1) {
    return 100;
  }
  std::fclose(pStatm);
  const rlim_t nLimit = static_cast<rlim_t>(nPages) * static_cast<rlim_t>(getpagesize()) + nExtra;
  // Soft and hard limit are both lowered, and an ordinary process cannot raise the hard one again,
  // so this function belongs in a child process that is about to end.
  const rlimit limit{nLimit, nLimit};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    return 101;
  }
  return LoadFuncFile(path.c_str());
}

TEST_F(SettingsTest, FuncFileTooLargeForMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  std::string text = "[CustomTape]\n";
  for (int i = 0; i < 300000; ++i) {
    char line[64];
    // Both the spec id and the name carry `i`, so no two labels are alike. 299999 is 493DF in
    // hexadecimal, which still fits the five digits, and a line of 39 characters fits the buffer.
    std::snprintf(line, sizeof line, "KxL_kxS12mm__0C0A032%05X/Label %06d\n", i, i);
    text += line;
  }
  const std::string path = Write("func", text);
  // The child runs this test again from its start and writes a func file of its own, then exits
  // with the loader's result. Status 9 thus means memory ran out, while 100 or 101 would show that
  // the limit was never set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The labels need some 20 MB; the process gets 8 MB more than it has.
  EXPECT_EXIT(std::_Exit(LoadFuncFileWithMoreMemory(path, 8 << 20)), testing::ExitedWithCode(9),
              // The func file named; the death test's own run makes its own.
              "^Error: memory allocation failed !!\n" + std::string(ProgramName()) +
                  ": /tmp/settings_test\\.[^/]*/func: " + std::strerror(ENOMEM) + "\n$");
}

// --- Rc file ---

// The section rules are the reader's (modelfiles/rc_file_test.cc); here,
// what the run keeps of them and what it says.
TEST_F(SettingsTest, RcSectionNamesThePrinterOrIsReported) {
  // When the reader finds no section name, as in the comment-only and "of/fice" cases,
  // szPrinterName keeps the model id. A repeated header is refused with 5, yet the first name has
  // already been taken over.
  const struct {
    std::string content;
    int result;
    const char* name;  // szPrinterName afterwards
  } cases[] = {
      {"[office]\nHalftone=Dither\n", 0, "office"},
      {"[" + std::string(31, 'p') + "]\n", 0, "ppppppppppppppppppppppppppppppp"},
      {"# only a comment\n", 0, "lt7100"},
      {"[of/fice]\n", 5, "lt7100"},
      {"[office]\nHalftone=Dither\n[office]\n", 5, "office"},
  };
  for (const auto& c : cases) {
    // LoadRcFile changes only what the file mentions, so without a reset the Dither of the first
    // case would still be selected in the second.
    ResetSettings();
    std::snprintf(gRcInfo.szPrinterName, sizeof gRcInfo.szPrinterName, "lt7100");
    const std::string path = Write("rc", c.content);
    int result = -1;
    const std::string err = StderrOf([&] { result = LoadRcFile(path.c_str(), &gRcInfo); });
    EXPECT_EQ(result, c.result) << c.content;
    if (c.result == 5) {
      EXPECT_EQ(err, "Error: invalid printer name at rc-file !!\n" + std::string(ProgramName()) +
                         ": " + path + ": its section header is missing, repeated or malformed\n")
          << c.content;
    } else {
      EXPECT_EQ(err, "") << c.content;
    }
    EXPECT_STREQ(gRcInfo.szPrinterName, c.name) << c.content;
    // What was read before a second header stays.
    EXPECT_EQ(Param(kHalftone).nIndex, c.content.find("Dither") != std::string::npos ? 2 : 0);
  }
}

// The reader leaves Media at -1 for text that is no standard item, and ResolveCustomMedia then
// looks for that text among the spec ids. The match is on the whole id: one character short gives
// the fallback, item 10. A standard item such as kxS3.5mm skips the lookup altogether.
TEST_F(SettingsTest, MediaTextResolvesToCustomLabelOrFallback) {
  gCustomLabels.Add("Shelf", "KxL_kxS12mm__050A0327E240");
  gCustomLabels.Add("Box", "KxL_kxS12mm__030A0327E241");
  const struct {
    const char* mediaLine;
    int index;
    int custom;
  } cases[] = {
      {"Media=KxL_kxS12mm__030A0327E241", -1, 1},
      {"Media=KxL_kxS12mm__030A0327E24", 10, -1},  // no listed spec id
      {"Media=Box", 10, -1},                       // names do not count here
      {"Media=", 10, -1},
      {"Media=kxS3.5mm", 0, -1},
  };
  for (const auto& c : cases) {
    const std::string path = Write("rc", std::string("[office]\n") + c.mediaLine + "\n");
    Param(kMedia).nIndex = 2;
    ASSERT_EQ(LoadRcFile(path.c_str(), &gRcInfo), 0);
    // ResolveCustomMedia sets this index on a match but does not clear it otherwise, so the 1 from
    // the first case would show up in the later ones.
    nCustomMediaIndex = -1;
    ResolveCustomMedia();
    EXPECT_EQ(Param(kMedia).nIndex, c.index) << c.mediaLine;
    EXPECT_EQ(nCustomMediaIndex, c.custom) << c.mediaLine;
  }
}

TEST_F(SettingsTest, MissingRcFileIsReported) {
  const std::string path = dir_ + "/missing";
  int result = 0;
  EXPECT_EQ(StderrOf([&] { result = LoadRcFile(path.c_str(), &gRcInfo); }),
            "Error: " + path + " :cannot open file !!\n" + FileLine(path, ENOENT));
  EXPECT_EQ(result, 1);
}

TEST_F(SettingsTest, SavedRcFileHoldsHeaderAndFifteenOptions) {
  // The save writes from the option table and not from the old text, so neither the comment nor
  // the MediaSize line appears in the result.
  const std::string path = Write("rc", "[office]\n# dropped\nMediaSize=29X1\n");
  ASSERT_EQ(LoadRcFile(path.c_str(), &gRcInfo), 0);
  // Under this umask a newly created file could not come out as 0644 by itself, so the mode check
  // below shows that the old file's mode was carried over. The umask is put back before any
  // assertion can leave the test.
  const mode_t oldUmask = umask(077);
  const int result = SaveRcFile(path.c_str());
  umask(oldUmask);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Read(path),
            "[office]\n"
            "Collate=OFF\n"
            "Copies=1\n"
            "Chain=OFF\n"
            "Brightness=0\n"
            "Contrast=0\n"
            "Halftone=ErrorDiffusion\n"
            "HalfCut=ON\n"
            "NoCut=ON\n"
            "TrimTape=OFF\n"
            "AutoTypeCut=OFF\n"
            "CutLabel=0\n"
            "Mirror=OFF\n"
            "Resolution=360\n"
            "Margin=0\n"
            "Media=kxS9mm\n");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);  // the mode the file had
  // The rc file must be the folder's only entry: the copy was renamed over it and nothing stays
  // beside it.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_), fs::directory_iterator()),
            std::vector<fs::path>{path});
}

TEST_F(SettingsTest, SavedMediaIsTheCustomLabelsSpecId) {
  gCustomLabels.Add("Shelf", "KxL_kxS12mm__050A0327E240");
  std::snprintf(gRcInfo.szPrinterName, sizeof gRcInfo.szPrinterName, "lt7100");
  // A valid label index takes precedence over Media's own selected item when the value is written.
  nCustomMediaIndex = 0;
  const std::string path = Write("rc", "");
  ASSERT_EQ(SaveRcFile(path.c_str()), 0);
  const std::string saved = Read(path);
  EXPECT_EQ(saved.substr(0, 9), "[lt7100]\n");
  EXPECT_NE(saved.find("\nMargin=0\nMedia=KxL_kxS12mm__050A0327E240\n"), std::string::npos);
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFileAndIsReported) {
  const std::string path = Write("rc", "[office]\nCollate=ON\n");
  // A folder where the copy should go cannot be replaced by the copy.
  fs::create_directory(path + ".$$$");
  // With a file inside, the folder cannot be removed as an empty one could, so it stays in the
  // copy's way.
  Write("rc.$$$/keep", "x");
  int result = 0;
  EXPECT_EQ(StderrOf([&] { result = SaveRcFile(path.c_str()); }),
            "Error: " + path + " :cannot open file !!\n" + FileLine(path, EISDIR));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Read(path), "[office]\nCollate=ON\n");
}

// --- Messages ---

TEST_F(SettingsTest, EveryErrorCodeHasItsMessage) {
  // Codes 0 and 13, the first past the table, print nothing but are still returned. Codes with
  // only a plain form ignore the detail, as 5 with "x" shows. The detail "100%s%n" must come out
  // unchanged, which holds because it is passed as an argument and not as the format.
  const struct {
    uint32_t code;
    const char* detail;
    const char* message;
  } cases[] = {
      {0, "x", ""},
      {1, nullptr, "Error: cannot open file !!\n"},
      {1, "/a/b", "Error: /a/b :cannot open file !!\n"},
      {2, nullptr, "Error: invalid option !!\n"},
      {2, "-copy 5", "Error: -copy 5 :invalid option !!\n"},
      {3, "x", "Error: exception handling !!\n"},
      {4, nullptr, "Error: section not found !!\n"},
      {5, nullptr, "Error: invalid printer name at rc-file !!\n"},
      {5, "x", "Error: invalid printer name at rc-file !!\n"},
      {6, "p", "Error: p :invalid format found in paperinf !!\n"},
      {7, "p", "Error: p: paper info not found in paperinf !!\n"},
      {8, "m", "Error: m: this model is not supported !!\n"},
      {9, nullptr, "Error: memory allocation failed !!\n"},
      {10, "x", "Error: error occurred at print phase !!\n"},
      {11, nullptr, "Error: prohibited item is selected !!\n"},
      {11, "-collate ON", "Error: -collate ON :prohibited item is selected !!\n"},
      {12, nullptr, "Error: out of setting range !!\n"},
      {12, "-copy 5", "Error: -copy 5 :out of setting range !!\n"},
      {12, "100%s%n", "Error: 100%s%n :out of setting range !!\n"},
      {13, "x", ""},
  };
  for (const auto& c : cases) {
    uint32_t returned = 0;
    EXPECT_EQ(StderrOf([&] { returned = ReportError(c.code, c.detail); }), c.message) << c.code;
    EXPECT_EQ(returned, c.code);
  }
}

TEST_F(SettingsTest, BriefUsageIsHeadingAndSyntax) {
  EXPECT_EQ(StreamOf([](FILE* s) { PrintUsage("kxprintset_lt7100", s, nullptr, 1); }),
            "Usage:\nkxprintset_lt7100 -P [printer name] <[option command] [setting]>...\n\n");
  EXPECT_EQ(StreamOf([](FILE* s) { PrintUsage("./p", s, "office", 1); }),
            "Usage on office:\n./p -P office <[option command] [setting]>...\n\n");
}

TEST_F(SettingsTest, FullUsageListsCustomLabelsAsMediaItems) {
  gCustomLabels.Add("Shelf", "KxL_kxS12mm__050A0327E240");
  gCustomLabels.Add("A very long name", "KxL_kxS12mm__100A0327E240");
  const std::string listing =
      StreamOf([](FILE* s) { PrintUsage("kxprintset_lt7100", s, "office", 0); });
  const std::string head =
      "Usage on office:\n"
      "kxprintset_lt7100 -P office <[option command] [setting]>...\n\n"
      " -collate : Collate\n";
  EXPECT_EQ(listing.substr(0, head.size()), head);
  EXPECT_NE(listing.find(" -copy  : Copies\n   numerical value\n -chain : Chain\n"),
            std::string::npos);
  // Nine is a minimum width: "Shelf" is padded with four blanks, while the 16-character name is
  // printed whole and pushes its colon to the right.
  const std::string tail =
      "   kxSAV2067 : AV2067\n"
      "   Shelf     : Shelf\n"
      "   A very long name : A very long name\n"
      " -rcfile \n"
      "   The rc file full path\n";
  // Guards the subtraction below: with a shorter listing the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(listing.size(), tail.size());
  EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);
}

TEST_F(SettingsTest, ManyCustomLabelsAreListedAsPrintfWouldList) {
  // Names of every length, enough lines for several blocks of output.
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    // The number in front keeps the names distinct. The longest have 32 characters, such as 1014
    // followed by 28 n's, since 1014 % 29 is 28.
    const std::string name = std::to_string(i) + std::string(static_cast<size_t>(i % 29), 'n');
    char specId[32];
    std::snprintf(specId, sizeof specId, "KxL_kxS12mm__%02X0A032%05X",
                  static_cast<unsigned>(name.size()), static_cast<unsigned>(i));
    // Add returns the new number of labels, so a label that was refused or merged with another
    // would show at once.
    ASSERT_EQ(gCustomLabels.Add(name.c_str(), specId), i + 1);
    char line[128];
    std::snprintf(line, sizeof line, "   %-9s : %s\n", name.c_str(), name.c_str());
    expected += line;
  }
  const std::string listing =
      StreamOf([](FILE* s) { PrintUsage("kxprintset_lt7100", s, "office", 0); });
  const size_t start = listing.find("   kxSAV2067 : AV2067\n");
  const size_t end = listing.find(" -rcfile \n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The labels' block runs from just after the last standard Media item to the -rcfile line.
  // Comparing all of it catches a lost, doubled or reordered line.
  const size_t first = start + std::strlen("   kxSAV2067 : AV2067\n");
  EXPECT_EQ(listing.substr(first, end - first), expected);
}

}  // namespace
