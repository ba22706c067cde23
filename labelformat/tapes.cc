/*
 * Builds the tape tables from one list, common/tapes.def, and answers lookups by width, by tag and
 * by spec id. The list is included several times, and before each pass the two entry macros are
 * defined to pick the columns and the family wanted. Rows and tags thus come out in the same
 * order, and FitWidthToTape and PpdWidthDots rely on that when they use one index for both.
 */
#include "labelformat/tapes.h"

namespace {

// The tables, from the one list of the tapes.
#define KX_HEAT_SHRINK_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm)
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) \
  {max_mm, print_mm, dots},
constexpr TapeRow kStandardRows[] = {
#include "common/tapes.def"
};
#undef KX_STANDARD_TAPE
// The heat-shrink macro is still empty here, so tag number i belongs to row number i of the table
// above.
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) tag,
constexpr const char* kStandardTags[] = {
#include "common/tapes.def"
};
#undef KX_STANDARD_TAPE
#undef KX_HEAT_SHRINK_TAPE
// The roles change: standard entries now expand to nothing.
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm)
#define KX_HEAT_SHRINK_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) \
  {max_mm, print_mm, dots},
constexpr TapeRow kHeatShrinkRows[] = {
#include "common/tapes.def"
};
#undef KX_HEAT_SHRINK_TAPE
#define KX_HEAT_SHRINK_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) tag,
constexpr const char* kHeatShrinkTags[] = {
#include "common/tapes.def"
};
#undef KX_HEAT_SHRINK_TAPE
#undef KX_STANDARD_TAPE

// Every tape's tag and Media item.
struct TapeName {
  std::string_view tag;
  const char* pszValue;
};
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) {tag, value},
// The name expands to the other macro, which then takes the entry's arguments, so both families
// land in one table.
#define KX_HEAT_SHRINK_TAPE KX_STANDARD_TAPE
constexpr TapeName kTapeNames[] = {
#include "common/tapes.def"
};
#undef KX_STANDARD_TAPE
#undef KX_HEAT_SHRINK_TAPE

struct TapeShapeRow {
  std::string_view tag;
  TapeShape shape;
};
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) \
  {tag, {tape_mm, false}},
#define KX_HEAT_SHRINK_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) \
  {tag, {tape_mm, true}},
// The family is fixed by which macro an entry uses, not by the letters of its tag.
constexpr TapeShapeRow kTapeShapes[] = {
#include "common/tapes.def"
};
#undef KX_HEAT_SHRINK_TAPE
#undef KX_STANDARD_TAPE

// The tape whose dots kxformatcups has never looked up by its tag.
constexpr std::string_view kTagWithoutPpdDots = "_kxHS24mm_";

}  // namespace

const TapeTable StandardTapeTable = {kStandardRows, kStandardTags};
const TapeTable HeatShrinkTapeTable = {kHeatShrinkRows, kHeatShrinkTags};

const char* TapeMediaValue(std::string_view tag) {
  for (const TapeName& tape : kTapeNames) {
    if (tape.tag == tag) {
      return tape.pszValue;
    }
  }
  return nullptr;
}

std::optional<TapeShape> FindTapeShape(std::string_view tag) {
  for (const TapeShapeRow& row : kTapeShapes) {
    if (row.tag == tag) {
      return row.shape;
    }
  }
  return std::nullopt;
}

bool IsHeatShrinkName(std::string_view name) {
  return name.find("HS") != std::string_view::npos || name.find("hs") != std::string_view::npos;
}

int FindTapeRow(const TapeTable& table, int64_t nWidthMm) {
  // The first match is the narrowest fitting tape only while the list runs from narrow to wide. A
  // width of zero or less falls on the first row.
  for (size_t row = 0; row < table.rows.size(); ++row) {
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
    // `fitted` is left untouched here, so its fields mean something only after a true result.
    return false;
  }
  const TapeRow& tape = table.rows[static_cast<size_t>(row)];
  fitted->szTapeTag = table.tags[static_cast<size_t>(row)];
  fitted->nWidthDots = tape.nPrintDots;
  // The row is chosen by the largest width it takes, which may exceed what it prints. With a limit
  // of 12 and a printable width of 10, a request for 11 becomes 10 and one for 8 stays 8; both get
  // the tape's full dots.
  fitted->nWidthMm = nWidthMm > tape.nPrintWidthMm ? tape.nPrintWidthMm : nWidthMm;
  return true;
}

int64_t PpdWidthDots(std::string_view spec_id, int64_t nWidthMm) {
  for (const TapeTable* table : {&StandardTapeTable, &HeatShrinkTapeTable}) {
    for (size_t row = 0; row < table->rows.size(); ++row) {
      const std::string_view tag = table->tags[row];
      // The skipped tag falls through to the calculation at the end, as does an id that holds none
      // of the tags.
      if (tag != kTagWithoutPpdDots && spec_id.find(tag) != std::string_view::npos) {
        return table->rows[row].nPrintDots;
      }
    }
  }
  // Multiplied as integers first, then divided by 25.4, not by kMillimetresPerInch, and truncated:
  // 62 mm give 22320 / 25.4 = 878.74, so 878, where the other constant would give 877.
  return static_cast<int64_t>(static_cast<double>(nWidthMm * 360) / 25.4);
}
