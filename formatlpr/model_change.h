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
// - Under the model folder's lock, and for the tape models, which alone
//   have a PPD changed, the PPD folder's, both held until the journal is
//   gone, the journal is written before the run changes anything, with the
//   bytes, mode and owner of every file the run may change: the PPD and
//   the four model files. It
//   names its model and printer, is created mode 0600 without following
//   links, written whole, synced and put in place by rename, so it exists
//   whole or not at all. A file larger than kMaxFileBytes stops the run
//   with EFBIG before anything of it is journalled.
// - The run holds its journal open. Before it changes anything, and again
//   before it removes the journal, it checks that the path still names
//   that very file; a journal that vanished or was replaced stops the run,
//   which undoes its change from its own descriptor and fails. A journal gone at its removal is a
//   failure too.
// - While the change runs, the journal learns what the run installs, each
//   note appended and synced before the step it announces
//   (journal/journal_notes.h): the device, inode and SHA-256 of every new
//   model file just before its rename, a "cups" line before each start of
//   kxformatcups, and the same of every PPD that kxformatcups is about to
//   install, noted by kxformatcups itself, which is handed the journal and
//   the PPD folder's lock (common/cups_tool_handover.h). So no other run changes
//   the PPD between the journal's start and its end, and a PPD that a
//   program that takes no lock (lpadmin) wrote meanwhile is told from the
//   run's own.
// - A run that succeeds removes the journal: its changes stand.
// - A run that fails, or gets SIGINT, SIGTERM, SIGHUP or SIGPIPE (noted by a flag
//   and acted on at the next step; outside a change they keep their
//   default), undoes its change as below and removes the journal; after a
//   signal it then ends with 128 + its number.
// - A run that is killed leaves the journal behind. The next kxformatlpr
//   run on the model finds it before it changes anything, and undoes:
//   every file that is still the very file a note of the journal announced
//   (its device, inode and bytes) is put back, by a copy and a rename, with
//   the permission bits it had (never setuid, setgid or sticky); a file as the journal
//   keeps it, or one the run never replaced, is left as it is; a file the
//   run replaced but that holds neither its old bytes nor any the run
//   wrote was changed since by someone else (kxprintset, lpadmin, a package
//   upgrade): it is left as it is and named on standard error. Copies
//   "<file>.$$$" left beside the files go. It prints "Undid an unfinished
//   change (files put back: N)" when it put any file back.
// - An undo holds no file whole: it compares a file with the bytes the
//   journal keeps, digests it and copies the kept bytes back a block at a
//   time, reading them where they lie in the journal, so that it works
//   when memory ran out in the change it undoes. Memory that runs out all
//   the same fails the undo (ENOMEM), which keeps the journal.
// - Only a journal that this tool could have written is trusted: a regular
//   file owned by the effective user, mode 0600, one link, opened without
//   following links, naming exactly the files of its own model and of a
//   printer whose PPD lies in the PPD folder. Any other is refused with a
//   message on standard error, changes nothing, fails the run and stays
//   for the administrator. So does a journal that cannot be read or undone.
//
// Lock order: the model folder's lock, then the PPD folder's. The journal
// is never read or written without the model folder's lock, nor a PPD
// without the PPD folder's: WriteUndoJournal's and UndoFromJournal's
// callers hold both.
#ifndef KX_FORMATLPR_MODEL_CHANGE_H_
#define KX_FORMATLPR_MODEL_CHANGE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/cups_tool_handover.h"
#include "common/models.h"
#include "common/replace_file.h"
#include "formatlpr/lpr_request.h"
#include "journal/journal_notes.h"

// No journal of five files within the bounds comes near this.
inline constexpr int64_t kMaxJournalBytes = 5 * (kMaxFileBytes + 8192) + (1 << 20);

// A file that a journal keeps.
struct JournaledFile {
  std::string path;
  bool is_ppd = false;  // put back under its folder's lock, and announced
};

// What the steps of a change under way are handed of it.
class ChangeUnderWay {
 public:
  ChangeUnderWay(int journal_fd, const CupsToolHandover& handover,
                 std::vector<JournaledFile> files);

  // Notes in the journal that kxformatcups is about to be started, and may
  // change the PPD. False with errno (EINTR once a signal asked the change
  // to stop): then kxformatcups must not be started.
  bool NoteCupsToolStart() const;

  // What the kxformatcups about to start is handed: the PPD folder's lock
  // and the journal, with the PPD's record. Descriptors of -1 for a run
  // that changes no PPD.
  const CupsToolHandover& handover() const { return handover_; }

  // What notes the replacement of the file at `path` in the journal, just
  // before its rename; it fails once a signal asked the change to stop.
  ReplaceFile::BeforeRename BeforeRenameOf(const std::string& path) const;

 private:
  JournalNotes notes_;
  CupsToolHandover handover_;
  std::vector<JournaledFile> files_;
};

// Runs `change`, which returns the run's exit status (0 or -1) and prints
// its own messages on `out`, all or nothing on the request's files. Returns
// the status: `change`'s; -1 with the system's error text on `out` when
// the lock, the journal, an earlier run's undo or this run's undo failed,
// or with the reason on standard error when an earlier journal is refused;
// or 128 + the number of a signal that stopped the change.
int RunModelChange(const LprLabelRequest& request,
                   const std::function<int(const ChangeUnderWay&)>& change, FILE* out,
                   std::string_view root = kInstalledRoot);

// The files a run for `request` may change, the PPD first.
std::vector<JournaledFile> FilesOfRun(const LprLabelRequest& request,
                                      std::string_view root = kInstalledRoot);

// Writes the journal of a run for `request` at `journal`, with the files as
// they are now. False with errno (EFBIG for a file over kMaxFileBytes); no
// journal is left then.
bool WriteUndoJournal(const std::string& journal, const LprLabelRequest& request,
                      std::string_view root = kInstalledRoot);

// How an undo ended.
enum class UndoOutcome {
  kDone,     // undone and the journal removed, or there was none
  kRefused,  // not a journal to trust: said why on standard error, kept it
  kFailed,   // errno tells why; the journal is kept
};

// Undoes the change that the journal at `journal`, of a run on `request`'s
// model, records, as told above, then removes it. `put_back` counts the
// files put back.
UndoOutcome UndoFromJournal(const std::string& journal, const LprLabelRequest& request,
                            int* put_back, std::string_view root = kInstalledRoot);

#endif  // KX_FORMATLPR_MODEL_CHANGE_H_
