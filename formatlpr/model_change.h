// One kxformatlpr run changes a format in every file or in none.
//
// An add or a delete changes up to five files in two processes: the queue's
// PPD through kxformatcups, then the model's func, paperinf, rc and
// ImagingArea files. Each file is replaced whole (common/replace_file.h),
// but a run that stopped part-way would leave them disagreeing: a format
// that CUPS offers and the print filter does not know, or one gone from the
// PPD and still in the func file. RunModelChange makes the run all or
// nothing with an undo journal, "kxformatlpr.undo" in the model's inf
// folder:
//
// - Under the model folder's lock, before the run changes anything, the
//   journal is written with the bytes, mode and owner of every file the run
//   may change: the PPD (read under the PPD folder's lock, for the tape
//   models, which alone have one changed) and the four model files. It is
//   written whole, synced and put in place by rename, so it exists whole or
//   not at all.
// - A run that succeeds removes the journal: its changes stand.
// - A run that fails puts back every file that is no longer as the journal
//   has it, each by a copy and a rename (ReplaceFile), the PPD under its
//   folder's lock; then it removes the journal. The run reports its first
//   failure as before; a failed put-back is reported after it, and the
//   journal then stays for the next run.
// - A run that is killed leaves the journal behind, with files that may
//   disagree and maybe a copy "<file>.$$$". The next kxformatlpr run on the
//   model finds the journal, before it changes anything, and undoes the
//   half-done change the same way, removing those copies too; it prints
//   "Undid an unfinished change (files put back: N)" when it put any file
//   back. A journal that cannot be undone stops that run with the system's
//   error text, and stays.
//
// A reader that looks while a run is under way may find some files changed
// and some not; when the run ends, failed or not, they agree. A journal
// left by a killed run is undone by the next kxformatlpr run only: a
// kxprintset run in between that changes the rc file loses that change to
// the undo, as the rc file goes back to what it was before the killed run.
//
// Lock order: the model folder's lock, then the PPD folder's, as when the
// PPD folder is locked by kxformatcups while kxformatlpr waits for it. The
// journal is never read or written without the model folder's lock.
#ifndef KX_FORMATLPR_MODEL_CHANGE_H_
#define KX_FORMATLPR_MODEL_CHANGE_H_

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/models.h"
#include "formatlpr/lpr_request.h"

// Runs `change`, which returns the run's exit status (0 or -1) and prints
// its own messages on `out`, all or nothing on the request's files. Returns
// the status: `change`'s, or -1 with the system's error text on `out` when
// the lock, the journal, an earlier run's undo or this run's undo failed.
int RunModelChange(const LprLabelRequest& request, const std::function<int()>& change, FILE* out,
                   std::string_view root = kInstalledRoot);

// A file that a journal keeps.
struct JournaledFile {
  std::string path;
  bool is_ppd = false;  // put back under its folder's lock, and announced
};

// The files a run for `request` may change, the PPD first.
std::vector<JournaledFile> FilesOfRun(const LprLabelRequest& request,
                                      std::string_view root = kInstalledRoot);

// Writes the journal at `journal` with the files as they are now. False
// with errno; no journal is left then.
bool WriteUndoJournal(const std::string& journal, const std::vector<JournaledFile>& files);

// Puts back every file of the journal at `journal` that differs from it,
// removes copies "<file>.$$$" left beside them, then removes the journal.
// `put_back` counts the files put back. True also when there is no journal;
// false with errno, the journal kept.
bool UndoFromJournal(const std::string& journal, int* put_back);

#endif  // KX_FORMATLPR_MODEL_CHANGE_H_
