// Adding a custom label format to a CUPS queue's PPD.
#ifndef KX_FORMATCUPS_PPD_ADD_H_
#define KX_FORMATCUPS_PPD_ADD_H_

#include <cstdint>

#include "formatcups/cups_request.h"

// The tag field of a spec id that this tool makes itself (no -specid given).
// It names no tape and holds none of the tape tags, so such a format keeps
// the printable width computed from its millimetres; it is 10 characters, so
// the spec id keeps its 25-character layout.
constexpr const char* kCupsOwnTag = "_kxCustom_";

// Adds the format's PageSize and PageRegion choices (just before every line
// that closes those options) and its ImageableArea and PaperDimension
// entries (just before the first entry of each kind), keyed by szSpecId, or
// by a spec id made here when that is empty. 0 done, -1 the PPD cannot be
// read or replaced (errno set; the PPD unchanged, no copy left). The PPD
// keeps its owner, group and mode.
int32_t AddPpdLabelFormat(CupsLabelRequest request);

// The same add for a name that the PPD does not hold yet, looked for while
// the copy is written, so that a new name costs one rewrite and no removal:
// 0 added, 1 the PPD already holds a "*PageSize" entry of that name and was
// left untouched (take the older format out, then add), -1 as above.
int32_t AddPpdLabelFormatIfNew(CupsLabelRequest request);

#endif  // KX_FORMATCUPS_PPD_ADD_H_
