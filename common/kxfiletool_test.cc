// Unit tests of the settings library. Files live in a private temporary
// folder; nothing here sets a numeric option, since that writes the debug
// log at its fixed path (the black-box tests cover it).
#include "common/kxfiletool.h"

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
#include "tests/func_labels.h"

namespace {

namespace fs = std::filesystem;

// Drives the settings library through its public calls and checks return codes, the option table,
// the custom labels, saved files and standard error. The library keeps its state in process-wide
// globals, so the fixture resets them around each test, and a test that runs several file cases in
// a loop resets them again where one case would colour the next. File tests go one way: text is
// written to a fresh folder, loaded, and then compared in gRcInfo and gCustomLabels, or saved and
// read back. The constants here are positions in gRcInfo.pParamTable and double as the position
// argument of the library's calls.
constexpr int kCopies = 1;
constexpr int kHalftone = 5;
constexpr int kHalfCut = 6;
constexpr int kCollate = 0;
constexpr int kMedia = kMediaPosition;

// Gives each test a folder of its own and freshly reset globals, so tests pass in whatever order
// they run. The static helpers reach straight into gRcInfo, which lets a test set up or inspect
// table fields that no library call offers.
class KxFileToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal. dir_ takes the name only after the call has succeeded.
    char pattern[] = "/tmp/kxfiletool_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    // Resetting here as well as in SetUp keeps labels and selections of this test from leaking
    // into code that runs after it without this fixture.
    ResetSettings();
  }

  // Creates or overwrites a file in the test's folder and returns its full path. The name may
  // contain a subfolder, as long as that folder exists.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before a test opens it. Writing a std::string goes by its size, so zero
    // bytes inside the text reach the file too.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Returns a reference into the live table, so a test can write through it. There is no bounds
  // check: the position must be inside the table, unlike GetParamType, which takes any number.
  static RcParam& Param(int position) { return gRcInfo.pParamTable[position]; }
  // Copies the enable flags out of the table, one per item, so that they can be compared as a
  // whole with an expected list. For Collate, {0, 1} means that OFF is disabled and ON enabled.
  static std::vector<int> Flags(int position) {
    const RcParam& param = Param(position);
    return std::vector<int>(param.anItemEnable, param.anItemEnable + param.nItemCount);
  }

  std::string dir_;
};

