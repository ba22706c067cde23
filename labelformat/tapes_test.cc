/*
 * Pins how a label name and a requested width in mm choose a tape, and how the tape's tag then
 * leads back to its shape, printable dots and media value. FitWidthToTape produces a tag;
 * FindTapeShape and TapeMediaValue take a bare tag, while PpdWidthDots searches a longer text for
 * one. Expected values are written out for chosen cases, and loops over the standard and
 * heat-shrink tables cover the remaining rows.
 */
#include "labelformat/tapes.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct FitCase {
  const char* name;
  int64_t request;
  bool fits;
  const char* tag;
  int64_t width;
  int64_t dots;
};

// The width given back can be less than the one asked: a Shelf of 12 mm gets 10 mm and 150 dots.
// The name alone switches tables, so HS12x50 at the same 12 mm gets 9 mm and 132 dots.
TEST(TapesTest, FitsRequestsToTheFirstTapeThatTakesThem) {
  const FitCase cases[] = {
      {"Shelf", 3, true, "_kxS3.5mm_", 2, 48},
      {"Shelf", 5, true, "_kxS3.5mm_", 2, 48},
      {"Shelf", 6, true, "_kxS6mm___", 4, 64},
      {"Shelf", 7, true, "_kxS9mm___", 7, 106},
      {"Shelf", 10, true, "_kxS12mm__", 10, 150},
      {"Shelf", 12, true, "_kxS12mm__", 10, 150},
      {"Shelf", 36, true, "_kxS36mm__", 31, 454},
      {"Shelf", 37, false, "", 0, 0},
      {"HS12x50", 12, true, "_kxHS12mm_", 9, 132},
      {"shelf hs", 24, true, "_kxHS24mm_", 18, 256},
      {"HS", 25, false, "", 0, 0},
      {"HS", 1, true, "_kxHS6mm__", 1, 56},
  };
  for (const FitCase& c : cases) {
    FittedTape fitted{};
    // A wrong answer ends the test here, before the fields of a tape that was not found are
    // compared.
    ASSERT_EQ(FitWidthToTape(c.name, c.request, &fitted), c.fits) << c.name << " " << c.request;
    if (c.fits) {
      EXPECT_EQ(std::string(fitted.szTapeTag), c.tag) << c.request;
      EXPECT_EQ(fitted.nWidthMm, c.width) << c.request;
      EXPECT_EQ(fitted.nWidthDots, c.dots) << c.request;
    }
  }
}

TEST(TapesTest, TapeShapesAreFoundByTheWholeTag) {
  struct Case {
    const char* tag;
    double width;  // 0: no tape
    bool heat_shrink;
  };
  const Case cases[] = {
      {"_kxS3.5mm_", 3.5, false},  // the tape is narrower than its widest request
      {"_kxS12mm__", 12, false},  {"_kxHS12mm_", 12, true},
      {"_kxHS24mm_", 24, true},   {"_kxRoll___", 0, false},
      {"_kxCustom_", 0, false},   {"_kxS12mm_", 0, false},  // a tag is found whole or not at all
  };
  for (const Case& c : cases) {
    const std::optional<TapeShape> shape = FindTapeShape(c.tag);
    ASSERT_EQ(shape.has_value(), c.width != 0) << c.tag;
    if (shape) {
      EXPECT_EQ(shape->tape_width_mm, c.width) << c.tag;
      EXPECT_EQ(shape->heat_shrink, c.heat_shrink) << c.tag;
    }
  }
}

// The two letters must share one case; where they stand in the name, at its start or its end,
// makes no difference.
TEST(TapesTest, HeatShrinkNamesNeedAnExactPairOfLetters) {
  EXPECT_TRUE(IsHeatShrinkName("HS12x50"));
  EXPECT_TRUE(IsHeatShrinkName("shelf hs"));
  EXPECT_FALSE(IsHeatShrinkName("Hs tube"));
  EXPECT_FALSE(IsHeatShrinkName("hS"));
  EXPECT_FALSE(IsHeatShrinkName("HEAT"));
}

TEST(TapesTest, PpdWidthDotsAreThoseOfATagAnywhereInTheText) {
  // Without a tape, 10 mm make 141 dots at 360 dpi.
  constexpr int64_t kWidthMm = 10;
  // 10 * 360 / 25.4 is 141.7, cut to 141; the 1 mm case below gives 14.2, cut to 14.
  constexpr int64_t kDotsOfWidth = 141;
  struct Case {
    const char* text;
    int64_t dots;  // -1: no tape found
  };
  const Case cases[] = {
      {"KxL_kxS3.5mm_050A0327E240", 48},
      {"KxL_kxS12mm__050A0327E240", 150},
      {"_kxS36mm__", 454},
      {"xx_kxHS6mm__", 56},
      {"KxL_kxHS18mm_050A0327E240", 212},
      {"KxL_kxHS24mm_051203281234", -1},  // the heat-shrink tube of 24 mm is not looked for
      {"KxL_kxCustom_050C0327E240", -1},
      {"KxL_kxRoll___050C0327E240", -1},
      {"_kxHS9mm___kxS9mm___", 106},  // standard tapes first
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PpdWidthDots(c.text, kWidthMm), c.dots >= 0 ? c.dots : kDotsOfWidth) << c.text;
  }
  EXPECT_EQ(PpdWidthDots("", 1), 14);
  // Every other tape of the tables is found by its tag.
  for (const TapeTable* table : {&StandardTapeTable, &HeatShrinkTapeTable}) {
    for (size_t row = 0; row < table->rows.size(); ++row) {
      const std::string tag = table->tags[row];
      const int64_t dots = tag != "_kxHS24mm_" ? table->rows[row].nPrintDots : kDotsOfWidth;
      EXPECT_EQ(PpdWidthDots(tag, kWidthMm), dots) << tag;
    }
  }
}

TEST(TapesTest, Tables) {
  // A request of zero or less lands in the first row, as there is no lower bound; one beyond the
  // widest tape gives -1.
  EXPECT_EQ(FindTapeRow(StandardTapeTable, 0), 0);
  EXPECT_EQ(FindTapeRow(StandardTapeTable, -5), 0);
  EXPECT_EQ(FindTapeRow(StandardTapeTable, INT64_MAX), -1);
  for (const TapeTable* table : {&StandardTapeTable, &HeatShrinkTapeTable}) {
    // ReadLabelReport cuts a tag out of a spec id by a fixed length, so a tag of another size
    // would not be found.
    for (const char* tag : table->tags) {
      EXPECT_EQ(std::string(tag).size(), 10u) << tag;
    }
  }
}

TEST(TapesTest, TagsNameTheirMediaItems) {
  EXPECT_STREQ(TapeMediaValue("_kxS3.5mm_"), "kxS3.5mm");
  EXPECT_STREQ(TapeMediaValue("_kxHS24mm_"), "kxHS24mm");
  EXPECT_EQ(TapeMediaValue("_kxRoll___"), nullptr);
  EXPECT_EQ(TapeMediaValue("_kxS12mm_"), nullptr);  // a tag is all ten characters
}

}  // namespace
