#include "formatlpr/add_format.h"

#include <string_view>
#include <vector>

#include "formatlpr/cups_child.h"
#include "labeltool/lines.h"
#include "labeltool/specid.h"

namespace {

// The func file line under which custom labels are listed.
constexpr std::string_view kCustomTapeSection = "[CustomTape]";

// The paperinf line, in the tape or the roll-label form.
std::string PaperinfLine(const LprLabelRequest& request, const std::string& spec_id) {
  const PaperinfValues values = IsRollLabelModel(request.nModelType)
                                    ? RollPaperinfValues(request.nWidthMm, request.nHeightMm)
                                    : TapePaperinfValues(request.nWidthDots, request.nHeightMm);
  return FormatPaperinfLine(spec_id, request.szLabelName, values.width, values.length);
}

// Rewrites `path` with `text` written after every line holding `anchor`.
int InsertAfterAnchors(const std::string& path, std::string_view anchor, const std::string& text) {
  return RewriteFile(path, ReplaceFile::Options{}, [&](const LineReader& line, FILE* copy) {
    if (!CopyLine(line, copy)) {
      return false;
    }
    return line.text().find(anchor) == std::string_view::npos || WriteAll(text, copy) >= 0;
  });
}

// Rewrites `path` unchanged with `text` appended after its last byte.
int Append(const std::string& path, const std::string& text) {
  return RewriteFile(path, ReplaceFile::Options{}, CopyLine,
                     [&](FILE* copy) { return WriteAll(text, copy) >= 0; });
}

}  // namespace

int AddLabelFormat(LprLabelRequest request, std::string_view root) {
  // The roll-label models have no tape; their spec ids carry a tag of their own.
  const std::string_view tag =
      IsRollLabelModel(request.nModelType) ? std::string_view(kRollLabelTag) : request.szTapeTag;
  const std::string spec_id =
      NewSpecId(tag, request.szLabelName, request.nWidthMm, request.nHeightMm);

  const std::vector<std::string> args = {"-P",      request.szPrinter,
                                         "-n",      request.szLabelName,
                                         "-w",      std::to_string(request.nWidthMm),
                                         "-h",      std::to_string(request.nHeightMm),
                                         "-specid", spec_id,
                                         "-show",   "1"};
  if (RunCupsTool(ModelFilePath(ModelFile::kCupsTool, request.szModel, root), args) != 0) {
    return -2;
  }

  request.szFilePath = ModelFilePath(ModelFile::kFunc, request.szModel, root);
  if (InsertAfterAnchors(request.szFilePath, kCustomTapeSection,
                         FormatCustomLabelLine(spec_id, request.szLabelName)) != 0) {
    return -1;
  }

  request.szFilePath = ModelFilePath(ModelFile::kPaperinf, request.szModel, root);
  if (Append(request.szFilePath, PaperinfLine(request, spec_id)) != 0) {
    return -1;
  }

  request.szFilePath = ModelFilePath(ModelFile::kImagingArea, request.szModel, root);
  if (Append(request.szFilePath,
             FormatImagingAreaLine(spec_id, request.nWidthDots, request.nHeightMm)) != 0) {
    return -1;
  }
  return 0;
}