// Runs `body` and returns what it printed on standard error.
template <typename Body>
std::string StderrOf(Body body) {
  // gtest holds one capture of standard error at a time, so calls of this helper must not be
  // nested. What the body prints is taken out of the log and must be checked by the caller.
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

// The line that follows a file's error message: the program, the file and
// the system's text for `error`.
std::string FileLine(const std::string& path, int error) {
  // Builds the text from strerror, so the expectation follows the C library's wording for the
  // error number and does not spell it out.
  return std::string(ProgramName()) + ": " + path + ": " + std::strerror(error) + "\n";
}

// Runs `body` with a memory stream and returns what it wrote there.
template <typename Body>
std::string StreamOf(Body body) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  body(stream);
  // A memory stream sets its buffer and size when it is flushed or closed, so the close must come
  // before both are read. The buffer is then the caller's to free.
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// --- Option table ---

TEST_F(KxFileToolTest, KindFollowsPosition) {
  // Indexed by position: 1 marks a numerical option and 0 a selection. The numerical ones are 1,
  // 3, 4, 10 and 13, which the saved rc file below shows as Copies, Brightness, Contrast, CutLabel
  // and Margin. Reordering the option table breaks this list and the position constants together.
  const int kinds[kParamCount] = {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
  for (int position = 0; position < kParamCount; ++position) {
    EXPECT_EQ(GetParamType(position, &gRcInfo), kinds[position]) << position;
  }
  for (int position : {-1, 15, 100}) {
    EXPECT_EQ(GetParamType(position, &gRcInfo), kParamNone) << position;
  }
  // The copy differs from the real record in its count alone, so position 3, numerical in the full
  // table, must now be out of range. This shows that the limit is the record's nParamCount and not
  // the constant kParamCount.
  RcInfo shortTable = gRcInfo;
  shortTable.nParamCount = 3;
  EXPECT_EQ(GetParamType(3, &shortTable), kParamNone);
}

TEST_F(KxFileToolTest, KindWithoutRecordIsAProgrammingError) {
  // The threadsafe style starts the test program anew for the death test instead of going on from
  // a bare fork. gtest restores its flags after each test, so the setting ends here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(GetParamType(0, nullptr), "pRcInfo.*\\.\\./\\.\\./common/kxfiletool.*line [0-9]+");
}

TEST_F(KxFileToolTest, CommandsFindTheirOptions) {
  // Commands match whole, with their dash and in their exact case. The table's command for
  // position 11 is "-mirro", so the longer "-mirror" finds nothing; a prefix comparison would
  // wrongly accept it.
  const struct {
    const char* command;
    int position;
  } cases[] = {
      {"-collate", 0}, {"-copy", 1},   {"-mirro", 11},  {"-media", 14}, {"-margin", 13},
      {"-mirror", -1}, {"Copies", -1}, {"-rcfile", -1}, {"-COPY", -1},  {"", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindParamByCommand(c.command), c.position) << c.command;
  }
}

// Follows one selection through the possible results: 0 for selected, -1 for no such item and -2
// for an item that is not enabled. The last argument turns the enable check on. The two failures
// differ in effect: -1 leaves nIndex alone, while -2 sets it to -1. ApplyRcLine relies on the -1
// to recognise a Media value that may be a custom label.
TEST_F(KxFileToolTest, SelectingComparesExactlyAndHonoursEnableFlags) {
  // Without the check any item goes.
  EXPECT_EQ(SelectParamItem(kHalftone, "Dither", &gRcInfo, 0), 0);
  EXPECT_EQ(Param(kHalftone).nIndex, 2);
  // Values are compared exactly; a miss keeps the selection.
  EXPECT_EQ(SelectParamItem(kHalftone, "dither", &gRcInfo, 1), -1);
  EXPECT_EQ(Param(kHalftone).nIndex, 2);
  // An item that is not enabled loses the former selection.
  EXPECT_EQ(SelectParamItem(kHalfCut, "ON", &gRcInfo, 1), -2);
  EXPECT_EQ(Param(kHalfCut).nIndex, -1);
  // Enables item 0 by hand, as a func file's list would. The same checked call that would have
  // given -2 a moment ago can now select OFF.
  Param(kHalfCut).anItemEnable[0] = 1;
  EXPECT_EQ(SelectParamItem(kHalfCut, "OFF", &gRcInfo, 1), 0);
  EXPECT_EQ(Param(kHalfCut).nIndex, 0);
  // A numeric option has no items.
  EXPECT_EQ(SelectParamItem(kCopies, "1", &gRcInfo, 0), -1);
}

// --- Line helpers ---

TEST_F(KxFileToolTest, ReadLineCutsNewlineAndSplitsLongLines) {
  // A buffer of 1024 bytes holds 1023 characters and the closing zero, so 2000 characters come
  // back as pieces of 1023 and 977. The empty line is a piece of its own, and the last line counts
  // although no newline ends it.
  const std::string longLine(2000, 'x');
  const std::string path = Write("lines", "first\n\n" + longLine + "\nlast");
  FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> lines;
  LineReader reader(file);
  char buffer[kLineBufferSize];
  while (ReadLine(buffer, sizeof buffer, &reader) != nullptr) {
    lines.push_back(buffer);
  }
  // The test closes the file itself, after the reader's last use: the reader works on the stream
  // but does not own it.
  std::fclose(file);
  const std::vector<std::string> expected = {"first", "", std::string(1023, 'x'),
                                             std::string(977, 'x'), "last"};
  EXPECT_EQ(lines, expected);
}

// The pieces fgets gives with a buffer of kLineBufferSize bytes, each cut
// at its first newline.
std::vector<std::string> PiecesByFgets(const std::string& path) {
  std::vector<std::string> pieces;
  FILE* file = std::fopen(path.c_str(), "r");
  char buffer[kLineBufferSize];
  while (file != nullptr && std::fgets(buffer, sizeof buffer, file) != nullptr) {
    // strcspn stops at a zero byte as well as at a newline, so a piece with a zero byte inside
    // ends there, and so does the string made from the buffer. PiecesByReadLine builds its strings
    // the same way, which keeps the two lists comparable.
    buffer[std::strcspn(buffer, "\n")] = '\0';
    pieces.emplace_back(buffer);
  }
  if (file != nullptr) {
    std::fclose(file);
  }
  return pieces;
}

// The pieces ReadLine gives, or "read error".
std::vector<std::string> PiecesByReadLine(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    return {"cannot open"};
  }
  LineReader reader(file);
  std::vector<std::string> pieces;
  char buffer[kLineBufferSize];
  while (ReadLine(buffer, sizeof buffer, &reader) != nullptr) {
    pieces.emplace_back(buffer);
  }
  // ReadLine returns null at the end of the file and after a failed read alike, so the stream's
  // error flag has to tell them apart. The extra entry makes the comparison with fgets fail
  // instead of passing on a shortened list.
  if (std::ferror(file) != 0) {
    pieces.emplace_back("read error");
  }
  std::fclose(file);
  return pieces;
}

// Uses fgets as the model for ReadLine. The lengths matter most where a line just fills a piece:
// 1023 characters and a newline give a full piece and then an empty one, because the newline no
// longer fits in the first. At 1022 characters the newline still fits, and there is one piece.
TEST_F(KxFileToolTest, ReadLineGivesThePiecesFgetsGives) {
  // Lines of every length around the piece size, zero bytes and a last line
  // without a newline.
  std::string text;
  uint32_t random = 777;
  // A small generator with a fixed seed, so a failure can be repeated. The unsigned arithmetic
  // wraps by definition, and the shift drops the low bits, which vary least in such a generator.
  // The result lies between 0 and limit - 1, so the limit must not be 0; this is why the zero byte
  // below is put only into lines that have a length.
  const auto next = [&random](uint32_t limit) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % limit;
  };
  const size_t lengths[] = {0, 1, 1021, 1022, 1023, 1024, 1025, 2046, 2047, 3000};
  while (text.size() < 300 * 1024) {
    const size_t length = next(4) == 0 ? lengths[next(std::size(lengths))] : next(60);
    std::string line(length, static_cast<char>('a' + next(26)));
    if (length > 0 && next(10) == 0) {
      line[next(static_cast<uint32_t>(length))] = '\0';
    }
    text += line + "\n";
  }
  text += std::string(1500, 'z');
  const std::string path = Write("pieces", text);
  const std::vector<std::string> expected = PiecesByFgets(path);
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(PiecesByReadLine(path), expected);

  // A long line whose first bytes are the last of a block, a few more or
  // fewer than a piece.
  const size_t block = LineReader::kDefaultBlockSize;
  for (const size_t tail : {1, 2, 1021, 1022, 1023, 1024, 1025, 2047}) {
    // The lead is block - tail bytes long with its newline, so the line of q's starts exactly that
    // far before the end of the reader's block. With a tail of 1, one q is in the first block and
    // 2999 in what follows; with 1023, the first piece ends right at the block's end.
    const std::string lead = std::string(block - tail - 1, 'p') + "\n";
    Write("pieces", lead + std::string(3000, 'q') + "\nlast\n");
    EXPECT_EQ(PiecesByReadLine(path), PiecesByFgets(path)) << tail;
  }
}

