#include "common/models.h"

#include <algorithm>
#include <array>

// The list of the models; a build may name another (the test of a model
// added by one line does).
#ifndef KX_MODELS_DEF
#define KX_MODELS_DEF "common/models.def"
#endif

namespace {

// A model and its turn in kxformatlpr's lookup.
struct ModelRow {
  ModelInfo info;
  size_t nFragmentTurn;
};

constexpr ModelRow kRows[] = {
#define KX_MODEL(id, fragment, turn, type, cups, display, media_key, media, name) \
  {{#id, fragment, type, cups, display, media_key, media, name}, turn},
#include KX_MODELS_DEF
#undef KX_MODEL
};

constexpr std::array<ModelInfo, std::size(kRows)> MakeModels() {
  std::array<ModelInfo, std::size(kRows)> models{};
  for (size_t row = 0; row < models.size(); ++row) {
    models[row] = kRows[row].info;
  }
  return models;
}

constexpr std::array<ModelInfo, std::size(kRows)> kModels = MakeModels();

// kxformatlpr's order of the fragments, as rows of kModels. Every turn from
// 0 to the last row's must be taken by exactly one model; the build fails
// otherwise.
constexpr std::array<size_t, std::size(kRows)> MakeFragmentOrder() {
  constexpr size_t kUnset = std::size(kRows);
  std::array<size_t, std::size(kRows)> order{};
  order.fill(kUnset);
  for (size_t row = 0; row < std::size(kRows); ++row) {
    const size_t turn = kRows[row].nFragmentTurn;
    if (turn >= order.size() || order[turn] != kUnset) {
      throw "each model needs a turn of its own, from 0 on";  // not a constant: fails the build
    }
    order[turn] = row;
  }
  return order;
}

constexpr std::array<size_t, std::size(kRows)> kFragmentOrder = MakeFragmentOrder();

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

// `format` with every "%s" replaced by `model`.
std::string FillModel(std::string_view format, std::string_view model) {
  std::string text;
  for (size_t at = format.find("%s"); at != std::string_view::npos; at = format.find("%s")) {
    text.append(format.substr(0, at)).append(model);
    format.remove_prefix(at + 2);
  }
  return text.append(format);
}

}  // namespace

std::span<const ModelInfo> AllModelInfos() {
  return kModels;
}

const ModelInfo* FindModelByExactId(std::string_view id) {
  for (const ModelInfo& model : kModels) {
    if (id == model.pszId) {
      return &model;
    }
  }
  return nullptr;
}

std::string ModelIdList() {
  std::string ids;
  for (const ModelInfo& model : kModels) {
    ids += (ids.empty() ? "" : ", ") + std::string(model.pszId);
  }
  return ids;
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

const ModelInfo* FindCupsSideModel(std::string_view program_name) {
  for (const ModelInfo& model : kModels) {
    if (model.bCupsSide && Holds(program_name, model.pszId)) {
      return &model;
    }
  }
  return nullptr;
}

std::string ModelFilePath(ModelFile file, std::string_view model, std::string_view root) {
  const auto entry = std::ranges::find(kModelFileFormats, file, &ModelFileFormat::file);
  return std::string(root) + FillModel(entry->format, model);
}

std::string_view PrinterOfPpdPath(std::string_view ppd_path) {
  if (ppd_path.size() > kPpdFolder.size() + kPpdSuffix.size() && ppd_path.starts_with(kPpdFolder) &&
      ppd_path.ends_with(kPpdSuffix)) {
    ppd_path.remove_prefix(kPpdFolder.size());
    ppd_path.remove_suffix(kPpdSuffix.size());
  }
  return ppd_path;
}

const char* PrinterNameFault(std::string_view printer) {
  if (printer.empty()) {
    return "an empty printer name";
  }
  if (printer.size() > kMaxPrinterNameLength) {
    return "a printer name longer than its PPD's path can take";
  }
  if (printer.find('/') != std::string_view::npos) {
    return "a printer name holds no \"/\"";
  }
  if (std::any_of(printer.begin(), printer.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return "a printer name holds no control character";
  }
  return nullptr;
}
