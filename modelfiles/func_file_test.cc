// The func file read into values: enable flags, ranges and custom labels.
#include "modelfiles/func_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modelfiles/test_folder.h"
#include "tests/func_labels.h"

namespace {

// These are positions in the option table; the tests index both StartOptionTable() and
// FuncFile::options with them, so they must follow that table's order.
constexpr int kCopies = 1;
constexpr int kChain = 2;
constexpr int kHalftone = 5;
constexpr int kMirror = 11;
constexpr int kCollate = 0;

// Copies exactly nItemCount flags, so a comparison with a literal list checks the option's number
// of items as well as its flags.
std::vector<int> Flags(const RcParam& param) {
  return std::vector<int>(param.anItemEnable, param.anItemEnable + param.nItemCount);
}

// Sends each text through a real file on disk, so a test covers opening, the splitting into lines
// and the parsing together.
class FuncFileTest : public ModelFilesTest {
 protected:
  // Reads `text` as a func file into func_.
  void Read(const std::string& text) {
    // ReadFuncFile only adds to what it is given: flags stay set and labels pile up. A test that
    // calls Read in a loop needs this fresh start, or its counts would include earlier cases.
    func_ = FuncFile();
    const std::string path = Write("func", text);
    // A failed ASSERT here returns from Read only; the calling test goes on with whatever func_
    // then holds.
    ASSERT_EQ(ReadFuncFile(path.c_str(), &func_), 0) << text;
  }
  const RcParam& Param(int position) const { return func_.options[static_cast<size_t>(position)]; }

  FuncFile func_;
};

TEST(FuncFilePieceTest, EnableListsSetFlagsOfListedItems) {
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
  // In "{OFF},ON}" the comma is looked for before the brace, so the first piece is "OFF}" and
  // matches nothing, while "ON" is closed by the last brace. Matching is exact, so "binary" does
  // not enable "Binary", and an empty piece enables nothing.
  for (const auto& c : cases) {
    RcParam param = StartOptionTable()[c.position];
    EntrySelectList(&param, c.value);
    EXPECT_EQ(Flags(param), c.flags) << c.value;
  }
  // Lists add up; flags are never cleared.
  RcParam collate = StartOptionTable()[kCollate];
  EntrySelectList(&collate, "{ON}");
  EntrySelectList(&collate, "{OFF}");
  EXPECT_EQ(Flags(collate), (std::vector<int>{1, 1}));
}

TEST(FuncFilePieceTest, RangesNeedQuotesAndTakeEitherOrder) {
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
  // Text without leading digits reads as 0, which gives "~5" the range 0 to 5 and "-5~x" the range
  // -5 to 0. The two numbers are put in order before they are narrowed: 1 is below 70000, so 70000
  // stays the maximum and then becomes 70000 - 65536 = 4464.
  for (const auto& c : cases) {
    RcParam copies = StartOptionTable()[kCopies];
    copies.nMin = 7;  // a malformed range keeps the earlier one
    copies.nMax = 9;
    EntrySelectRange(kCopies, &copies, c.value);
    EXPECT_EQ(copies.nMin, c.min) << c.value;
    EXPECT_EQ(copies.nMax, c.max) << c.value;
  }
}

TEST_F(FuncFileTest, CustomLabelLinesGoByTheNameLength) {
  // The cases keep only a pointer into this string, so it must outlive them.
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
      {"KxL_kxS12mm__210A0327E240/Shelf", nullptr, nullptr},  // too long, though cut short
      {"KxL_kxS12mm__0G0A0327E240/Shelf", nullptr, nullptr},  // no hex length
      {"KxL_kxS12mm__050A0327E240:Shelf", nullptr, nullptr},  // no "/"
      {"KxL_kxS12mm__050A0327E240", nullptr, nullptr},
      {"KxL_kxS12mm__05", nullptr, nullptr},
      {"kxl_kxS12mm__050A0327E240/Shelf", nullptr, nullptr},
      {std::string("KxL_kxS12mm__050A03\0", 20) + "27E240/Shelf", nullptr, nullptr},
  };
  // The two hex digits at offsets 13 and 14 decide how much is name: "05" takes "Shelv" from
  // "Shelves", "09" takes all of "Shelf" because the line ends first, "20" is 32 and just fits,
  // and "21" is 33 and is refused whatever follows. A zero byte ends the line, so a spec id with
  // one inside it is too short to reach its "/".
  for (const auto& c : cases) {
    Read("[CustomTape]\n" + c.line + "\n");
    if (c.name == nullptr) {
      // Only the list is checked here. The two lines with length 33 are not ignored by the reader
      // but go to passed_over.
      EXPECT_EQ(func_.labels.size(), 0) << c.line;
      continue;
    }
    // This must stop the test on failure, since the next lines index labels[0].
    ASSERT_EQ(func_.labels.size(), 1) << c.line;
    EXPECT_STREQ(func_.labels[0].szLabelName, c.name) << c.line;
    EXPECT_STREQ(func_.labels[0].szSpecId, c.specId) << c.line;
  }
}