TEST_F(KxFileToolTest, StripBlanksRemovesSpacesAndTabsAnywhere) {
  const struct {
    const char* line;
    const char* stripped;
  } cases[] = {
      {" Copies\t=  5 ", "Copies=5"},
      {"[ Selection Item ]", "[SelectionItem]"},
      {"\t \t", ""},
      {"a\nb\r", "a\nb\r"},
  };
  for (const auto& c : cases) {
    // StripBlanks works in place, so each case is copied to a buffer first. The last case shows
    // that newlines and carriage returns stay: only spaces and tabs count as blanks.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.line);
    EXPECT_STREQ(StripBlanks(buffer), c.stripped) << c.line;
  }
}

// The result separates two kinds of failure: -1 for a key that is not in the table, where the
// value is filled in all the same, and -2 for a line without "=". Keys match whole and by case, so
// "MediaSize" is not taken for Media, and whatever follows the first "=" belongs to the value,
// further equal signs included.
TEST_F(KxFileToolTest, KeyValueLinesSplitAtTheFirstEqualSign) {
  const struct {
    const char* line;
    int position;
    const char* value;  // null: not looked at
  } cases[] = {
      {"Copies=5", 1, "5"},           {"Copies=1=2", 1, "1=2"}, {"Media=", 14, ""},
      {"copies=5", -1, "5"},          {"Copies5", -2, nullptr}, {"=x", -1, "x"},
      {"MediaSize=29X1", -1, "29X1"}, {"Halftone==", 5, "="},
  };
  for (const auto& c : cases) {
    char value[kValueBufferSize] = "unchanged";
    EXPECT_EQ(ParseKeyValueLine(c.line, value), c.position) << c.line;
    if (c.value != nullptr) {
      EXPECT_STREQ(value, c.value) << c.line;
    }
  }
}

// --- Func file pieces ---

TEST_F(KxFileToolTest, EnableListsSetFlagsOfListedItems) {
  // A piece ends at a comma or, for the last one, at the closing brace. In "{OFF},ON}" the first
  // piece is therefore "OFF}", which matches no item, and the second is "ON". Unknown and empty
  // pieces are passed over without harm to their neighbours.
  const struct {
    int position;
    const char* value;
    std::vector<int> flags;
  } cases[] = {
      {kHalftone, "{ErrorDiffusion,Dither}", {1, 0, 1}},
      {kHalftone, "{ErrorDiffusion,Dither", {1, 0, 0}},  // last piece unclosed: dropped
      {kHalftone, "{Binary}", {0, 1, 0}},
      {kHalftone, "Binary", {0, 0, 0}},  // no "{"
      {kHalftone, "{binary,Bogus,}", {0, 0, 0}},
      {kCollate, "{ON}", {0, 1}},
      {kCollate, "{OFF},ON}", {0, 1}},  // "OFF}" is no item
      {kCollate, "{}", {0, 0}},
  };
  for (const auto& c : cases) {
    // Needed for each case because lists only ever set flags here: without it, the flags of the
    // earlier lists would still be on.
    ResetSettings();
    EntrySelectList(c.position, c.value);
    EXPECT_EQ(Flags(c.position), c.flags) << c.value;
  }
  // Lists add up; flags are never cleared.
  ResetSettings();
  EntrySelectList(kCollate, "{ON}");
  EntrySelectList(kCollate, "{OFF}");
  EXPECT_EQ(Flags(kCollate), (std::vector<int>{1, 1}));
}

TEST_F(KxFileToolTest, RangesNeedQuotesAndTakeEitherOrder) {
  // A bound that is no number counts as 0, so "~5" gives 0 to 5, and "-5~x" gives -5 to 0. "999~1"
  // is turned round. 70000 does not fit in 16 bits and leaves 70000 - 65536 = 4464.
  const struct {
    const char* value;
    int min;
    int max;
  } cases[] = {
      {"{\"1~999\"}", 1, 999}, {"{\"999~1\"}", 1, 999},    {"{\"~5\"}", 0, 5},
      {"{\"-5~x\"}", -5, 0},   {"{\"3~4\"", 3, 4},  // the "}" is not looked at
      {"{1~999}", 7, 9},       {"\"1~999\"", 7, 9},        {"{\"1~999}", 7, 9},
      {"{\"1999\"}", 7, 9},    {"{\"1~70000\"}", 1, 4464},  // kept in 16 bits
  };
  for (const auto& c : cases) {
    Param(kCopies).nMin = 7;  // a malformed range keeps the earlier one
    Param(kCopies).nMax = 9;
    EntrySelectRange(kCopies, c.value);
    EXPECT_EQ(Param(kCopies).nMin, c.min) << c.value;
    EXPECT_EQ(Param(kCopies).nMax, c.max) << c.value;
  }
}

