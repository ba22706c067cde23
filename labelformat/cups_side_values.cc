/*
 * Decides which printer names, label names and sizes are taken, without printing or changing
 * anything. The printer test asks CupsSidePrinterFault and takes a name exactly when no fault text
 * comes back, so a rule added there reaches both.
 */
#include "labelformat/cups_side_values.h"

#include "labelformat/args.h"
#include "labelformat/specid.h"

bool CupsSideTakesPrinter(std::string_view printer) {
  return CupsSidePrinterFault(printer) == nullptr;
}

// The texts are string literals, so the caller may keep the pointer and must not free it.
const char* CupsSidePrinterFault(std::string_view printer) {
  if (printer.empty()) {
    return "an empty printer name";
  }
  if (printer.size() > kMaxCupsPrinterLength) {
    return "a printer name longer than its PPD's path can take";
  }
  if (printer.find('/') != std::string_view::npos) {
    return "a printer name holds no \"/\"";
  }
  return nullptr;
}

bool CupsSideTakesLabelName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxLabelNameLength && !HasControlByte(name);
}

bool CupsSideTakesWidth(int64_t nWidthMm) {
  return nWidthMm > 0 && nWidthMm <= kMaxCupsWidthMm;
}

bool CupsSideTakesHeight(int64_t nHeightMm) {
  return nHeightMm > 0;
}
