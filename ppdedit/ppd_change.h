// The change kxformatcups makes to a CUPS queue's PPD, in one home:
// kxformatcups makes it, and kxformatlpr's dry run previews it by the same
// code (RewriteMode::kPreview, labelformat/rewrite.h), so the two cannot
// disagree on what becomes of the PPD.
//
// A removal takes out every line that holds the named format's spec id
// (found by FindPpdSpecIdByName, ppdfiles/ppd_formats.h), but the four
// default lines that name it, which fall back to the model's default media.
// An add takes out a format of the same name so, and in the same pass
// writes the new format's PageSize and PageRegion choices (just before
// every line that closes those options) and its ImageableArea and
// PaperDimension entries (just before the first remaining entry of each
// kind), keyed by szSpecId, or by a spec id made here when that is empty.
// The PPD keeps its owner, group and mode; a PPD whose bytes would stay
// the same is left alone.
#ifndef KX_PPDEDIT_PPD_CHANGE_H_
#define KX_PPDEDIT_PPD_CHANGE_H_

#include <cstdint>

#include "common/replace_file.h"
#include "labelformat/rewrite.h"
#include "ppdedit/cups_request.h"

// The tag field of a spec id that this tool makes itself (no -specid given).
// It names no tape and holds none of the tape tags, so such a format keeps
// the printable width computed from its millimetres; it is 10 characters, so
// the spec id keeps its 25-character layout.
constexpr const char* kCupsOwnTag = "_kxCustom_";

// How a change of the PPD is made: replaced or previewed, with what is
// told before the new PPD is renamed into place (kxformatcups under a
// kxformatlpr change notes it in the journal), and whether it changed.
struct PpdChange {
  RewriteMode mode = RewriteMode::kReplace;
  ReplaceFile::BeforeRename before_rename = nullptr;
  bool changed = false;  // set: the PPD was (or would be) replaced
};

// The removal: 0 removed, 1 no format of that name (the PPD untouched, no
// copy made), -1 the PPD cannot be read or replaced (errno set; the PPD
// unchanged, no copy left).
int32_t RemovePpdLabelFormat(CupsLabelRequest request, PpdChange* change);

// The add, which replaces a format of the same name: 0 done, -1 as above.
int32_t AddPpdLabelFormat(CupsLabelRequest request, PpdChange* change);

// Says on standard error that the PPD at the path failed, with the system's text for
// errno: a PPD that is not there as its queue's, "queue office has no PPD:
// /etc/cups/ppd/office.ppd: No such file or directory". Keeps errno.
void DiagnosePpdFailure(const char* pszPpdPath);

#endif  // KX_PPDEDIT_PPD_CHANGE_H_