// The two hex digits after the tape part of the spec id give the name's length: "05" takes five
// characters, so "Shelves" becomes "Shelv", and "0a" takes ten. A line shorter than its stated
// length gives what it has. "20" is 32, the longest name allowed, and "21" gives no label at all.
// The label may start anywhere in the line, even after a "#", and blanks and slashes in the name
// are kept.
TEST_F(KxFileToolTest, CustomLabelLinesGoByTheNameLength) {
  const std::string name32(32, 'n');
  const struct {
    std::string line;
    const char* name;  // null: the line gives no label
    const char* specId;
  } cases[] = {
      {"KxL_kxS12mm__050A0327E240/Shelf", "Shelf", "KxL_kxS12mm__050A0327E240"},
      {"KxL_kxS12mm__050A0327E240/Shelves", "Shelv", "KxL_kxS12mm__050A0327E240"},
      {"KxL_kxS12mm__090A0327E240/Shelf", "Shelf", "KxL_kxS12mm__090A0327E240"},  // cut short
      {"KxL_kxHS12mm_0B0A0327E240/ New Label ", " New Label ", "KxL_kxHS12mm_0B0A0327E240"},
      {"KxL_kxS12mm__070A0327E240/a/b:c d", "a/b:c d", "KxL_kxS12mm__070A0327E240"},
      {"  lead KxL_kxS12mm__0a0A0327E240/abcdefghijk", "abcdefghij", "KxL_kxS12mm__0a0A0327E240"},
      {"# KxL_kxS12mm__030A0327E240/Box", "Box", "KxL_kxS12mm__030A0327E240"},
      {"KxL_kxS12mm__200A0327E240/" + name32, name32.c_str(), "KxL_kxS12mm__200A0327E240"},
      {"KxL_kxS12mm__000A0327E240/", "", "KxL_kxS12mm__000A0327E240"},
      {"KxL_kxS12mm__210A0327E240/" + name32 + "x", nullptr, nullptr},  // too long
      {"KxL_kxS12mm__0G0A0327E240/Shelf", nullptr, nullptr},            // no hex length
      {"KxL_kxS12mm__050A0327E240:Shelf", nullptr, nullptr},            // no "/"
      {"KxL_kxS12mm__050A0327E240", nullptr, nullptr},
      {"KxL_kxS12mm__05", nullptr, nullptr},
      {"kxl_kxS12mm__050A0327E240/Shelf", nullptr, nullptr},
      {std::string("KxL_kxS12mm__050A03\0", 20) + "27E240/Shelf", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    ResetSettings();
    // The line goes through LoadFuncFile and not through a parsing call, so the rules are checked
    // together with the reading of lines. The case with a zero byte depends on this: it must
    // survive the way through the file.
    const std::string path = Write("func", "[CustomTape]\n" + c.line + "\n");
    ASSERT_EQ(LoadFuncFile(path.c_str()), 0) << c.line;
    if (c.name == nullptr) {
      EXPECT_EQ(gCustomLabels.size(), 0) << c.line;
      continue;
    }
    ASSERT_EQ(gCustomLabels.size(), 1) << c.line;
    EXPECT_STREQ(gCustomLabels[0].szLabelName, c.name) << c.line;
    EXPECT_STREQ(gCustomLabels[0].szSpecId, c.specId) << c.line;
  }
}

// The result is the list's size after the call, so a refused duplicate returns the unchanged
// count, and -1 is kept for texts over 32 bytes. The steps also show that a refusal leaves no
// trace: "Shelf" with "id-2" is refused for its name, yet "id-2" is still free when "Box" brings
// it later.
TEST_F(KxFileToolTest, AddingLabelsKeepsTheFirstOfEachNameAndSpecId) {
  CustomLabelList list{};
  const std::string long33(33, 'x');
  const struct {
    std::string name;
    std::string specId;
    int result;
  } steps[] = {
      {"Shelf", "id-1", 1}, {"Shelf", "id-2", 1},  // name listed
      {"Box", "id-1", 1},                          // spec id listed
      {"Box", "id-2", 2},   {long33, "id-3", -1},
      {"Long", long33, -1}, {std::string(32, 'y'), std::string(32, 'z'), 3},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(AddCustomLabel(&list, step.name.c_str(), step.specId.c_str()), step.result)
        << step.name << " " << step.specId;
  }
  ASSERT_EQ(list.size(), 3);
  EXPECT_STREQ(list[0].szLabelName, "Shelf");
  EXPECT_STREQ(list[0].szSpecId, "id-1");
  EXPECT_STREQ(list[1].szLabelName, "Box");
  EXPECT_STREQ(list[1].szSpecId, "id-2");
  EXPECT_EQ(FindCustomLabelByName(&list, "Box"), 1);
  EXPECT_EQ(FindCustomLabelBySpecId(&list, "id-2"), 1);
  EXPECT_EQ(FindCustomLabelByName(&list, "box"), -1);
  // Clear empties the index along with the records, so a lookup afterwards must miss instead of
  // pointing at a record that is gone. The list can then be filled again from position 0.
  list.Clear();
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(FindCustomLabelByName(&list, "Box"), -1);
  // A name may be a spec id too: the two are looked up apart.
  EXPECT_EQ(AddCustomLabel(&list, "KxL1", "KxL2"), 1);
  EXPECT_EQ(AddCustomLabel(&list, "KxL2", "KxL1"), 2);
  EXPECT_EQ(FindCustomLabelBySpecId(&list, "KxL1"), 1);
}

// Each label is indexed as it is added, so this walks through every growth of the index. It keeps
// the smallest power of two that is at least three times the label count: 4 slots for the first
// label and 524288 for 100000. Positions must survive each rebuild, and the hash key is drawn per
// list, so nothing here may depend on slot order.
TEST_F(KxFileToolTest, ManyLabelsStayInOrderAndFindable) {
  // Enough records to grow the array and the indexes many times over.
  constexpr int kLabels = 100000;
  CustomLabelList list{};
  for (int i = 0; i < kLabels; ++i) {
    const std::string name = "Label " + std::to_string(i);
    const std::string specId = "KxL" + std::to_string(i);
    ASSERT_EQ(AddCustomLabel(&list, name.c_str(), specId.c_str()), i + 1);
    // Every tenth label repeats an earlier name, then an earlier spec id.
    if (i % 10 == 0) {
      ASSERT_EQ(AddCustomLabel(&list, name.c_str(), "fresh"), i + 1);
      // The name "fresh" is new in both calls, or its spec id is, while the other half repeats an
      // earlier label: for i = 10, first "Label 10", then "KxL5". Both must return 11, and the
      // lookup at the end shows that no refused name was left in the index.
      ASSERT_EQ(AddCustomLabel(&list, "fresh", ("KxL" + std::to_string(i / 2)).c_str()), i + 1);
    }
  }
  for (int i = 0; i < kLabels; i += 997) {
    const std::string name = "Label " + std::to_string(i);
    EXPECT_STREQ(list[i].szLabelName, name.c_str());
    EXPECT_EQ(FindCustomLabelByName(&list, name.c_str()), i);
    EXPECT_EQ(FindCustomLabelBySpecId(&list, ("KxL" + std::to_string(i)).c_str()), i);
  }
  EXPECT_EQ(FindCustomLabelByName(&list, "fresh"), -1);
}

// --- Func file ---

TEST_F(KxFileToolTest, FuncFileSetsFlagsRangesAndLabels) {
  // Options and labels follow different rules on sections. The Collate line before the first
  // header does nothing, but the label line beside it counts: "Shelf" comes out at position 0,
  // ahead of "Box  Small", and its spec id is the one that later refuses "Trays". Blanks are
  // removed from headers and options, so "[ Selection Item ]" opens its section, but the two
  // spaces inside the label's name stay.
  const std::string path = Write("func",
                                 "# options of the model\n"
                                 "Collate={OFF}\n"  // before any header: passed over
                                 "KxL_kxS12mm__050A0327E240/Shelf\n"
                                 "[ Selection Item ]\n"
                                 "Collate = { ON }\n"
                                 "Copies = {\"1 ~ 999\"}\n"
                                 "Unknown={ON}\n"
                                 "Chain\n"
                                 "[CustomTape]\n"
                                 "Chain={ON}\n"  // section closed
                                 "KxL_kxHS9mm__0A090327E241/Box  Small\n"
                                 "KxL_kxS12mm__050A0327E242/Shelf\n"  // name repeated
                                 "KxL_kxS12mm__050A0327E240/Trays\n"  // spec id repeated
                                 "[selectionitem]\n"
                                 "Mirror={ON}\n"  // lower-case header opens nothing
                                 "[SelectionItem]\n"
                                 "Halftone={ErrorDiffusion,Dither}\n"
                                 "Copies={\"5~10\"}\n"
                                 "Media={kxS12mm,kxHS18mm}\n");
  ASSERT_EQ(LoadFuncFile(path.c_str()), 0);
  EXPECT_EQ(Flags(kCollate), (std::vector<int>{0, 1}));
  EXPECT_EQ(Flags(2), (std::vector<int>{0, 0}));   // Chain
  EXPECT_EQ(Flags(11), (std::vector<int>{0, 0}));  // Mirror
  EXPECT_EQ(Flags(kHalftone), (std::vector<int>{1, 0, 1}));
  std::vector<int> media(16, 0);
  media[3] = media[10] = 1;
  EXPECT_EQ(Flags(kMedia), media);
  EXPECT_EQ(Param(kCopies).nMin, 5);  // the later range replaces the earlier
  EXPECT_EQ(Param(kCopies).nMax, 10);
  ASSERT_EQ(gCustomLabels.size(), 2);
  EXPECT_STREQ(gCustomLabels[0].szLabelName, "Shelf");
  EXPECT_STREQ(gCustomLabels[1].szLabelName, "Box  Small");
  EXPECT_STREQ(gCustomLabels[1].szSpecId, "KxL_kxHS9mm__0A090327E241");
}

TEST_F(KxFileToolTest, MissingFuncFileIsReported) {
  const std::string path = dir_ + "/missing";
  int result = 0;
  EXPECT_EQ(StderrOf([&] { result = LoadFuncFile(path.c_str()); }),
            "Error: " + path + " :cannot open file !!\n" + FileLine(path, ENOENT));
  EXPECT_EQ(result, 1);
}

// Compares the loaded list with one that a test helper works out from the same text. Names and
// spec ids come from small ranges, so many labels repeat an earlier one and must be dropped
// without disturbing the order of the rest.
TEST_F(KxFileToolTest, LargeFuncFileGivesTheLabelsOfItsLinePieces) {
  // Several hundred KiB of lines of every kind: long lines are read in
  // 1023-byte pieces, and a label may stand near or across a piece's end.
  std::string text = "[SelectionItem]\nCopies={\"1~999\"}\n[CustomTape]\n";
  uint32_t random = 12345;
  const auto next = [&random](uint32_t limit) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % limit;
  };
  for (int i = 0; text.size() < 600 * 1024; ++i) {
    char specId[32];
    const std::string name = "Label " + std::to_string(next(3000)) + std::string(next(12), 'x');
    // Writes a spec id of 25 characters whose length field is 0 to 2 more than the real name. At
    // the end of a line the surplus finds nothing; in the long lines it takes in some of the b's
    // that follow. Names have at most 21 characters here, so the stated length stays below 32.
    std::snprintf(specId, sizeof specId, "KxL_kxS12mm__%02X0A032%05X",
                  static_cast<unsigned>(name.size() + next(3)), static_cast<unsigned>(next(4000)));
    const std::string line = std::string(specId) + "/" + name;
    switch (next(8)) {
      case 0:  // a long line, its label near or across the end of a piece
        // The label starts after 900 to 1099 characters, on both sides of the 1023-byte piece.
        // Starting at 1010, for instance, it is cut after 13 characters, and neither piece holds
        // it whole.
        text += std::string(900 + next(200), 'a') + line + std::string(next(2500), 'b') + "\n";
        break;
      case 1:
        text += "  lead " + line + "\n";
        break;
      case 2:
        // The zero byte is built with a count because a literal "\0" would be taken as an empty C
        // string and add nothing.
        text += std::string("# ") + (next(2) == 0 ? std::string(1, '\0') : "") + line + "\n";
        break;
      default:
        text += line + "\n";
        break;
    }
  }
  text += "KxL_kxS12mm__030A0327E240/End";  // no newline at the end
  const std::string path = Write("func", text);

  ASSERT_EQ(LoadFuncFile(path.c_str()), 0);
  const std::vector<kxtest::ExpectedLabel> expected = kxtest::ExpectedLabels(text);
  ASSERT_GT(expected.size(), 1000u);
  ASSERT_EQ(gCustomLabels.size(), static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < gCustomLabels.size(); ++i) {
    const auto& [name, specId] = expected[static_cast<size_t>(i)];
    ASSERT_EQ(gCustomLabels[i].szLabelName, name) << i;
    ASSERT_EQ(gCustomLabels[i].szSpecId, specId) << i;
    // Each label must be found at its own position by name and by spec id. This fails if closing
    // up the list over dropped duplicates leaves the index and the records out of step.
    ASSERT_EQ(FindCustomLabelByName(&gCustomLabels, name.c_str()), i);
    ASSERT_EQ(FindCustomLabelBySpecId(&gCustomLabels, specId.c_str()), i);
  }
  EXPECT_EQ(Param(kCopies).nMax, 999);
}

