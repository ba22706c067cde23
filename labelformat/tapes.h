// Tape geometry of the tape printers.
//
// A custom label for a tape model must sit on one of a few fixed tapes, in
// two families: standard tape (3.5 mm to 36 mm) and heat-shrink tube (6 mm
// to 24 mm). A requested width is fitted to the first tape that takes it;
// the tape's tag goes into the spec id, its printable width in dots into the
// paperinf and ImagingArea lines.
#ifndef KX_LABELFORMAT_TAPES_H_
#define KX_LABELFORMAT_TAPES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct TapeRow {
  int32_t nMaxWidthMm;    // largest requested width that falls on this tape
  int32_t nPrintWidthMm;  // printable width; a larger request becomes this
  int32_t nPrintDots;     // printable width in dots at 360 dpi
};

// A tape table and its tags, one tag (10 characters) per row.
struct TapeTable {
  std::span<const TapeRow> rows;
  std::span<const char* const> tags;
};

extern const TapeTable StandardTapeTable;
extern const TapeTable HeatShrinkTapeTable;

// The Media item that names the tape of a tag ("kxS12mm" for "_kxS12mm__"),
// or nullptr for a tag of no tape.
const char* TapeMediaValue(std::string_view tag);

// The tape a tag names, as a picture of a format needs it: the full width
// of the tape (the printable width lies within it) and its family.
struct TapeShape {
  double tape_width_mm;
  bool heat_shrink;
};

// The tape whose tag is `tag` (10 characters, as in a spec id), or nullopt
// for a tag of no tape of the tables ("_kxRoll___" of the roll-label
// printers, "_kxCustom_" of a format kxformatcups made alone).
std::optional<TapeShape> FindTapeShape(std::string_view tag);

// True when the name contains "HS" or "hs"; "Hs" and "hS" do not count.
bool IsHeatShrinkName(std::string_view name);

// The first row whose nMaxWidthMm is not less than the request, or -1 when
// the request is wider than every tape of the table.
int FindTapeRow(const TapeTable& table, int64_t nWidthMm);

// A width fitted to a tape.
struct FittedTape {
  const char* szTapeTag;
  int64_t nWidthMm;    // the request, or the tape's printable width if smaller
  int64_t nWidthDots;  // the tape's printable width in dots
};

// Fits a requested width to the heat-shrink table for a heat-shrink name,
// else to the standard table. False when no tape takes the width.
bool FitWidthToTape(std::string_view label_name, int64_t nWidthMm, FittedTape* fitted);

// The printable width in dots that kxformatcups writes for a format: the
// dots of the first tape, standard tapes first, whose tag `spec_id` holds
// anywhere, or else the width at 360 dpi (by 25.4 mm per inch). The 24 mm
// heat-shrink tube is not looked for, so a format on it keeps the width
// worked out from its millimetres. The width must be small enough that its
// product with 360 stays in 64 bits.
int64_t PpdWidthDots(std::string_view spec_id, int64_t nWidthMm);

#endif  // KX_LABELFORMAT_TAPES_H_
