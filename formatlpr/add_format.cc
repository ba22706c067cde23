/*
 * Registers a custom label in the queue's PPD through the kxformatcups tool, then in the func,
 * paperinf and ImagingArea files. One spec id, settled first, ties the entries together. The steps
 * run in a fixed order and stop at the first failure, so the return value tells how far the add
 * got.
 */
#include "formatlpr/add_format.h"

#include <string_view>
#include <vector>

#include "formatlpr/cups_child.h"
#include "labelformat/lines.h"
#include "labelformat/specid.h"

namespace {

// The paperinf line, in the tape or the roll-label form.
std::string PaperinfLine(const LprLabelRequest& request, const std::string& spec_id) {
  // Roll labels are measured from the width in mm, tapes from the width in dots, so the request
  // must carry the one its model uses.
  const PaperinfValues values = IsRollLabelModel(request.nModelType)
                                    ? RollPaperinfValues(request.nWidthMm, request.nHeightMm)
                                    : TapePaperinfValues(request.nWidthDots, request.nHeightMm);
  return FormatPaperinfLine(spec_id, request.szLabelName, values.width, values.length);
}

// Rewrites `path` with `text` written after every line holding `anchor`.
// A file without such a line is left as it is, and the result is 1.
int InsertAfterAnchors(const std::string& path, std::string_view anchor, const std::string& text) {
  // Set while the lines are copied and read by the last callback, which decides whether the copy
  // replaces the file.
  bool anchored = false;
  return RewriteFile(
      path, ReplaceFile::Options{},
      [&](const LineReader& line, FILE* copy) {
        // The line goes out before the new text, so a new label lands directly under its heading,
        // above older ones.
        if (!CopyLine(line, copy)) {
          return false;
        }
        // The anchor may stand anywhere in the text, so a remark such as "# see [CustomTape]
        // below" counts too. The match is case-sensitive.
        if (line.text().find(anchor) == std::string_view::npos) {
          return true;
        }
        anchored = true;
        return WriteLinesAfter(line, text, copy);
      },
      nullptr, [&] { return anchored; });
}

}  // namespace

// The view may point into the request and must not outlive it.
std::string_view SpecIdTagOf(const LprLabelRequest& request) {
  return IsRollLabelModel(request.nModelType) ? std::string_view(kRollLabelTag)
                                              : std::string_view(request.szTapeTag);
}

std::string NewSpecIdOf(const LprLabelRequest& request) {
  return NewSpecId(SpecIdTagOf(request), request.szLabelName, request.nWidthMm, request.nHeightMm);
}

int AddLabelFormat(LprLabelRequest request, std::string_view root) {
  // Made once and reused: a second clock reading could give the files an id that differs from the
  // PPD's.
  const std::string spec_id =
      request.szNewSpecId.empty() ? NewSpecIdOf(request) : request.szNewSpecId;

  const std::vector<std::string> args = {"-P",      request.szPrinter,
                                         "-n",      request.szLabelName,
                                         "-w",      std::to_string(request.nWidthMm),
                                         "-h",      std::to_string(request.nHeightMm),
                                         "-specid", spec_id,
                                         "-show",   "1"};
  // This runs before any file is touched, which is what lets -2 mean that the files are unchanged.
  if (RunCupsTool(ModelFilePath(ModelFile::kCupsTool, request.szModel, root), args) != 0) {
    return -2;
  }

  request.szFilePath = ModelFilePath(ModelFile::kFunc, request.szModel, root);
  // 0 means listed, 1 no anchor line, and anything else a file error with errno set.
  const int listed = InsertAfterAnchors(request.szFilePath, kCustomTapeSection,
                                        FormatCustomLabelLine(spec_id, request.szLabelName));
  if (listed != 0) {
    // A label listed nowhere would never be offered by kxprintset.
    return listed == 1 ? kNoCustomTapeSection : FileFailed(request.szFilePath);
  }

  request.szFilePath = ModelFilePath(ModelFile::kPaperinf, request.szModel, root);
  if (AppendLines(request.szFilePath, ReplaceFile::Options{}, PaperinfLine(request, spec_id)) !=
      0) {
    return FileFailed(request.szFilePath);
  }

  request.szFilePath = ModelFilePath(ModelFile::kImagingArea, request.szModel, root);
  if (AppendLines(request.szFilePath, ReplaceFile::Options{},
                  FormatImagingAreaLine(spec_id, request.nWidthDots, request.nHeightMm)) != 0) {
    return FileFailed(request.szFilePath);
  }
  return 0;
}
