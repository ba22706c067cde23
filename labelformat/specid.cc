/*
 * Turns a label's name and size into its spec id, the three text lines keyed by that id, and the
 * dot values for paperinf. Callers make the id first and pass it to the line formatters, which put
 * it in unchanged. Sizes come from TapePaperinfValues or RollPaperinfValues, and PaperinfValuesFit
 * then tells whether they may be written.
 */
#include "labelformat/specid.h"

#include <sys/time.h>

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace {

// Millimetres to dots at `per_inch`, truncated toward zero. A value beyond
// the 64-bit range is held at its end, where PaperinfValuesFit refuses it.
int64_t MillimetresToDots(int64_t millimetres, double per_inch) {
  const double dots = static_cast<double>(millimetres) / kMillimetresPerInch * per_inch;
  // Just under 2^63 (about 9.22e18), so the final cast is always in range; casting a double beyond
  // the range is undefined.
  constexpr double kLimit = 9.0e18;
  if (dots >= kLimit) {
    return std::numeric_limits<int64_t>::max();
  }
  if (dots <= -kLimit) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(dots);
}

}  // namespace

std::string MakeSpecId(std::string_view tape_tag, std::string_view label_name, int64_t nWidthMm,
                       int64_t nHeightMm, long seconds, long microseconds) {
  // %02 pads but never cuts: a width of 300 would print as 12C and push the later fields along by
  // one.
  const int64_t width_field = nWidthMm > 0xFF ? 0xFF : nWidthMm;
  char buffer[100];
  // The fields take 3 + 10 + 2 + 2 + 3 + 1 + 4 = 25 characters. The masks keep only the low
  // digits, so a height of 4100 is written as 004.
  std::snprintf(buffer, sizeof buffer, "KxL%.*s%02X%02" PRIX64 "%03" PRIX64 "%01lX%04lX",
                static_cast<int>(tape_tag.size()), tape_tag.data(),
                static_cast<unsigned>(label_name.size() & 0xFF), width_field,
                static_cast<uint64_t>(nHeightMm) & 0xFFF, static_cast<unsigned long>(seconds) & 0xF,
                static_cast<unsigned long>(microseconds) & 0xFFFF);
  return buffer;
}

std::string NewSpecId(std::string_view tape_tag, std::string_view label_name, int64_t nWidthMm,
                      int64_t nHeightMm) {
  // Ids with equal tag, sizes and name length differ only in the clock fields, and those come
  // round again, the seconds every 16.
  timeval now{};
  gettimeofday(&now, nullptr);
  return MakeSpecId(tape_tag, label_name, nWidthMm, nHeightMm, now.tv_sec, now.tv_usec);
}

std::string FormatCustomLabelLine(std::string_view spec_id, std::string_view label_name) {
  std::string line(spec_id);
  line += '/';
  line += label_name;
  line += '\n';
  return line;
}

std::string FormatPaperinfLine(std::string_view spec_id, std::string_view label_name,
                               int64_t width_value, int64_t length_value) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, ":\t%" PRId64 "\t%" PRId64 "\n", width_value,
                length_value);
  std::string line(spec_id);
  line += '/';
  line += label_name;
  line += numbers;
  return line;
}

std::string FormatImagingAreaLine(std::string_view spec_id, int64_t nWidthDots, int64_t nHeightMm) {
  // Dots at 360 per inch become points at 72: 150 dots give 30.00. The length starts from
  // millimetres, not from paperinf's truncated dots, so 50 mm give 141.52.
  const double width_points = static_cast<double>(nWidthDots) / 360 * 72;
  const double length_points = static_cast<double>(nHeightMm) / kMillimetresPerInch * 72;
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "\t:\t%.2f\t%.2f\t%.2f\t%.2f\n", 0.0, 0.0, width_points,
                length_points);
  std::string line(spec_id);
  line += numbers;
  return line;
}

PaperinfValues TapePaperinfValues(int64_t nWidthDots, int64_t nHeightMm) {
  return {nWidthDots, MillimetresToDots(nHeightMm, 360)};
}

PaperinfValues RollPaperinfValues(int64_t nWidthMm, int64_t nHeightMm) {
  // The margins come off before the conversion: 62 mm leave 59, which is 695.79 dots, kept as 695.
  // A width under 3 mm gives a negative value.
  return {MillimetresToDots(nWidthMm - 3, 300), MillimetresToDots(nHeightMm - 6, 300)};
}

bool PaperinfValuesFit(const PaperinfValues& values) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  return values.width >= kMin && values.width <= kMax && values.length >= kMin &&
         values.length <= kMax;
}
