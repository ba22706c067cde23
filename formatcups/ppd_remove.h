// Taking a custom label format out of a CUPS queue's PPD.
#ifndef KX_FORMATCUPS_PPD_REMOVE_H_
#define KX_FORMATCUPS_PPD_REMOVE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/lookup.h"
#include "formatcups/cups_request.h"
#include "formatcups/ppd_encoding.h"

// Finds the spec id of the label named `label_name` (exactly, case counts)
// in the first "*PageSize" line that names it, in the encoding that the
// PPD declares (ReadPpdNameEncoding) or as given; hex forms in the PPD's
// name text are decoded first. Other lines are passed over even when they
// hold a label key. kError (errno set) when the PPD cannot be read, a PPD
// that does not exist included: a queue's PPD is never optional.
Lookup FindPpdSpecIdByName(const std::string& path, std::string_view label_name,
                           std::string* spec_id);

// True when `text` (a PPD line up to its first zero byte) is the "*PageSize"
// entry of the label `label_name`, written in a PPD of that encoding or as
// given; its spec id is then in `spec_id`.
bool IsPageSizeEntryOf(std::string_view text, std::string_view label_name, std::string* spec_id,
                       PpdNameEncoding encoding = PpdNameEncoding::kAsGiven);

// Rewrites the PPD without every line that holds the named format's spec id
// (found as FindPpdSpecIdByName finds it), except the four default lines,
// which fall back to the model's default media. 0 removed, 1 no format of
// that name (the PPD untouched, no copy made), -1 the PPD cannot be read or
// replaced (errno set; the PPD unchanged, no copy left). The PPD keeps its
// owner, group and mode. The PPD is read twice: once to find the spec id,
// once to write the copy.
int32_t RemovePpdLabelFormat(CupsLabelRequest request);

#endif  // KX_FORMATCUPS_PPD_REMOVE_H_
