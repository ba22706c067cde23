/*
 * Tests single values against the limits for kxformatcups, each by a pure function without output;
 * the printer test is derived from the fault text, so the two cannot disagree.
 */
#include "labelargs/cups_side_values.h"

#include "labelargs/args.h"
#include "modelfiles/spec_id_layout.h"

bool CupsSideTakesPrinter(std::string_view printer) {
  return CupsSidePrinterFault(printer) == nullptr;
}

const char* CupsSidePrinterFault(std::string_view printer) {
  return PrinterNameFault(printer);
}

bool CupsSideTakesLabelName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxLabelNameLength && !HasControlByte(name);
}

bool CupsSideTakesWidth(int64_t nWidthMm) {
  // The bound keeps nWidthMm * 360 within 64 bits.
  return nWidthMm > 0 && nWidthMm <= kMaxCupsWidthMm;
}

bool CupsSideTakesHeight(int64_t nHeightMm) {
  return nHeightMm > 0;
}