// Loads a func file in a process that may take only `nExtra` more bytes of
// address space than it has; 100 and up when the limit cannot be set.
int LoadFuncFileWithMoreMemory(const std::string& path, rlim_t nExtra) {
  long nPages = 0;
  FILE* pStatm = std::fopen("/proc/self/statm", "r");
  if (pStatm == nullptr || std::fscanf(pStatm, "%ld", &nPages) != 1) {
    return 100;
  }
  std::fclose(pStatm);
  // The first number in statm is the process's present size in pages, so the limit is that size in
  // bytes plus the extra. A fixed limit would depend on how much the test program and its
  // libraries already map.
  const rlim_t nLimit = static_cast<rlim_t>(nPages) * static_cast<rlim_t>(getpagesize()) + nExtra;
  const rlimit limit{nLimit, nLimit};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    return 101;
  }
  return LoadFuncFile(path.c_str());
}

TEST_F(KxFileToolTest, FuncFileTooLargeForMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  std::string text = "[CustomTape]\n";
  for (int i = 0; i < 300000; ++i) {
    char line[64];
    // Gives 300000 distinct labels, so none is dropped as a duplicate and the list has to hold
    // them all. "0C" is 12, the length of "Label " with six digits.
    std::snprintf(line, sizeof line, "KxL_kxS12mm__0C0A032%05X/Label %06d\n", i, i);
    text += line;
  }
  const std::string path = Write("func", text);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The labels need some 20 MB; the process gets 8 MB more than it has.
  EXPECT_EXIT(std::_Exit(LoadFuncFileWithMoreMemory(path, 8 << 20)), testing::ExitedWithCode(9),
              "^Error: memory allocation failed !!\n$");
}

