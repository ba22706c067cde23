#include "formatlpr/remove_format.h"

#include <string_view>
#include <vector>

#include "formatlpr/cups_child.h"
#include "labelformat/lines.h"
#include "modelfiles/label_lines.h"

namespace {

// The rc line that replaces a line naming a deleted format.
std::string DefaultMediaLine(int32_t nModelType) {
  const ModelInfo& model = ModelOfType(nModelType);
  return std::string(model.pszMediaKey) + "=" + model.pszDefaultMedia + "\n";
}

// True when the line, as far as a text search sees it, holds the spec id.
bool HoldsSpecId(const LineReader& line, std::string_view spec_id) {
  return line.text().find(spec_id) != std::string_view::npos;
}

// Rewrites `path` without the lines that hold the spec id.
int DropSpecIdLines(const std::string& path, const std::string& spec_id) {
  return RewriteFile(path, ReplaceFile::Options{}, [&](const LineReader& line, FILE* copy) {
    return HoldsSpecId(line, spec_id) || CopyLine(line, copy);
  });
}

// Rewrites `path` with every line that holds the spec id replaced whole by
// `replacement`.
int ReplaceSpecIdLines(const std::string& path, const std::string& spec_id,
                       const std::string& replacement) {
  return RewriteFile(path, ReplaceFile::Options{}, [&](const LineReader& line, FILE* copy) {
    if (HoldsSpecId(line, spec_id)) {
      return WriteAll(replacement, copy) >= 0;
    }
    return CopyLine(line, copy);
  });
}

// Looks the request's name up in `szFilePath`: 0 found, its spec id in
// `spec_id`; 1 not there; -1 the file could not be read (errno).
int LookUp(const LprLabelRequest& request, std::string* spec_id) {
  switch (FindSpecIdByName(request.szFilePath, request.szLabelName, spec_id)) {
    case Lookup::kFound:
      return 0;
    case Lookup::kNotFound:
      return 1;
    case Lookup::kError:
      break;
  }
  return FileFailed(request.szFilePath);
}

}  // namespace

int RemoveLabelFormat(LprLabelRequest request, std::string_view root) {
  const std::vector<std::string> args = {
      "-P", request.szPrinter, "-d", request.szLabelName, "-show", "1"};
  if (RunCupsTool(ModelFilePath(ModelFile::kCupsTool, request.szModel, root), args) != 0) {
    return -2;
  }

  std::string spec_id;
  request.szFilePath = ModelFilePath(ModelFile::kFunc, request.szModel, root);
  if (const int result = LookUp(request, &spec_id); result != 0) {
    return result;
  }
  if (DropSpecIdLines(request.szFilePath, spec_id) != 0) {
    return FileFailed(request.szFilePath);
  }

  // The paperinf file names the format again; its spec id rules from here.
  request.szFilePath = ModelFilePath(ModelFile::kPaperinf, request.szModel, root);
  if (const int result = LookUp(request, &spec_id); result != 0) {
    return result;
  }
  if (DropSpecIdLines(request.szFilePath, spec_id) != 0) {
    return FileFailed(request.szFilePath);
  }

  request.szFilePath = ModelFilePath(ModelFile::kRc, request.szModel, root);
  if (ReplaceSpecIdLines(request.szFilePath, spec_id, DefaultMediaLine(request.nModelType)) != 0) {
    return FileFailed(request.szFilePath);
  }

  request.szFilePath = ModelFilePath(ModelFile::kImagingArea, request.szModel, root);
  if (DropSpecIdLines(request.szFilePath, spec_id) != 0) {
    return FileFailed(request.szFilePath);
  }
  return 0;
}
