// Taking the tools' locks for a report.
#include "labelreport/report_lock.h"

#include <unistd.h>

#include "common/diagnostics.h"

namespace {

// Takes the lock of the folder of `path`.
bool LockFolderOf(const std::string& path, FolderLock* lock) {
  if (lock->LockFolderOf(path, FolderLock::Mode::kShared)) {
    return true;
  }
  DiagnoseFile(std::string(FolderOf(path)).c_str());
  return false;
}

}  // namespace

// A report only reads: it takes both locks shared, so reports do not wait
// for each other, only for a run that changes files.
bool LockForReport(const std::string& model_file, const std::string& ppd, ReportLocks* locks) {
  if (geteuid() != 0) {
    Diagnose(
        "reads without the tools' locks, which only root takes: a change made meanwhile "
        "may show in part");
    return true;
  }
  return LockFolderOf(model_file, &locks->model_folder) &&
         (ppd.empty() || LockFolderOf(ppd, &locks->ppd_folder));
}
