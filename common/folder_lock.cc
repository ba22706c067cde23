#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

FolderLock::~FolderLock() {
  Unlock();
}

bool FolderLock::Lock(std::string_view folder) {
  Unlock();
  char path[PATH_MAX];
  if (!CopyPath(folder, path, sizeof path)) {
    return false;
  }
  // O_CLOEXEC: a child started while the lock is held must not carry it on.
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

bool FolderLock::LockFolderOf(std::string_view path) {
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
