// The values kxformatcups takes on its command line: one rule for both
// label tools.
//
// kxformatcups reads its -P, -n, -d, -w and -h values by these tests. A
// value it refuses ends it with its usage listing and status 0, which
// kxformatlpr cannot tell from success; had kxformatlpr gone on, its files
// would name a format the PPD does not have. So kxformatlpr, before it
// changes anything, tests the values it will hand to kxformatcups by the
// same rule, and takes a value that fails as a fault of its own command
// line.
#ifndef KX_LABELARGS_CUPS_SIDE_VALUES_H_
#define KX_LABELARGS_CUPS_SIDE_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/models.h"

// The longest printer name whose PPD path fits the PPD path field of
// kxformatcups' request (common/models.h).
constexpr size_t kMaxCupsPrinterLength = kMaxPrinterNameLength;

// The largest width whose product with 360 (dots per inch) stays in 64 bits.
constexpr int64_t kMaxCupsWidthMm = std::numeric_limits<int64_t>::max() / 360;

// A printer name by the one rule of common/models.h: 1 to
// kMaxCupsPrinterLength bytes without "/" or a control character; it names
// a file in the PPD folder.
bool CupsSideTakesPrinter(std::string_view printer);

// Why a printer name is refused, for the line before the usage listing
// (common/diagnostics.h); nullptr when it is taken.
const char* CupsSidePrinterFault(std::string_view printer);

// A label name of 1 to 32 bytes without a control byte, which would split
// the lines the name is written into.
bool CupsSideTakesLabelName(std::string_view name);

// Sizes in millimetres: greater than 0; a width up to kMaxCupsWidthMm.
bool CupsSideTakesWidth(int64_t nWidthMm);
bool CupsSideTakesHeight(int64_t nHeightMm);

#endif  // KX_LABELARGS_CUPS_SIDE_VALUES_H_
