// Taking the tools' locks for a report.
#include "labelreport/report_lock.h"

#include <cerrno>
#include <cstring>

namespace {

// Takes the lock of the folder of `path`.
bool LockFolderOf(const std::string& path, FolderLock* lock, std::string* error) {
  if (lock->LockFolderOf(path, FolderLock::Mode::kShared)) {
    return true;
  }
  *error = std::string(FolderOf(path)) + ": " + std::strerror(errno);
  return false;
}

}  // namespace

// A report only reads: it takes both locks shared, so reports do not wait
// for each other, only for a run that changes files.
bool LockForReport(const std::string& model_file, const std::string& ppd, ReportLocks* locks,
                   std::string* error) {
  return LockFolderOf(model_file, &locks->model_folder, error) &&
         (ppd.empty() || LockFolderOf(ppd, &locks->ppd_folder, error));
}
