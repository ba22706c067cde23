// The locks under which kxlabels reads, so that it never sees a run of the
// tools half done.
//
// kxformatlpr holds the model folder's lock for the whole of an add or a
// delete and has kxformatcups take the PPD folder's lock inside it;
// kxprintset holds the model folder's lock while it rewrites the rc file.
// A report takes the same two locks, shared, in the same order, the model
// folder's first, and holds both while it reads every file, so it cannot
// deadlock with a tool and sees each file as a finished run left it.
//
// Only root takes them: the lock files are root's alone, since a lock that
// any user can take is one that any user can hold to keep root waiting. A
// report by another user, who may read the files all the same, reads them
// without the locks and says so on standard error: each file is still seen
// whole (the tools replace a file in one step), but a change made meanwhile
// may show in part, as a disagreement between the files.
#ifndef KX_LABELREPORT_REPORT_LOCK_H_
#define KX_LABELREPORT_REPORT_LOCK_H_

#include <string>

#include "common/folder_lock.h"

struct ReportLocks {
  FolderLock model_folder;
  FolderLock ppd_folder;
};

// Takes the shared lock of the folder of `model_file` (a file of the
// model's inf folder) and then, unless `ppd` is empty, that of the PPD's
// folder. False, after a line on standard error that names the folder and
// gives the system's text (common/diagnostics.h), when a lock cannot be had.
// A run that is not root's takes none, and is told so.
bool LockForReport(const std::string& model_file, const std::string& ppd, ReportLocks* locks);

#endif  // KX_LABELREPORT_REPORT_LOCK_H_
