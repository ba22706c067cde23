/*
 * Fits a requested label width to a tape. The label's name picks the standard or the heat-shrink
 * table, and the first row wide enough gives the tag, the dots and the printable width. A separate
 * lookup goes the other way, from a tag found inside a spec id to that tape's dots.
 */
#include "labeltool/tapes.h"

namespace {

// Rows must stay in rising order of their first number, because the search stops at the first row
// that fits.
constexpr TapeRow kStandardRows[] = {
    {5, 2, 48}, {6, 4, 64}, {9, 7, 106}, {12, 10, 150}, {18, 16, 234}, {24, 22, 320}, {36, 31, 454},
};
constexpr const char* kStandardTags[] = {
    "_kxS3.5mm_", "_kxS6mm___", "_kxS9mm___", "_kxS12mm__",
    "_kxS18mm__", "_kxS24mm__", "_kxS36mm__",
};
// Compares only the counts; that each tag stands at its row's position must be kept by hand.
static_assert(std::size(kStandardRows) == std::size(kStandardTags));

constexpr TapeRow kHeatShrinkRows[] = {
    {6, 4, 56}, {9, 7, 96}, {12, 9, 132}, {18, 15, 212}, {24, 18, 256},
};
constexpr const char* kHeatShrinkTags[] = {
    "_kxHS6mm__", "_kxHS9mm__", "_kxHS12mm_", "_kxHS18mm_", "_kxHS24mm_",
};
static_assert(std::size(kHeatShrinkRows) == std::size(kHeatShrinkTags));

// The tape whose dots kxformatcups has never looked up by its tag.
constexpr std::string_view kTagWithoutPpdDots = "_kxHS24mm_";

}  // namespace

const TapeTable StandardTapeTable = {kStandardRows, kStandardTags};
const TapeTable HeatShrinkTapeTable = {kHeatShrinkRows, kHeatShrinkTags};

bool IsHeatShrinkName(std::string_view name) {
  return name.find("HS") != std::string_view::npos || name.find("hs") != std::string_view::npos;
}

int FindTapeRow(const TapeTable& table, int64_t nWidthMm) {
  for (size_t row = 0; row < table.rows.size(); ++row) {
    // A width of 7 passes over 5 and 6 and stops at 9; zero or less stops at the first row.
    if (static_cast<int64_t>(table.rows[row].nMaxWidthMm) >= nWidthMm) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

bool FitWidthToTape(std::string_view label_name, int64_t nWidthMm, FittedTape* fitted) {
  const TapeTable& table = IsHeatShrinkName(label_name) ? HeatShrinkTapeTable : StandardTapeTable;
  const int row = FindTapeRow(table, nWidthMm);
  if (row < 0) {
    return false;
  }
  const TapeRow& tape = table.rows[static_cast<size_t>(row)];
  fitted->szTapeTag = table.tags[static_cast<size_t>(row)];
  fitted->nWidthDots = tape.nPrintDots;
  // A 12 mm request on standard tape becomes 10 mm, while 1 mm on heat-shrink tape stays 1; the
  // dots are the tape's own either way.
  fitted->nWidthMm = nWidthMm > tape.nPrintWidthMm ? tape.nPrintWidthMm : nWidthMm;
  return true;
}

int64_t PpdWidthDots(std::string_view spec_id, int64_t nWidthMm) {
  for (const TapeTable* table : {&StandardTapeTable, &HeatShrinkTapeTable}) {
    for (size_t row = 0; row < table->rows.size(); ++row) {
      const std::string_view tag = table->tags[row];
      if (tag != kTagWithoutPpdDots && spec_id.find(tag) != std::string_view::npos) {
        return table->rows[row].nPrintDots;
      }
    }
  }
  // 360 dots to the inch, cut to a whole number: 18 mm gives 255, where the skipped tag's row
  // holds 256.
  return static_cast<int64_t>(static_cast<double>(nWidthMm * 360) / 25.4);
}
