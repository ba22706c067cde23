// Deleting a custom label format on the spooler side.
#ifndef KX_FORMATLPR_REMOVE_FORMAT_H_
#define KX_FORMATLPR_REMOVE_FORMAT_H_

#include <string>

#include "common/models.h"
#include "formatlpr/lpr_request.h"

// Deletes the format named `szLabelName`: has kxformatcups take it out of
// the queue's PPD, finds its spec id in the func file, and takes every line
// holding that spec id out of the func, paperinf and ImagingArea files; rc
// lines holding it fall back to the model's default media. Files are
// rewritten one after the other, each whole or not at all.
//
// Returns 0 deleted; 1 no format of that name (in the func file, or then in
// the paperinf file, which the func file has already lost it from; a file
// that does not exist holds none); -1 a file could not be read (a lookup's
// included) or replaced, errno tells why, and the files before it stay
// rewritten; -2 kxformatcups failed and nothing here was touched. Putting
// the files before a failure back is the caller's part (ModelChange).
int RemoveLabelFormat(LprLabelRequest request, std::string_view root = kInstalledRoot);

#endif  // KX_FORMATLPR_REMOVE_FORMAT_H_
