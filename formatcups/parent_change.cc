#include "formatcups/parent_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/cups_tool_handover.h"
#include "common/diagnostics.h"
#include "journal/journal_notes.h"

namespace {

// Why the descriptor handed down as the journal is not the journal of
// `model` that kxformatlpr opened for its notes, or "".
const char* DistrustOfJournal(const CupsToolHandover& handover, const ModelInfo& model) {
  struct stat st {};
  const int flags = fcntl(handover.journal_fd, F_GETFL);
  if (flags < 0 || fstat(handover.journal_fd, &st) != 0) {
    return "it is not open";
  }
  if (st.st_dev != handover.journal_device || st.st_ino != handover.journal_inode) {
    return "it is not the file the handover names";
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0600 ||
      st.st_nlink != 1) {
    return "it is not a journal's file";
  }
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_APPEND) == 0) {
    return "it is not open for appending";
  }
  // The very file at the model's journal path: no other root file open for
  // appending takes a note.
  const std::string path = ModelFilePath(ModelFile::kUndoJournal, model.pszId);
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
    return "it is not the model's undo journal";
  }
  return "";
}

}  // namespace

bool LockPpdFolder(const ModelInfo& model, const std::string& ppd_path, FolderLock* lock,
                   ReplaceFile::BeforeRename* note_install) {
  const char* text = std::getenv(kCupsToolHandover);
  if (text == nullptr) {
    return lock->LockFolderOf(ppd_path);
  }
  CupsToolHandover handover;
  const bool parsed = ParseHandover(text, &handover);
  // Nothing this program starts is to see it.
  unsetenv(kCupsToolHandover);
  if (!parsed) {
    Diagnose("refuses the handover in %s: it is malformed", kCupsToolHandover);
    errno = EINVAL;
    return false;
  }
  if (const char* why = DistrustOfJournal(handover, model); *why != '\0') {
    Diagnose("refuses descriptor %d as the undo journal: %s", handover.journal_fd, why);
    errno = EBADF;
    return false;
  }
  if (fcntl(handover.journal_fd, F_SETFD, FD_CLOEXEC) != 0 ||
      !lock->LockInherited(FolderOf(ppd_path), handover.lock_fd)) {
    return false;
  }
  const JournalNotes notes(handover.journal_fd);
  *note_install = [notes, index = handover.ppd_index](const char* copy_path, int copy_fd) {
    return notes.NoteInstall(index, copy_path, copy_fd);
  };
  return true;
}
