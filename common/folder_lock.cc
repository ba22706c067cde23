#include "common/folder_lock.h"

#include <errno.h>  // program_invocation_short_name
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/errno_keeper.h"

namespace {

const char* gLockFolder = kLockFolder;
char gTestLockFolder[PATH_MAX];
int gWaitSeconds = kLockWaitSeconds;

constexpr char kLockSuffix[] = ".lock";
// A name longer than this keeps its first part and gets a hash of the whole.
constexpr size_t kLongestPlainName = 200;

// Prints one line about the lock on standard error, after the program's name.
void Say(const char* what, const char* folder) {
  std::fprintf(stderr, "%s: %s %s\n", program_invocation_short_name, what, folder);
}

// Appends `c` to the name at `*length`, escaped; false when it does not fit.
bool AppendEscaped(unsigned char c, char* name, size_t size, size_t* length) {
  char piece[4];
  const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '.';
  if (plain) {
    piece[0] = static_cast<char>(c);
    piece[1] = '\0';
  } else if (c == '/') {
    std::memcpy(piece, "-", 2);
  } else {
    std::snprintf(piece, sizeof piece, "%%%02X", c);
  }
  const size_t piece_length = std::strlen(piece);
  if (*length + piece_length >= size) {
    return false;
  }
  std::memcpy(name + *length, piece, piece_length + 1);
  *length += piece_length;
  return true;
}

// FNV-1a: no secret is needed, only a name that differs for different paths.
uint64_t HashOf(const char* text, size_t length) {
  uint64_t hash = 14695981039346656037u;
  for (size_t i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211u;
  }
  return hash;
}

// The path that names `folder` for its lock: its real path when it exists,
// otherwise the path as given, made absolute.
bool LockedPath(std::string_view folder, char* path, size_t size) {
  char given[PATH_MAX];
  if (!CopyPath(folder, given, sizeof given)) {
    return false;
  }
  char real[PATH_MAX];
  if (realpath(given, real) != nullptr) {
    return CopyPath(real, path, size);
  }
  if (given[0] == '/') {
    return CopyPath(given, path, size);
  }
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    return false;
  }
  if (std::snprintf(path, size, "%s/%s", cwd, given) >= static_cast<int>(size)) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

// Opens the lock folder, making it when it is missing; false with errno
// EPERM (and a message) when it is not a folder of root's that only root
// can write.
int OpenLockFolder() {
  if (mkdir(gLockFolder, 0755) != 0 && errno != EEXIST) {
    return -1;
  }
  const int fd = open(gLockFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    ErrnoKeeper keep;
    close(fd);
    return -1;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != 0 || (info.st_mode & 022) != 0) {
    Say("refuses a lock folder that others could write:", gLockFolder);
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// Opens (making it when it is missing) the lock file `name` in the lock
// folder; -1 with errno when it cannot, or when it is not root's alone.
int OpenLockFile(const char* name) {
  const int folder_fd = OpenLockFolder();
  if (folder_fd < 0) {
    return -1;
  }
  // O_NOFOLLOW: a link in the lock file's place fails with ELOOP.
  // O_NONBLOCK: a FIFO in the file's place must not hold the open.
  const int fd =
      openat(folder_fd, name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  {
    ErrnoKeeper keep;
    close(folder_fd);
  }
  if (fd < 0) {
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    ErrnoKeeper keep;
    close(fd);
    return -1;
  }
  // Another user who could open the file could take the lock and keep it.
  // It cannot be made safe by a chmod now, since a descriptor opened before
  // would keep working: the administrator removes it.
  if (!S_ISREG(info.st_mode) || info.st_uid != 0 || info.st_nlink != 1 ||
      (info.st_mode & 077) != 0) {
    close(fd);
    std::fprintf(stderr, "%s: refuses the lock file %s/%s: not root's alone\n",
                 program_invocation_short_name, gLockFolder, name);
    errno = EPERM;
    return -1;
  }
  return fd;
}

double SecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// Takes the flock on `fd`, waiting at most gWaitSeconds; says after
// kLockNoticeSeconds that it waits. The wait polls, so that no signal
// handler or timer of the program is needed to end it.
bool WaitForLock(int fd, int operation, const char* folder) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool told = false;
  long pause_ns = 1000 * 1000;
  while (flock(fd, operation | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
    const double waited = SecondsSince(start);
    if (waited >= gWaitSeconds) {
      std::fprintf(stderr, "%s: gave up after %d s waiting for another run on %s\n",
                   program_invocation_short_name, gWaitSeconds, folder);
      errno = EWOULDBLOCK;
      return false;
    }
    if (!told && waited >= kLockNoticeSeconds) {
      Say("waits for another run on", folder);
      told = true;
    }
    const timespec pause{0, pause_ns};
    nanosleep(&pause, nullptr);
    pause_ns = pause_ns * 2 > 50 * 1000 * 1000 ? 50 * 1000 * 1000 : pause_ns * 2;
  }
  return true;
}

}  // namespace

FolderLock::~FolderLock() {
  Unlock();
}

bool FolderLock::Lock(std::string_view folder, Mode mode) {
  Unlock();
  char path[PATH_MAX];
  char name[NAME_MAX + 1];
  if (!LockedPath(folder, path, sizeof path) || !LockFileName(path, name, sizeof name)) {
    return false;
  }
  const int fd = OpenLockFile(name);
  if (fd < 0) {
    if ((errno == EACCES || errno == EPERM) && geteuid() != 0) {
      ErrnoKeeper keep;
      std::fprintf(stderr, "%s: root is needed: runs on %s take turns by the lock %s/%s\n",
                   program_invocation_short_name, path, gLockFolder, name);
    }
    return false;
  }
  if (!WaitForLock(fd, mode == Mode::kShared ? LOCK_SH : LOCK_EX, path)) {
    ErrnoKeeper keep;
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool FolderLock::LockInherited(std::string_view folder, int fd) {
  Unlock();
  char path[PATH_MAX];
  char name[NAME_MAX + 1];
  if (!LockedPath(folder, path, sizeof path) || !LockFileName(path, name, sizeof name)) {
    return false;
  }
  const int named_fd = OpenLockFile(name);
  if (named_fd < 0) {
    return false;
  }
  struct stat named {};
  struct stat given {};
  const bool same = fstat(named_fd, &named) == 0 && fstat(fd, &given) == 0 &&
                    named.st_dev == given.st_dev && named.st_ino == given.st_ino;
  close(named_fd);
  if (!same) {
    std::fprintf(stderr, "%s: refuses descriptor %d as the lock of %s: it is not %s/%s\n",
                 program_invocation_short_name, fd, path, gLockFolder, name);
    errno = EBADF;
    return false;
  }
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || !WaitForLock(fd, LOCK_EX, path)) {
    return false;
  }
  fd_ = fd;
  return true;
}

bool FolderLock::LockFolderOf(std::string_view path, Mode mode) {
  return Lock(FolderOf(path), mode);
}

void FolderLock::Unlock() {
  if (fd_ >= 0) {
    ErrnoKeeper keep;
    close(fd_);  // closing the only descriptor releases the lock
    fd_ = -1;
  }
}

bool LockFileName(std::string_view folder, char* name, size_t size) {
  // Each byte takes at most three characters.
  char escaped[3 * PATH_MAX + 1];
  size_t length = 0;
  escaped[0] = '\0';
  size_t start = 0;
  while (start < folder.size() && folder[start] == '/') {
    ++start;  // "/opt/x" and "opt/x" name one folder: the one below the root
  }
  for (size_t i = start; i < folder.size(); ++i) {
    if (!AppendEscaped(static_cast<unsigned char>(folder[i]), escaped, sizeof escaped, &length)) {
      errno = ENAMETOOLONG;
      return false;
    }
  }
  if (length == 0) {
    std::memcpy(escaped, "-", 2);  // the root folder
    length = 1;
  }
  int written;
  if (length <= kLongestPlainName) {
    written = std::snprintf(name, size, "%s%s", escaped, kLockSuffix);
  } else {
    written =
        std::snprintf(name, size, "%.*s~%016llx%s", static_cast<int>(kLongestPlainName), escaped,
                      static_cast<unsigned long long>(HashOf(escaped, length)), kLockSuffix);
  }
  if (written < 0 || static_cast<size_t>(written) >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

bool SetLockFolder(const char* folder) {
  if (folder == nullptr) {
    gLockFolder = kLockFolder;
    return true;
  }
  if (!CopyPath(folder, gTestLockFolder, sizeof gTestLockFolder)) {
    return false;
  }
  gLockFolder = gTestLockFolder;
  return true;
}

std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  if (slash == 0) {
    return "/";
  }
  return std::string_view(path.data(), slash);
}

bool CopyPath(std::string_view path, char* buffer, size_t size) {
  if (path.size() >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (!path.empty()) {  // an empty view may have no data to copy from
    std::memcpy(buffer, path.data(), path.size());
  }
  buffer[path.size()] = '\0';
  return true;
}

void SetLockWaitSeconds(int seconds) {
  gWaitSeconds = seconds;
}
