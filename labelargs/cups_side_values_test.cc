/*
 * Runs tables of accepted and refused values through the printer, label name and size tests, with
 * rows on both sides of each length or size limit. The limits come from the shared constants where
 * these exist, so most rows move with them; the label name rows spell out 32 and 33.
 */
#include "labelargs/cups_side_values.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CupsSideValuesTest, PrinterNames) {
  // The longest name's PPD path fills the 1024-byte field but for its
  // terminator.
  EXPECT_EQ(PpdFilePath(std::string(kMaxCupsPrinterLength, 'q')).size(), kPpdPathFieldSize - 1);
  // "-P" is taken because a leading dash is no fault in a value, and the last row because bytes
  // above 0x7F are not control characters.
  const struct {
    std::string printer;
    bool taken;
  } cases[] = {
      {"office", true},
      {"-P", true},
      {"two words", true},
      {std::string(kMaxCupsPrinterLength, 'q'), true},
      {"", false},
      {"a/b", false},
      {"/", false},
      {"../office", false},
      {std::string(kMaxCupsPrinterLength + 1, 'q'), false},
      {std::string(1024, 'q'), false},
      {"office\x1b]0;owned\x07", false},
      {"tab\there", false},
      {"del\x7f", false},
      {"caf\xc3\xa9", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CupsSideTakesPrinter(c.printer), c.taken) << c.printer;
  }
}

// A slash is fine here, unlike in a printer name.
TEST(CupsSideValuesTest, LabelNames) {
  const struct {
    std::string name;
    bool taken;
  } cases[] = {
      {"Shelf", true},      {"Box A: 1/2", true},
      {"-d", true},         {std::string(32, 'n'), true},
      {"", false},          {std::string(33, 'n'), false},
      {"tab\there", false}, {"new\nline", false},
      {"del\x7f", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CupsSideTakesLabelName(c.name), c.taken) << c.name;
  }
}

// Only the width has an upper limit, so kMaxCupsWidthMm + 1 and INT64_MAX fail as widths yet pass
// as heights.
TEST(CupsSideValuesTest, Sizes) {
  const struct {
    int64_t mm;
    bool width_taken;
    bool height_taken;
  } cases[] = {
      {1, true, true},
      {31, true, true},
      {kMaxCupsWidthMm, true, true},
      {kMaxCupsWidthMm + 1, false, true},
      {INT64_MAX, false, true},
      {0, false, false},
      {-5, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CupsSideTakesWidth(c.mm), c.width_taken) << c.mm;
    EXPECT_EQ(CupsSideTakesHeight(c.mm), c.height_taken) << c.mm;
  }
}

}  // namespace
