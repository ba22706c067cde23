#include "common/models.h"

#include <algorithm>
#include <array>

namespace {

constexpr ModelInfo kModels[] = {
#define KX_MODEL(id, fragment, type, cups, display, media_key, media) \
  {#id, fragment, type, cups, display, media_key, media},
#include "common/models.def"
#undef KX_MODEL
};

// kxformatlpr's order of the fragments, as rows of kModels: "lt7300wf"
// comes before "lt7100n" and "lt7100".
constexpr std::array<size_t, std::size(kModels)> kFragmentOrder = {0, 1, 2, 3, 6, 4, 5};

// Path formats; every "%s" stands for the model id.
struct ModelFileFormat {
  ModelFile file;
  const char* format;
};
constexpr ModelFileFormat kModelFileFormats[] = {
    {ModelFile::kCupsTool, "/opt/kelvox/%s/bin/lpd/kxformatcups_%s"},
    {ModelFile::kFunc, "/opt/kelvox/%s/bin/inf/kx%sfunc"},
    {ModelFile::kPaperinf, "/opt/kelvox/%s/bin/inf/paperinf%s"},
    {ModelFile::kRc, "/opt/kelvox/%s/bin/inf/kx%src"},
    {ModelFile::kImagingArea, "/opt/kelvox/%s/bin/inf/ImagingArea"},
    // What an unfinished kxformatlpr run leaves for the next one to undo.
    {ModelFile::kUndoJournal, "/opt/kelvox/%s/bin/inf/kxformatlpr.undo"},
};

bool Holds(std::string_view name, const char* text) {
  return name.find(text) != std::string_view::npos;
}

// Replaces every "%s" of `format` with `model`.
std::string FillModel(std::string_view format, std::string_view model) {
  std::string path;
  size_t from = 0;
  for (size_t at = format.find("%s"); at != std::string_view::npos; at = format.find("%s", from)) {
    path.append(format.substr(from, at - from));
    path += model;
    from = at + 2;
  }
  path.append(format.substr(from));
  return path;
}

}  // namespace

std::span<const ModelInfo> AllModelInfos() {
  return kModels;
}

const ModelInfo* FindModelById(std::string_view program_name) {
  for (const ModelInfo& model : kModels) {
    if (Holds(program_name, model.pszId)) {
      return &model;
    }
  }
  return nullptr;
}

const ModelInfo* FindModelByFragment(std::string_view program_name) {
  for (const size_t row : kFragmentOrder) {
    if (Holds(program_name, kModels[row].pszFragment)) {
      return &kModels[row];
    }
  }
  return nullptr;
}

bool HoldsCupsSideModelId(std::string_view program_name) {
  return std::ranges::any_of(kModels, [&](const ModelInfo& model) {
    return model.bCupsSide && Holds(program_name, model.pszId);
  });
}

const ModelInfo& ModelOfType(int32_t nModelType) {
  const int32_t type = std::clamp(nModelType, 0, kTapeModelType);
  return *std::ranges::find(kModels, type, &ModelInfo::nModelType);
}

std::string ModelFilePath(ModelFile file, std::string_view model, const std::string& root) {
  for (const ModelFileFormat& entry : kModelFileFormats) {
    if (entry.file == file) {
      return root + FillModel(entry.format, model);
    }
  }
  return {};
}

std::string PpdFilePath(std::string_view printer, const std::string& root) {
  return root + std::string(kPpdFolder) + std::string(printer) + std::string(kPpdSuffix);
}

std::string_view PrinterOfPpdPath(std::string_view ppd_path) {
  if (ppd_path.size() > kPpdFolder.size() + kPpdSuffix.size() && ppd_path.starts_with(kPpdFolder) &&
      ppd_path.ends_with(kPpdSuffix)) {
    ppd_path.remove_prefix(kPpdFolder.size());
    ppd_path.remove_suffix(kPpdSuffix.size());
  }
  return ppd_path;
}
