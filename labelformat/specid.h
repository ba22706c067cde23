// Spec ids and the lines keyed by them (their layout: modelfiles/spec_id_layout.h).
#ifndef KX_LABELFORMAT_SPECID_H_
#define KX_LABELFORMAT_SPECID_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "modelfiles/spec_id_layout.h"

// Tag field of spec ids made for the roll-label models, which have no tape.
constexpr const char* kRollLabelTag = "_kxRoll___";

// Builds a spec id. The width goes in two hex digits; a width above 255
// (possible on the roll-label models) is written as FF so that the layout
// stays 25 characters. The tag must be 10 characters.
std::string MakeSpecId(std::string_view tape_tag, std::string_view label_name, int64_t nWidthMm,
                       int64_t nHeightMm, long seconds, long microseconds);

// Builds a spec id from one reading of the clock.
std::string NewSpecId(std::string_view tape_tag, std::string_view label_name, int64_t nWidthMm,
                      int64_t nHeightMm);

// The three lines that the spooler-side tool writes for a format, each with
// its newline.
std::string FormatCustomLabelLine(std::string_view spec_id, std::string_view label_name);
std::string FormatPaperinfLine(std::string_view spec_id, std::string_view label_name,
                               int64_t width_value, int64_t length_value);
std::string FormatImagingAreaLine(std::string_view spec_id, int64_t nWidthDots, int64_t nHeightMm);

// Millimetres per inch as the driver counts them everywhere but one place.
constexpr double kMillimetresPerInch = 25.43859649;

// The paperinf width and length values, in dots.
struct PaperinfValues {
  int64_t width;
  int64_t length;
};
// Tape models: the tape's printable dots and the length at 360 dpi.
PaperinfValues TapePaperinfValues(int64_t nWidthDots, int64_t nHeightMm);
// Roll-label models: width less 3 mm and length less 6 mm, at 300 dpi.
PaperinfValues RollPaperinfValues(int64_t nWidthMm, int64_t nHeightMm);
// True when both values print as 32-bit signed numbers.
bool PaperinfValuesFit(const PaperinfValues& values);

#endif  // KX_LABELFORMAT_SPECID_H_
