// The rc file read into values, and its settings taken as kxprintset takes
// them.
#include "modelfiles/rc_file.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modelfiles/test_folder.h"

namespace {

// These are positions in the option table. RcSetting::nPosition and the index into OptionTable use
// the same numbering, so one constant serves both checks.
constexpr int kCopies = 1;
constexpr int kHalftone = 5;
constexpr int kHalfCut = 6;
constexpr int kMirror = 11;

class RcFileTest : public ModelFilesTest {
 protected:
  // Reads `text` as an rc file; the result of ReadRcFile.
  int Read(const std::string& text) {
    // A test may call Read twice, so the settings and flags of an earlier text must not remain.
    // The file "rc" itself is simply written anew.
    rc_ = RcFile();
    return ReadRcFile(Write("rc", text).c_str(), &rc_);
  }

  RcFile rc_;
};

// ReadRcFile returns 0 for a malformed header as well; bMalformed carries that verdict, while
// section and settings show how far the reading came. A name of 31 characters is accepted and one
// of 32 is not. In the last row the second header stops the reading, so Collate is kept and Copies
// is not.
TEST_F(RcFileTest, SectionHeaderRules) {
  const struct {
    std::string content;
    bool malformed;
    std::string section;
    size_t settings;  // read before the reading stopped
  } cases[] = {
      {"[office]\n", false, "office", 0},
      {"# comment\n\n  [ off ice ]junk\n# comment\n\n", false, "office", 0},
      {"[office\nCopies=2", false, "office", 1},  // no "]", no final newline
      {"[" + std::string(31, 'p') + "]\n", false, std::string(31, 'p'), 0},
      {"", false, "", 0},
      {"# only a comment\n", false, "", 0},
      {"[" + std::string(32, 'p') + "]\nCopies=2\n", true, "", 0},
      {"[]\n", true, "", 0},
      {"[ ]\n", true, "", 0},
      {"[of/fice]\n", true, "", 0},
      {"[../x]\n", true, "", 0},
      {"[off\x1b[2Jice]\n", true, "", 0},
      {"[lt7100\x07]\n", true, "", 0},
      {"Collate=ON\n[office]\n", true, "", 0},
      {"[office]\nCollate=ON\n[office]\nCopies=2\n", true, "office", 1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Read(c.content), 0) << c.content;
    EXPECT_EQ(rc_.bMalformed, c.malformed) << c.content;
    EXPECT_EQ(rc_.section, c.section) << c.content;
    EXPECT_EQ(rc_.settings.size(), c.settings) << c.content;
  }
}

TEST_F(RcFileTest, SettingLinesOfOptionsAreKeptInOrder) {
  ASSERT_EQ(Read("[office]\n"
                 " Halftone = Dither \n"
                 "MediaSize=29X1\n"  // no option
                 "Mirror\n"          // no "="
                 "Copies=1=2\n"
                 "Halftone=Bogus\n"),
            0);
  // "Bogus" is kept although Halftone has no such item: the reader checks the key only, and the
  // value is judged when the settings are applied.
  ASSERT_EQ(rc_.settings.size(), 3u);
  EXPECT_EQ(rc_.settings[0].nPosition, kHalftone);
  EXPECT_EQ(rc_.settings[0].value, "Dither");
  EXPECT_EQ(rc_.settings[1].nPosition, kCopies);
  EXPECT_EQ(rc_.settings[1].value, "1=2");
  EXPECT_EQ(rc_.settings[2].value, "Bogus");

  // Handed to a sink instead, the same settings come in the same order, and
  // none is kept.
  RcFile streamed;
  std::vector<std::string> taken;
  ASSERT_EQ(ReadRcFile((dir_ + "/rc").c_str(), &streamed,
                       [&](const RcSetting& setting) {
                         // The position and the value are joined into one text, so "Copies=1=2"
                         // arrives as "1:1=2".
                         taken.push_back(std::to_string(setting.nPosition) + ":" + setting.value);
                       }),
            0);
  EXPECT_EQ(taken, (std::vector<std::string>{std::to_string(kHalftone) + ":Dither",
                                             std::to_string(kCopies) + ":1=2",
                                             std::to_string(kHalftone) + ":Bogus"}));
  EXPECT_TRUE(streamed.settings.empty());
  EXPECT_EQ(streamed.section, "office");
}

TEST_F(RcFileTest, FileThatCannotBeOpenedGivesErrno) {
  RcFile rc;
  // On Linux a folder can be opened for reading and fails with EISDIR when it is read, so a check
  // of the opening alone would not give the second result.
  EXPECT_EQ(ReadRcFile((dir_ + "/missing").c_str(), &rc), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadRcFile(dir_.c_str(), &rc), -1);
  EXPECT_EQ(errno, EISDIR);
}

TEST_F(RcFileTest, SettingsApplyInOrderWithoutChecks) {
  ASSERT_EQ(Read("[office]\n"
                 "Halftone=Dither\n"
                 "Halftone=Bogus\n"  // no item: Dither stays
                 "HalfCut=OFF\n"
                 "HalfCut=ON\n"
                 "Copies=70000\n"  // no range to keep to; 16 bits kept
                 "Copies=12abc\n"
                 "Media=KxL_kxS12mm__050A0327E240\n"
                 "Mirror=on\n"),
            0);
  OptionTable table = StartOptionTable();
  std::string media;
  std::vector<std::pair<int, int32_t>> numbers;
  // The callback receives the number before it is cut to 16 bits: 70000 is reported here, although
  // the table could hold only 70000 - 65536 = 4464 of it.
  ApplyRcSettings(rc_, table, &media, [&](int position, int32_t number, const RcParam&) {
    numbers.emplace_back(position, number);
  });
  // Items count from 0: ErrorDiffusion, Binary, Dither.
  EXPECT_EQ(table[kHalftone].nIndex, 2);
  EXPECT_EQ(table[kHalfCut].nIndex, 1);
  // Item names are matched by case, so "on" does not select "ON".
  EXPECT_EQ(table[kMirror].nIndex, 0);  // as it was
  // The number ends at the first character that is no digit, so "12abc" gives 12, and the later
  // line replaces the earlier one.
  EXPECT_EQ(table[kCopies].nValue, 12);
  EXPECT_EQ(numbers, (std::vector<std::pair<int, int32_t>>{{kCopies, 70000}, {kCopies, 12}}));
  // A spec id is no standard Media item, so the index says none is selected and the text is handed
  // over in `media`.
  EXPECT_EQ(table[kMediaPosition].nIndex, -1);
  EXPECT_EQ(media, "KxL_kxS12mm__050A0327E240");

  // A standard Media value after it selects its item; the text stays.
  ASSERT_EQ(Read("[office]\nMedia=Custom\nMedia=kxS24mm\n"), 0);
  table = StartOptionTable();
  ApplyRcSettings(rc_, table, &media);
  // Counted from 0: kxS3.5mm, kxS6mm, kxS9mm, kxS12mm, kxS18mm, kxS24mm.
  EXPECT_EQ(table[kMediaPosition].nIndex, 5);
}

}  // namespace
