// Where a model's files live. Every path is fixed by the driver package's
// layout and filled with the model id; `root` is put in front of it, empty
// on an installed system (tests use a scratch folder).
#ifndef KX_FORMATLPR_MODEL_FILES_H_
#define KX_FORMATLPR_MODEL_FILES_H_

#include <string>

enum class ModelFile { kCupsTool, kFunc, kPaperinf, kRc, kImagingArea };

// The root of an installed system.
inline const std::string kInstalledRoot;

// Path of one of the model's files.
std::string ModelFilePath(ModelFile file, const std::string& model,
                          const std::string& root = kInstalledRoot);

#endif  // KX_FORMATLPR_MODEL_FILES_H_
