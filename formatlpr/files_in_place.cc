/*
 * Looks for the inf folder, then the PPD where the model has a CUPS side, then the func file, and
 * stops at the first absence that blocks the change.
 */
#include "formatlpr/files_in_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/diagnostics.h"
#include "common/folder_lock.h"
#include "common/models.h"
#include "ppdedit/ppd_change.h"

namespace {

// True when nothing is at `path`, not even a dangling link.
bool Missing(const std::string& path) {
  struct stat st {};
  // Any other lstat error, such as EACCES, counts as present, so it is not reported here as a
  // missing file.
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Sets errno last, because reporting may have changed it.
bool MissingFailure() {
  errno = ENOENT;
  return false;
}

}  // namespace

bool FilesInPlace(const LprLabelRequest& request, LprAction action, bool pending,
                  std::string_view root) {
  const char* model = request.szModel.c_str();
  const std::string func = ModelFilePath(ModelFile::kFunc, model, root);
  const std::string inf(FolderOf(func));
  if (Missing(inf)) {
    Diagnose("%s: no such folder: the %s's model files are not installed", inf.c_str(), model);
    return MissingFailure();
  }
  if (request.pModel->bCupsSide) {
    const std::string ppd = PpdFilePath(request.szPrinter, root);
    if (Missing(ppd)) {
      // The report is handed only the path, so the reason must be in errno before the call.
      errno = ENOENT;
      DiagnosePpdFailure(ppd.c_str());
      return MissingFailure();
    }
  }
  if (!pending && Missing(func)) {
    Diagnose("%s: no such file: the func file, which lists the %s's formats, is missing",
             func.c_str(), model);
    if (action == LprAction::kAdd) {
      return MissingFailure();
    }
  }
  return true;
}
