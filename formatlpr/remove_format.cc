#include "formatlpr/remove_format.h"

#include <string_view>
#include <vector>

#include "common/diagnostics.h"
#include "formatlpr/cups_child.h"
#include "labelformat/lines.h"
#include "modelfiles/label_lines.h"

namespace {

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

// The line that selects a format as the model's media, as kxprintset
// writes it.
std::string MediaLine(const ModelInfo& model, std::string_view media) {
  return std::string(model.pszMediaKey) + "=" + std::string(media) + "\n";
}

// Rewrites the rc file at `path`: every line that holds the spec id falls
// back to the model's default media, but a line that selects the format
// selects the new one instead when an add replaces it. `kept` tells
// whether a line did.
int ResetRcLines(const std::string& path, const LprLabelRequest& request,
                 const std::string& spec_id, bool* kept) {
  const ModelInfo& model = ModelOfType(request.nModelType);
  const std::string fallback = MediaLine(model, model.pszDefaultMedia);
  const std::string moved = MediaLine(model, request.szNewSpecId);
  const bool adding = !request.szNewSpecId.empty();
  return RewriteFile(path, ReplaceFile::Options{}, [&](const LineReader& line, FILE* copy) {
    if (!HoldsSpecId(line, spec_id)) {
      return CopyLine(line, copy);
    }
    const bool keep = adding && SelectsSpecId(line.text(), model, spec_id);
    *kept = *kept || keep;
    return WriteAll(keep ? moved : fallback, copy) >= 0;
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
  bool kept = false;
  if (ResetRcLines(request.szFilePath, request, spec_id, &kept) != 0) {
    return FileFailed(request.szFilePath);
  }
  if (kept) {
    SaySelectionKept(request.szFilePath, request, request.szNewSpecId);
  }

  request.szFilePath = ModelFilePath(ModelFile::kImagingArea, request.szModel, root);
  if (DropSpecIdLines(request.szFilePath, spec_id) != 0) {
    return FileFailed(request.szFilePath);
  }
  return 0;
}

bool SelectsSpecId(std::string_view line, const ModelInfo& model, std::string_view spec_id) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  std::string setting;
  for (const char c : line) {
    if (c != ' ' && c != '\t') {
      setting += c;
    }
  }
  return setting == std::string(model.pszMediaKey) + "=" + std::string(spec_id);
}

void SaySelectionKept(const std::string& rc_path, const LprLabelRequest& request,
                      std::string_view new_spec_id) {
  const ModelInfo& model = ModelOfType(request.nModelType);
  Diagnose("%s: %s keeps \"%s\" selected, under its new spec id %.*s", rc_path.c_str(),
           model.pszMediaKey, request.szLabelName.c_str(), static_cast<int>(new_spec_id.size()),
           new_spec_id.data());
}
