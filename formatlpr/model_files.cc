/*
 * Builds a model file's path by finding its row in a constant table, filling the model id into
 * that row's format and putting the root in front.
 */
#include "formatlpr/model_files.h"

#include <string_view>

namespace {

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
};

// Replaces every "%s" of `format` with `model`.
std::string FillModel(std::string_view format, const std::string& model) {
  std::string path;
  size_t from = 0;
  for (size_t at = format.find("%s"); at != std::string_view::npos; at = format.find("%s", from)) {
    path.append(format.substr(from, at - from));
    path += model;
    // Skips the two characters of "%s"; the search goes on in the format, so an id is never
    // expanded itself: "kx%src" with "lt7100" gives "kxlt7100rc".
    from = at + 2;
  }
  path.append(format.substr(from));
  return path;
}

}  // namespace

std::string ModelFilePath(ModelFile file, const std::string& model, const std::string& root) {
  for (const ModelFileFormat& entry : kModelFileFormats) {
    if (entry.file == file) {
      // No separator is added, as each format begins with a slash.
      return root + FillModel(entry.format, model);
    }
  }
  return {};
}
