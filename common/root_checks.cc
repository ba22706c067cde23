/*
 * Opens files to read only once the opened descriptor has passed a check of its type and size, and
 * ends a process whose real and effective ids differ. OpenStreamToRead() builds on
 * OpenFileToRead(), which closes the descriptor again when CheckFileToRead() refuses it.
 */
#include "common/root_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/errno_keeper.h"
#include "common/file_limits.h"

bool CheckFileToRead(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // A file of exactly kMaxFileBytes passes.
  if (info.st_size > kMaxFileBytes) {
    errno = EFBIG;
    return false;
  }
  return true;
}

int OpenFileToRead(const char* path) {
  // O_NONBLOCK: a FIFO must not hold the open until a writer comes; it is
  // refused by the check, and a regular file reads as without it.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  // F_SETFL with 0 clears O_NONBLOCK again; close-on-exec is a descriptor flag and is not
  // affected.
  if (!CheckFileToRead(fd) || fcntl(fd, F_SETFL, 0) != 0) {
    ErrnoKeeper keep;
    close(fd);
    return -1;
  }
  return fd;
}

FILE* OpenStreamToRead(const char* path) {
  const int fd = OpenFileToRead(path);
  if (fd < 0) {
    return nullptr;
  }
  FILE* stream = fdopen(fd, "r");
  // fdopen() takes over the descriptor only when it succeeds, so it is closed here on failure.
  if (stream == nullptr) {
    ErrnoKeeper keep;
    close(fd);
  }
  return stream;
}

void RefuseSetIdRun(const char* program) {
  if (getuid() == geteuid() && getgid() == getegid()) {
    return;
  }
  std::fprintf(stderr,
               "%s: refuses to run setuid or setgid (its real and effective user or group "
               "differ)\n",
               program);
  std::exit(1);
}
