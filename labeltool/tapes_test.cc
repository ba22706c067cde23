/*
 * Pins the tape choice at its edges: widths on a row's limit and just past it, requests too wide
 * for either table, and the spelling of names that selects heat-shrink tape. Tag lengths and some
 * default media are checked too.
 */
#include "labeltool/tapes.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct FitCase {
  const char* name;
  int64_t request;
  bool fits;
  // The tag, width and dots are compared only for requests that fit; the other rows hold fillers.
  const char* tag;
  int64_t width;
  int64_t dots;
};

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
    // An ASSERT ends the test at the first wrong verdict, so the fitted values are not read after
    // a failed fit.
    ASSERT_EQ(FitWidthToTape(c.name, c.request, &fitted), c.fits) << c.name << " " << c.request;
    if (c.fits) {
      EXPECT_EQ(std::string(fitted.szTapeTag), c.tag) << c.request;
      EXPECT_EQ(fitted.nWidthMm, c.width) << c.request;
      EXPECT_EQ(fitted.nWidthDots, c.dots) << c.request;
    }
  }
}

TEST(TapesTest, HeatShrinkNamesNeedAnExactPairOfLetters) {
  EXPECT_TRUE(IsHeatShrinkName("HS12x50"));
  EXPECT_TRUE(IsHeatShrinkName("shelf hs"));
  // Mixed case matches neither "HS" nor "hs", so such a label is fitted from the standard table.
  EXPECT_FALSE(IsHeatShrinkName("Hs tube"));
  EXPECT_FALSE(IsHeatShrinkName("hS"));
  EXPECT_FALSE(IsHeatShrinkName("HEAT"));
}

TEST(TapesTest, TablesAndDefaults) {
  EXPECT_EQ(FindTapeRow(StandardTapeTable, 0), 0);
  // Widths below the first row's limit land in row 0, negative ones included.
  EXPECT_EQ(FindTapeRow(StandardTapeTable, -5), 0);
  EXPECT_EQ(FindTapeRow(StandardTapeTable, INT64_MAX), -1);
  for (const TapeTable* table : {&StandardTapeTable, &HeatShrinkTapeTable}) {
    for (const char* tag : table->tags) {
      // Underscores pad the shorter tags, so "_kxS6mm___" is as long as "_kxS3.5mm_".
      EXPECT_EQ(std::string(tag).size(), 10u) << tag;
    }
  }
  EXPECT_STREQ(DefaultMediaByType[0], "29X1");
  EXPECT_STREQ(DefaultMediaByType[2], "29X1");
  EXPECT_STREQ(DefaultMediaByType[3], "kxS12mm");
}

}  // namespace
