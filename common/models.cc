#include "common/models.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// Writes texts one after the other into a buffer, as one C string.
class PathWriter {
 public:
  explicit PathWriter(std::span<char> buffer) : buffer_(buffer) {}

  void Append(std::string_view text) {
    if (text.empty()) {
      return;  // an empty view may have no data to copy from
    }
    if (fits_ && text.size() < buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, text.data(), text.size());
      used_ += text.size();
    } else {
      fits_ = false;
    }
  }

  // True when everything fitted; the text is then ended.
  bool Finish() {
    if (fits_ && used_ < buffer_.size()) {
      buffer_[used_] = '\0';
      return true;
    }
    return false;
  }

 private:
  std::span<char> buffer_;
  size_t used_ = 0;
  bool fits_ = true;
};

// Writes `format` with every "%s" replaced by `model`.
void FillModel(std::string_view format, std::string_view model, PathWriter* path) {
  for (size_t at = format.find("%s"); at != std::string_view::npos; at = format.find("%s")) {
    path->Append(std::string_view(format.data(), at));
    path->Append(model);
    format.remove_prefix(at + 2);
  }
  path->Append(format);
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

bool WriteModelFilePath(ModelFile file, std::string_view model, std::span<char> buffer,
                        std::string_view root) {
  for (const ModelFileFormat& entry : kModelFileFormats) {
    if (entry.file == file) {
      PathWriter path(buffer);
      path.Append(root);
      FillModel(entry.format, model, &path);
      return path.Finish();
    }
  }
  return false;
}

std::string_view PrinterOfPpdPath(std::string_view ppd_path) {
  // std::equal rather than starts_with and ends_with, which an unoptimised
  // build calls through a check that needs the C++ runtime library.
  if (ppd_path.size() > kPpdFolder.size() + kPpdSuffix.size() &&
      std::equal(kPpdFolder.begin(), kPpdFolder.end(), ppd_path.begin()) &&
      std::equal(kPpdSuffix.rbegin(), kPpdSuffix.rend(), ppd_path.rbegin())) {
    ppd_path.remove_prefix(kPpdFolder.size());
    ppd_path.remove_suffix(kPpdSuffix.size());
  }
  return ppd_path;
}
