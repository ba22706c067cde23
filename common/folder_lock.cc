#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

FolderLock::~FolderLock() {
  Unlock();
}

bool FolderLock::Lock(const std::string& folder) {
  Unlock();
  // O_CLOEXEC: a child started while the lock is held must not carry it on.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int saved = errno;
      close(fd);
      errno = saved;
      return false;
    }
  }
  fd_ = fd;
  return true;
}

bool FolderLock::LockFolderOf(const std::string& path) {
  return Lock(FolderOf(path)) || errno == ENOENT || errno == ENOTDIR;
}

void FolderLock::Unlock() {
  if (fd_ >= 0) {
    const int saved = errno;
    close(fd_);  // closing the only descriptor releases the lock
    fd_ = -1;
    errno = saved;
  }
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  if (slash == 0) {
    return "/";
  }
  return path.substr(0, slash);
}
