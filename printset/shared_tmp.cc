// kxprintset's files in the world-writable folders /tmp and /var/tmp.
//
// Any local user can create entries there, so whatever stands at one of our
// fixed names may be someone else's: a file of theirs, a hard link to a file
// of root's, a symbolic link, a FIFO or a folder. Root writes only into a
// regular file that it owns, that has one link and that neither its group
// nor others may write; anything else at the name
// is taken away and a new file is made in its place, so nothing planted
// there can stop a run or send its output elsewhere.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "printset/shared_tmp.h"

#include "common/errno_keeper.h"

namespace {

// How often a name is cleared and made anew before the run gives up: only
// a user who keeps planting entries at the name in a loop gets that far.
constexpr int kAttempts = 8;

// The errors of an open that say something other than a file of ours
// stands at the name: a symbolic link (ELOOP), a folder (EISDIR), a FIFO or
// socket without a reader (ENXIO), a device (ENODEV), a file under another
// user's lease (EWOULDBLOCK), a running program (ETXTBSY), or a file that a
// user other than root may not write (EACCES, EPERM).
bool IsSomethingElse(int nError) {
  switch (nError) {
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case EWOULDBLOCK:
    case ETXTBSY:
    case EACCES:
    case EPERM:
      return true;
    default:
      return false;
  }
}

// True for a regular file owned by the running user, with one link, that
// neither its group nor others may write: a file that others may write (a
// hard link to a model file's old inode, say) is not ours alone.
bool IsOwnPlainFile(int nFd) {
  struct stat status {};
  return fstat(nFd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
         status.st_nlink == 1 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Sixteen hexadecimal digits that no other user can guess.
std::string RandomSuffix() {
  uint64_t nRandom = 0;
  if (getrandom(&nRandom, sizeof nRandom, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof nRandom)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    nRandom = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
              (static_cast<uint64_t>(getpid()) << 48);
  }
  char szText[17];
  std::snprintf(szText, sizeof szText, "%016" PRIx64, nRandom);
  return szText;
}

// Moves a folder out of the way, under "<path>.aside-<random>", where it
// keeps whatever it holds. Removing its content instead would have root walk
// a tree that another user can change under it.
bool MoveFolderAside(const char* pszPath) {
  for (int i = 0; i < kAttempts; ++i) {
    const std::string aside = std::string(pszPath) + ".aside-" + RandomSuffix();
    if (renameat2(AT_FDCWD, pszPath, AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 ||
        errno == ENOENT) {
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

}  // namespace

bool ClearSharedName(const char* pszPath) {
  if (unlink(pszPath) == 0 || errno == ENOENT) {
    return true;
  }
  const int nUnlinkError = errno;
  if (rmdir(pszPath) == 0 || errno == ENOENT) {
    return true;
  }
  if (errno == ENOTEMPTY || errno == EEXIST) {
    return MoveFolderAside(pszPath);
  }
  if (errno == ENOTDIR) {
    errno = nUnlinkError;  // no folder: why the unlink failed is the reason
  }
  return false;
}

int OpenOwnFileToAppend(const char* pszPath, mode_t nMode) {
  for (int i = 0; i < kAttempts; ++i) {
    // O_NONBLOCK: a FIFO at the name must not hold the open until a reader
    // comes; O_NOCTTY: a terminal must not become ours.
    int nFd = open(pszPath, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (nFd >= 0) {
      if (IsOwnPlainFile(nFd) && fcntl(nFd, F_SETFL, O_APPEND) == 0) {
        return nFd;
      }
      close(nFd);
    } else if (errno != ENOENT && !IsSomethingElse(errno)) {
      return -1;
    }
    if (!ClearSharedName(pszPath)) {
      return -1;
    }
    nFd = open(pszPath, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
               nMode);
    if (nFd >= 0) {
      if (fchmod(nFd, nMode) == 0) {  // the umask may have narrowed it
        return nFd;
      }
      ErrnoKeeper keep;
      close(nFd);
      return -1;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

bool WriteOwnFileWhole(const char* pszPath, std::string_view content, mode_t nMode) {
  // The new file gets a name no one can guess, then replaces whatever is at
  // the path in one rename, which never follows a link and never writes into
  // the entry it replaces.
  std::string copy = std::string(pszPath) + ".XXXXXX";
  const int nFd = mkostemp(copy.data(), O_CLOEXEC);
  if (nFd < 0) {
    return false;
  }
  bool bOk = fchmod(nFd, nMode) == 0;
  for (size_t nDone = 0; bOk && nDone < content.size();) {
    const ssize_t nWritten = write(nFd, content.data() + nDone, content.size() - nDone);
    if (nWritten < 0 && errno == EINTR) {
      continue;
    }
    if (nWritten <= 0) {
      if (nWritten == 0) {
        errno = ENOSPC;
      }
      bOk = false;
    } else {
      nDone += static_cast<size_t>(nWritten);
    }
  }
  bOk = bOk && fsync(nFd) == 0;
  if (close(nFd) != 0) {
    bOk = false;
  }
  for (int i = 0; bOk; ++i) {
    if (rename(copy.c_str(), pszPath) == 0) {
      return true;
    }
    // Only a folder at the path stops a rename: it is taken away first.
    bOk = (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) && i + 1 < kAttempts &&
          ClearSharedName(pszPath);
  }
  ErrnoKeeper keep;
  unlink(copy.c_str());
  return false;
}
