// The paper and the printable area of one PageSize choice of a PPD, as
// CUPS and the print filters take them: its "*PaperDimension" and
// "*ImageableArea" entries.
//
//   *PaperDimension <choice>/<text>: "<width> <length>"
//   *ImageableArea <choice>/<text>: "<left> <bottom> <right> <top>"
//
// The numbers are points (1/72 inch), measured from the paper's lower left
// corner. A choice is named by its option keyword exactly (a label format's
// spec id); the text after the "/" plays no part. The first entry of each
// kind for the choice counts, as for libcups.
#ifndef KX_PPDFILES_PPD_GEOMETRY_H_
#define KX_PPDFILES_PPD_GEOMETRY_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/lookup.h"

struct PpdGeometry {
  double paper_width = 0;   // points
  double paper_length = 0;  // points
  // The printable area: lower left and upper right corners, in points.
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
};

// The two keywords this reader looks for.
inline constexpr std::string_view kPaperDimensionKeyword = "*PaperDimension";
inline constexpr std::string_view kImageableAreaKeyword = "*ImageableArea";

// Reads the value of the entry `keyword` for the choice `choice` out of a
// PPD line: the numbers of its quoted value into `numbers`, as many as it
// holds. False when the line is no entry of that keyword and choice; true
// with `well_formed` false when it is one whose value is no quoted list of
// numbers.
bool ReadGeometryLine(std::string_view line, std::string_view keyword, std::string_view choice,
                      std::vector<double>* numbers, bool* well_formed);

// Reads the paper and the printable area of `choice` from the PPD at
// `path`, opened by the rules for root (common/root_checks.h). kFound with
// both; kNotFound, with the missing or unreadable entry's keyword in
// `fault` ("*PaperDimension", say, or "*ImageableArea (not four numbers)"),
// when the PPD lacks one, holds one that is not a quoted list of the right
// count of numbers, or gives an area that does not lie on the paper;
// kError, with errno, when the PPD cannot be opened or read.
Lookup ReadPpdGeometry(const std::string& path, std::string_view choice, PpdGeometry* geometry,
                       std::string* fault);

#endif  // KX_PPDFILES_PPD_GEOMETRY_H_
