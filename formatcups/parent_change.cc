#include "formatcups/parent_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/cups_tool_handover.h"
#include "common/diagnostics.h"
#include "common/errno_keeper.h"
#include "common/file_limits.h"
#include "common/replace_file.h"
#include "labelformat/sha256.h"

namespace {

// The journal handed down, while a change runs: where the notes go.
int gJournalFd = -1;
size_t gPpdIndex = 0;

// The SHA-256 of the file at `path`. False with errno.
bool DigestOf(const char* path, std::string* digest) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  Sha256 sha;
  if (!sha.UpdateFromFile(fd, kMaxFileBytes)) {
    const ErrnoKeeper keep;
    close(fd);
    return false;
  }
  *digest = sha.HexDigest();
  // A close that fails may hide a failed read: the digest is not sure then.
  return close(fd) == 0;
}

// ReplaceFile's BeforeRename: notes the digest of the PPD about to be
// installed, synced, before the rename. This program replaces no other
// file, so every rename is the PPD's, however its path is spelled.
bool NoteBeforeRename(const char* /*path*/, const char* copy_path) {
  std::string digest;
  if (!DigestOf(copy_path, &digest)) {
    return false;
  }
  const std::string note = "new " + std::to_string(gPpdIndex) + " " + digest + "\n";
  size_t done = 0;
  while (done < note.size()) {
    const ssize_t wrote = write(gJournalFd, note.data() + done, note.size() - done);
    if (wrote < 0 && errno != EINTR) {
      return false;
    }
    done += wrote > 0 ? static_cast<size_t>(wrote) : 0;
  }
  return fdatasync(gJournalFd) == 0;
}

// Why the descriptor handed down as the journal is not one that
// kxformatlpr opened for its notes, or "".
const char* DistrustOfJournal(int fd) {
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fstat(fd, &st) != 0) {
    return "it is not open";
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0600 ||
      st.st_nlink != 1) {
    return "it is not a journal's file";
  }
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_APPEND) == 0) {
    return "it is not open for appending";
  }
  return "";
}

}  // namespace

bool LockPpdFolder(const std::string& ppd_path, FolderLock* lock) {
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
  if (const char* why = DistrustOfJournal(handover.journal_fd); *why != '\0') {
    Diagnose("refuses descriptor %d as the undo journal: %s", handover.journal_fd, why);
    errno = EBADF;
    return false;
  }
  if (fcntl(handover.journal_fd, F_SETFD, FD_CLOEXEC) != 0 ||
      !lock->LockInherited(FolderOf(ppd_path), handover.lock_fd)) {
    return false;
  }
  gJournalFd = handover.journal_fd;
  gPpdIndex = handover.ppd_index;
  ReplaceFile::SetBeforeRename(NoteBeforeRename);
  return true;
}
