// Adding a custom label format on the spooler side.
#ifndef KX_FORMATLPR_ADD_FORMAT_H_
#define KX_FORMATLPR_ADD_FORMAT_H_

#include <string>

#include "common/models.h"
#include "formatlpr/lpr_request.h"

// Adds the format of the request: makes its spec id from one clock reading,
// has kxformatcups add it to the queue's PPD under that spec id, then puts
// the custom label line after every "[CustomTape]" line of the func file and
// appends the paperinf and ImagingArea lines. Files are rewritten one after
// the other, each whole or not at all.
//
// Returns 0 added; -1 a file could not be read or replaced, errno tells why,
// and what was done before it stays done; -2 kxformatcups failed and nothing
// here was touched. Putting the files before a failure back is the caller's
// part (ModelChange).
int AddLabelFormat(LprLabelRequest request, std::string_view root = kInstalledRoot);

#endif  // KX_FORMATLPR_ADD_FORMAT_H_
