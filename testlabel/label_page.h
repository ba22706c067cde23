// The test label: one PostScript page the size of a label format, which
// shows where the format's printable area lies and how long it is.
//
// The page is the paper of the format's PaperDimension entry. On it, all in
// black on white:
//   - the outline of the printable area (the ImageableArea entry), its line
//     lying just inside the area, so that a printer clips none of it;
//   - a millimetre ruler along the length, up the area's left edge, and one
//     along the width, over its bottom edge: a mark every kMarkSpacingMm
//     from the area's lower left corner, each kMarkSpacingMm * 2 a long one;
//   - the format's name, its size, its spec id and the date, in the room
//     the rulers leave, along the length when the area is longer than wide.
// The marks are true millimetres (1/25.4 inch), the measure of a ruler held
// against the printed label.
//
// The page sets its own PageSize, so it comes out the format's size from
// any PostScript interpreter; the queue's PPD gives the format's PageSize
// code on top of that. It is plain 7-bit text: every byte of a name that is
// not printable ASCII is written as an octal escape.
#ifndef KX_TESTLABEL_LABEL_PAGE_H_
#define KX_TESTLABEL_LABEL_PAGE_H_

#include <string>
#include <string_view>

#include "ppdfiles/ppd_encoding.h"
#include "ppdfiles/ppd_geometry.h"

inline constexpr double kPointsPerMm = 72 / 25.4;
inline constexpr double kMarkSpacingMm = 5;
// The width of every line, in points: about two dots of a 360 dpi printer.
inline constexpr double kLineWidth = 0.4;
// The length of a short and of a long ruler mark, at most; a narrow area
// gets marks of a third of its width.
inline constexpr double kShortMarkMm = 1;
inline constexpr double kLongMarkMm = 2;

// What the label says besides its drawing.
struct LabelPageFacts {
  PpdGeometry geometry;
  std::string name;  // in ISO Latin-1, the page's encoding (PageTextOfName)
  std::string spec_id;
  std::string size;  // such as "10 x 50 mm" (SizeText)
  std::string date;  // such as "2025-01-31"
};

// The length in points of the ruler marks along the length (across the
// area's width `across`), short or long.
double MarkLength(double across, bool long_mark);

// The page, a whole PostScript document.
std::string MakeLabelPage(const LabelPageFacts& facts);

// `bytes` as a PostScript string, parentheses included: "\", "(" and ")"
// escaped, and every byte outside printable ASCII as "\ooo".
std::string PostScriptString(std::string_view bytes);

// The text the page shows for a label name as the PPD holds it, written in
// `encoding` (ppdfiles/ppd_encoding.h): control characters as kxlabels
// shows them (common/visible_text.h); then, for the page's Latin-1 font,
// the bytes of a Latin-1 PPD's name as they are, unless they are UTF-8 (a
// name that Latin-1 cannot hold is written so); the characters of a UTF-8
// name that Latin-1 holds as their Latin-1 bytes; every other byte above
// 0x7E as "\xNN".
std::string PageTextOfName(std::string_view name, PpdNameEncoding encoding);

// The format's size: the width and length that its spec id gives, "10 x 50
// mm", or, for a spec id of some other layout, the printable width and the
// paper's length measured in the PPD, "10.6 x 49.9 mm".
std::string SizeText(std::string_view spec_id, const PpdGeometry& geometry);

#endif  // KX_TESTLABEL_LABEL_PAGE_H_