// --- Rc file ---

TEST_F(KxFileToolTest, RcSectionHeaderRules) {
  // Blanks are stripped before the header is read, so "[ off ice ]junk" gives "office", and "[ ]"
  // is as empty as "[]". A name of 31 characters fills the record's field with its closing zero,
  // and 32 are refused. A file without a line that counts is no error and keeps the name already
  // set, while a setting before the header or a second header, even the same one, gives 5.
  const struct {
    std::string content;
    int result;
    const char* name;  // szPrinterName afterwards, when 0
  } cases[] = {
      {"[office]\n", 0, "office"},
      {"# comment\n\n  [ off ice ]junk\n# comment\n\n", 0, "office"},
      {"[office\n", 0, "office"},
      {"[" + std::string(31, 'p') + "]\n", 0, nullptr},
      {"", 0, "lt7100"},
      {"# only a comment\n", 0, "lt7100"},
      {"[" + std::string(32, 'p') + "]\n", 5, nullptr},
      {"[]\n", 5, nullptr},
      {"[ ]\n", 5, nullptr},
      {"[of/fice]\n", 5, nullptr},
      {"[../x]\n", 5, nullptr},
      {"Collate=ON\n[office]\n", 5, nullptr},
      {"[office]\nCollate=ON\n[office]\n", 5, nullptr},
  };
  for (const auto& c : cases) {
    ResetSettings();
    // A known name is set beforehand so that the cases without a header can show that it was left
    // alone.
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
    if (c.result == 0 && c.name != nullptr) {
      EXPECT_STREQ(gRcInfo.szPrinterName, c.name) << c.content;
    }
  }
}

