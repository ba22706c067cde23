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
// Before an add (`szNewSpecId` set), the rc line that selects the format,
// "<media key>=<spec id>", selects the new spec id instead, and standard
// error says so: an add that replaces the selected format keeps it
// selected.
//
// Returns 0 deleted; 1 no format of that name (in the func file, or then in
// the paperinf file, which the func file has already lost it from; a file
// that does not exist holds none); -1 a file could not be read (a lookup's
// included) or replaced, errno tells why, and the files before it stay
// rewritten; -2 kxformatcups failed and nothing here was touched. Putting
// the files before a failure back is the caller's part (ModelChange).
int RemoveLabelFormat(LprLabelRequest request, std::string_view root = kInstalledRoot);

// True when the rc line `line` (its line end included or not) selects the
// format `spec_id` as the model's media, as kxprintset reads it: the media
// key, "=" and the spec id, blanks aside.
bool SelectsSpecId(std::string_view line, const ModelInfo& model, std::string_view spec_id);

// Says on standard error that the rc file at `rc_path` selected the format
// the add of `request` replaces, and now selects `new_spec_id`.
void SaySelectionKept(const std::string& rc_path, const LprLabelRequest& request,
                      std::string_view new_spec_id);

#endif  // KX_FORMATLPR_REMOVE_FORMAT_H_