TEST_F(FuncFileTest, SetsFlagsRangesAndLabelsAndTellsTheLinesPassedOver) {
  Read(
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
      "KxL_kxS12mm__210A0327E243/Long\n"   // name too long
      "[selectionitem]\n"
      "Mirror={ON}\n"  // lower-case header opens nothing
      "[SelectionItem]\n"
      "Halftone={ErrorDiffusion,Dither}\n"
      "Copies={\"5~10\"}\n"
      "Media={kxS12mm,kxHS18mm}\n");
  // Only ON is set: the OFF line stands before any section header, and the header with blanks in
  // it still opens the section because blanks are stripped before the comparison.
  EXPECT_EQ(Flags(Param(kCollate)), (std::vector<int>{0, 1}));
  // Chain appears once in the section without a value and once after "[CustomTape]" has closed it,
  // so neither line may set a flag.
  EXPECT_EQ(Flags(Param(kChain)), (std::vector<int>{0, 0}));
  EXPECT_EQ(Flags(Param(kMirror)), (std::vector<int>{0, 0}));
  EXPECT_EQ(Flags(Param(kHalftone)), (std::vector<int>{1, 0, 1}));
  // Media has 16 items, and the two set here are the ones the file lists; the full comparison also
  // shows that no neighbour was enabled.
  std::vector<int> media(16, 0);
  media[3] = media[10] = 1;
  EXPECT_EQ(Flags(Param(kMediaPosition)), media);
  EXPECT_EQ(Param(kCopies).nMin, 5);  // the later range replaces the earlier
  EXPECT_EQ(Param(kCopies).nMax, 10);
  EXPECT_EQ(Param(kCopies).nValue, 1);  // settings are the rc file's
  ASSERT_EQ(func_.labels.size(), 2);
  EXPECT_STREQ(func_.labels[0].szLabelName, "Shelf");
  // Both blanks survive, and with them the name fills its declared length of 0A, or 10 bytes. This
  // holds because labels are taken from the line before its blanks are stripped.
  EXPECT_STREQ(func_.labels[1].szLabelName, "Box  Small");
  EXPECT_STREQ(func_.labels[1].szSpecId, "KxL_kxHS9mm__0A090327E241");
  // The passed over lines keep file order: a repeated name, a repeated spec id, then a length of
  // 33. bRepeated separates the first two from the last.
  ASSERT_EQ(func_.passed_over.size(), 3u);
  EXPECT_EQ(func_.passed_over[0].spec_id, "KxL_kxS12mm__050A0327E242");
  EXPECT_EQ(func_.passed_over[1].name, "Trays");
  EXPECT_TRUE(func_.passed_over[1].bRepeated);
  EXPECT_EQ(func_.passed_over[2].name, "Long");
  EXPECT_FALSE(func_.passed_over[2].bRepeated);
}

// The second path is a folder, which must fail too rather than read as an empty file. ReadFuncFile
// restores errno after fclose, so the code of a failed read reaches the caller.
TEST_F(FuncFileTest, FileThatCannotBeOpenedGivesErrno) {
  FuncFile func;
  EXPECT_EQ(ReadFuncFile((dir_ + "/missing").c_str(), &func), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadFuncFile(dir_.c_str(), &func), -1);
  EXPECT_EQ(errno, EISDIR);
}

TEST_F(FuncFileTest, LargeFileGivesTheLabelsOfItsLinePieces) {
  // Several hundred KiB of lines of every kind: long lines are read in
  // 1023-byte pieces, and a label may stand near or across a piece's end.
  std::string text = "[SelectionItem]\nCopies={\"1~999\"}\n[CustomTape]\n";
  // A fixed seed makes a failure repeatable from run to run.
  uint32_t random = 12345;
  const auto next = [&random](uint32_t limit) {
    random = random * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    return (random >> 8) % limit;
  };
  for (int i = 0; text.size() < 600 * 1024; ++i) {
    char specId[32];
    // Names are 7 to 21 bytes long. The length field below adds 0 to 2, so it stays under the
    // limit of 32 but may reach past the name, into the line's end or the "b" filler. The small
    // ranges also let names and spec ids repeat.
    const std::string name = "Label " + std::to_string(next(3000)) + std::string(next(12), 'x');
    std::snprintf(specId, sizeof specId, "KxL_kxS12mm__%02X0A032%05X",
                  static_cast<unsigned>(name.size() + next(3)), static_cast<unsigned>(next(4000)));
    const std::string line = std::string(specId) + "/" + name;
    switch (next(8)) {
      case 0:  // a long line, its label near or across the end of a piece
        // The label starts at offset 900 to 1099, around the piece end at 1023. Started at 1010,
        // it leaves just 13 bytes, "KxL_kxS12mm__", in the first piece, and the next piece begins
        // without the "KxL" mark, so neither gives a label.
        text += std::string(900 + next(200), 'a') + line + std::string(next(2500), 'b') + "\n";
        break;
      case 1:
        text += "  lead " + line + "\n";
        break;
      case 2:
        // About half of these lines get a zero byte ahead of the label, which hides it. The byte
        // needs a counted string, since a plain literal would end at it and add nothing.
        text += std::string("# ") + (next(2) == 0 ? std::string(1, '\0') : "") + line + "\n";
        break;
      default:
        text += line + "\n";
        break;
    }
  }
  text += "KxL_kxS12mm__030A0327E240/End";  // no newline at the end
  Read(text);

  const std::vector<kxtest::ExpectedLabel> expected = kxtest::ExpectedLabels(text);
  // Guards against a comparison of two nearly empty lists that would pass without testing much.
  ASSERT_GT(expected.size(), 1000u);
  ASSERT_EQ(func_.labels.size(), static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < func_.labels.size(); ++i) {
    const auto& [name, specId] = expected[static_cast<size_t>(i)];
    ASSERT_EQ(func_.labels[i].szLabelName, name) << i;
    ASSERT_EQ(func_.labels[i].szSpecId, specId) << i;
    // Both lookups must lead back to the same index, which works because no name and no spec id is
    // listed twice.
    ASSERT_EQ(func_.labels.FindByName(name), i);
    ASSERT_EQ(func_.labels.FindBySpecId(specId), i);
  }
  // The range read at the top must survive everything after it; "[CustomTape]" closed the section,
  // so no later line can change an option.
  EXPECT_EQ(Param(kCopies).nMax, 999);
}

}  // namespace
