// Taking a custom label format out of a CUPS queue's PPD.
#ifndef KX_FORMATCUPS_PPD_REMOVE_H_
#define KX_FORMATCUPS_PPD_REMOVE_H_

#include <cstdint>

#include "formatcups/cups_request.h"
#include "ppdfiles/ppd_formats.h"

// Rewrites the PPD without every line that holds the named format's spec id
// (found by FindPpdSpecIdByName, ppdfiles/ppd_formats.h), except the four
// default lines, which fall back to the model's default media. 0 removed, 1 no format of
// that name (the PPD untouched, no copy made), -1 the PPD cannot be read or
// replaced (errno set; the PPD unchanged, no copy left). The PPD keeps its
// owner, group and mode. The PPD is read twice: once to find the spec id,
// once to write the copy.
int32_t RemovePpdLabelFormat(CupsLabelRequest request);

#endif  // KX_FORMATCUPS_PPD_REMOVE_H_
