// Adding a custom label format on the spooler side.
#ifndef KX_FORMATLPR_ADD_FORMAT_H_
#define KX_FORMATLPR_ADD_FORMAT_H_

#include <string>
#include <string_view>

#include "common/models.h"
#include "formatlpr/lpr_request.h"

// The result of an add to a func file without a "[CustomTape]" line: the
// label would be listed nowhere, so the add stops there.
constexpr int kNoCustomTapeSection = -3;

// The func file line under which custom labels are listed.
constexpr std::string_view kCustomTapeSection = "[CustomTape]";

// The tag field of the request's spec id: its tape's tag, or on the
// roll-label models, which have no tape, a tag of their own.
std::string_view SpecIdTagOf(const LprLabelRequest& request);

// The spec id of an add of the request, from one reading of the clock.
std::string NewSpecIdOf(const LprLabelRequest& request);

// Adds the format of the request under `szNewSpecId` (or, when that is
// empty, a spec id made from one clock reading first of all): has
// kxformatcups add it to the queue's PPD under that spec id, then puts
// the custom label line after every "[CustomTape]" line of the func file and
// appends the paperinf and ImagingArea lines. A line added after a last line
// without a newline gets one first. Files are rewritten one after the other,
// each whole or not at all.
//
// Returns 0 added; -1 a file could not be read or replaced, errno tells why,
// and what was done before it stays done; -2 kxformatcups failed and nothing
// here was touched; kNoCustomTapeSection the func file has no "[CustomTape]"
// line and was left as it was, the PPD already changed. Putting the files
// back after a failure is the caller's part (formatlpr/model_change.h).
int AddLabelFormat(LprLabelRequest request, std::string_view root = kInstalledRoot);

#endif  // KX_FORMATLPR_ADD_FORMAT_H_