// The func file's enable flags are all off after the reset, and yet the settings are taken,
// because the rc reader selects without the check. Later lines win over earlier ones, as HalfCut
// goes to 0 and then to 1, but a value that is no item leaves the earlier choice in place.
TEST_F(KxFileToolTest, RcSettingsAreReadWithoutChecks) {
  const std::string path = Write("rc",
                                 "[office]\n"
                                 " Halftone = Dither \n"
                                 "Halftone=Bogus\n"  // no item: Dither stays
                                 "HalfCut=OFF\n"
                                 "HalfCut=ON\n"
                                 "Collate=ON\n"
                                 "MediaSize=29X1\n"
                                 "Mirror\n"
                                 "Media=kxS24mm\n");
  ASSERT_EQ(LoadRcFile(path.c_str(), &gRcInfo), 0);
  EXPECT_EQ(Param(kHalftone).nIndex, 2);
  EXPECT_EQ(Param(kHalfCut).nIndex, 1);
  EXPECT_EQ(Param(kCollate).nIndex, 1);
  EXPECT_EQ(Param(11).nIndex, 0);  // Mirror as it was
  EXPECT_EQ(Param(kMedia).nIndex, 5);
}

// Covers the two steps that settle Media. LoadRcFile sets nIndex to -1 and keeps the text when the
// value is no standard item; ResolveCustomMedia then looks the text up as a spec id. A hit sets
// nCustomMediaIndex and leaves nIndex at -1, as in the first case with label 1. A miss sets nIndex
// to 10, the position of kxHS18mm. A standard item is left as it is.
TEST_F(KxFileToolTest, MediaTextResolvesToCustomLabelOrFallback) {
  AddCustomLabel(&gCustomLabels, "Shelf", "KxL_kxS12mm__050A0327E240");
  AddCustomLabel(&gCustomLabels, "Box", "KxL_kxS12mm__030A0327E241");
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
    // ResolveCustomMedia writes this index only on a hit and does not clear it. Without the reset,
    // the 1 from the first case would still be there in the cases that expect -1.
    nCustomMediaIndex = -1;
    ResolveCustomMedia();
    EXPECT_EQ(Param(kMedia).nIndex, c.index) << c.mediaLine;
    EXPECT_EQ(nCustomMediaIndex, c.custom) << c.mediaLine;
  }
}

TEST_F(KxFileToolTest, MissingRcFileIsReported) {
  const std::string path = dir_ + "/missing";
  int result = 0;
  EXPECT_EQ(StderrOf([&] { result = LoadRcFile(path.c_str(), &gRcInfo); }),
            "Error: " + path + " :cannot open file !!\n" + FileLine(path, ENOENT));
  EXPECT_EQ(result, 1);
}

// The file is written from the table and not edited, so the comment and the unknown MediaSize line
// are gone afterwards, and options the old file never named appear with their current values.
TEST_F(KxFileToolTest, SavedRcFileHoldsHeaderAndFifteenOptions) {
  const std::string path = Write("rc", "[office]\n# dropped\nMediaSize=29X1\n");
  ASSERT_EQ(LoadRcFile(path.c_str(), &gRcInfo), 0);
  // Under this umask a newly made file would normally end up readable by its owner alone. The 0644
  // checked below can therefore come only from carrying over the old file's mode.
  const mode_t oldUmask = umask(077);
  const int result = SaveRcFile(path.c_str());
  // Put back before the first assertion on the result, since a failed ASSERT leaves the test at
  // once and would keep the strict umask for the tests after it.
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
  // The rc file must be the only entry in the folder: the copy it was written to has been renamed
  // over it and not left behind.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_), fs::directory_iterator()),
            std::vector<fs::path>{path});
}

TEST_F(KxFileToolTest, SavedMediaIsTheCustomLabelsSpecId) {
  AddCustomLabel(&gCustomLabels, "Shelf", "KxL_kxS12mm__050A0327E240");
  std::snprintf(gRcInfo.szPrinterName, sizeof gRcInfo.szPrinterName, "lt7100");
  // Set directly, as ResolveCustomMedia would on a hit. A valid index here takes precedence over
  // the table's nIndex when Media is written, so the standard item still selected there must not
  // appear.
  nCustomMediaIndex = 0;
  const std::string path = Write("rc", "");
  ASSERT_EQ(SaveRcFile(path.c_str()), 0);
  const std::string saved = Read(path);
  EXPECT_EQ(saved.substr(0, 9), "[lt7100]\n");
  EXPECT_NE(saved.find("\nMargin=0\nMedia=KxL_kxS12mm__050A0327E240\n"), std::string::npos);
}

