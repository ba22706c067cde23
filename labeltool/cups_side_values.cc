/*
 * Tests single values against the limits of the CUPS side, refusing empty texts and sizes of zero
 * or less.
 */
#include "labeltool/cups_side_values.h"

#include "labeltool/args.h"
#include "labeltool/specid.h"

bool CupsSideTakesPrinter(std::string_view printer) {
  return !printer.empty() && printer.size() <= kMaxCupsPrinterLength &&
         printer.find('/') == std::string_view::npos;
}

bool CupsSideTakesLabelName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxLabelNameLength && !HasControlByte(name);
}

bool CupsSideTakesWidth(int64_t nWidthMm) {
  return nWidthMm > 0 && nWidthMm <= kMaxCupsWidthMm;
}

// Unlike the width, the height has no upper limit here.
bool CupsSideTakesHeight(int64_t nHeightMm) {
  return nHeightMm > 0;
}