TEST_F(KxFileToolTest, FailedSaveKeepsTheOldFileAndIsReported) {
  const std::string path = Write("rc", "[office]\nCollate=ON\n");
  // A folder where the copy should go cannot be replaced by the copy.
  fs::create_directory(path + ".$$$");
  // With a file inside, the folder cannot be removed as an empty one either, so the place of the
  // copy stays blocked.
  Write("rc.$$$/keep", "x");
  int result = 0;
  EXPECT_EQ(StderrOf([&] { result = SaveRcFile(path.c_str()); }),
            "Error: " + path + " :cannot open file !!\n" + FileLine(path, EISDIR));
  EXPECT_EQ(result, 1);
  // The failure comes before the rename, so the old content must be there to the last byte.
  EXPECT_EQ(Read(path), "[office]\nCollate=ON\n");
}

// --- Messages ---

TEST_F(KxFileToolTest, EveryErrorCodeHasItsMessage) {
  // Codes 0 and 13 have no message. Codes 3, 5 and 10 ignore the detail, and the others put it in
  // front with their own spacing around the colon. The "100%s%n" case makes sure that the detail
  // is printed as data and never used as a format.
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
    // The code comes back unchanged, even without a message, so a caller can report and return in
    // one statement.
    EXPECT_EQ(returned, c.code);
  }
}

// The last argument of 1 stops the listing after the syntax line. Without a printer name the
// heading leaves it out and the syntax shows a placeholder.
TEST_F(KxFileToolTest, BriefUsageIsHeadingAndSyntax) {
  EXPECT_EQ(StreamOf([](FILE* s) { PrintUsage("kxprintset_lt7100", s, nullptr, 1); }),
            "Usage:\nkxprintset_lt7100 -P [printer name] <[option command] [setting]>...\n\n");
  EXPECT_EQ(StreamOf([](FILE* s) { PrintUsage("./p", s, "office", 1); }),
            "Usage on office:\n./p -P office <[option command] [setting]>...\n\n");
}

// Custom labels follow the standard Media items and show their name on both sides of the colon,
// not their spec id. The left column is padded to nine characters and never cut: "Shelf" gets four
// blanks, and the sixteen characters of "A very long name" just push the colon along.
TEST_F(KxFileToolTest, FullUsageListsCustomLabelsAsMediaItems) {
  AddCustomLabel(&gCustomLabels, "Shelf", "KxL_kxS12mm__050A0327E240");
  AddCustomLabel(&gCustomLabels, "A very long name", "KxL_kxS12mm__100A0327E240");
  const std::string listing =
      StreamOf([](FILE* s) { PrintUsage("kxprintset_lt7100", s, "office", 0); });
  const std::string head =
      "Usage on office:\n"
      "kxprintset_lt7100 -P office <[option command] [setting]>...\n\n"
      " -collate : Collate\n";
  EXPECT_EQ(listing.substr(0, head.size()), head);
  EXPECT_NE(listing.find(" -copy  : Copies\n   numerical value\n -chain : Chain\n"),
            std::string::npos);
  const std::string tail =
      "   kxSAV2067 : AV2067\n"
      "   Shelf     : Shelf\n"
      "   A very long name : A very long name\n"
      " -rcfile \n"
      "   The rc file full path\n";
  // Guards the subtraction below: the sizes are unsigned, and a listing shorter than the tail
  // would give a huge start position.
  ASSERT_GE(listing.size(), tail.size());
  EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);
}

TEST_F(KxFileToolTest, ManyCustomLabelsAreListedAsPrintfWouldList) {
  // Names of every length, enough lines for several blocks of output.
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    // The number in front keeps the names distinct, and 0 to 28 n's vary their length. The longest
    // is four digits with 28 n's, as for 1014, which is exactly the 32 characters a name may have.
    const std::string name = std::to_string(i) + std::string(static_cast<size_t>(i % 29), 'n');
    char specId[32];
    std::snprintf(specId, sizeof specId, "KxL_kxS12mm__%02X0A032%05X",
                  static_cast<unsigned>(name.size()), static_cast<unsigned>(i));
    ASSERT_EQ(AddCustomLabel(&gCustomLabels, name.c_str(), specId), i + 1);
    char line[128];
    // printf's own "%-9s" serves as the model, so padding of short names and the full length of
    // long ones are checked against it. A line takes at most 3 + 32 + 3 + 32 + 1 = 71 characters.
    std::snprintf(line, sizeof line, "   %-9s : %s\n", name.c_str(), name.c_str());
    expected += line;
  }
  const std::string listing =
      StreamOf([](FILE* s) { PrintUsage("kxprintset_lt7100", s, "office", 0); });
  const size_t start = listing.find("   kxSAV2067 : AV2067\n");
  const size_t end = listing.find(" -rcfile \n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The labels stand between the last standard Media item and the -rcfile entry. Comparing just
  // that stretch shows that no label is lost, doubled or out of order where one block of output
  // ends and the next begins.
  const size_t first = start + std::strlen("   kxSAV2067 : AV2067\n");
  EXPECT_EQ(listing.substr(first, end - first), expected);
}

}  // namespace
