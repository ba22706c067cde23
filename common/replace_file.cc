#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errno_keeper.h"
#include "common/file_limits.h"
#include "common/folder_lock.h"
#include "common/root_checks.h"

void SyncFolderOf(std::string_view path) {
  char folder[PATH_MAX];
  if (!CopyPath(FolderOf(path), folder, sizeof folder)) {
    return;
  }
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

ReplaceFile::~ReplaceFile() {
  Rollback();
}

bool ReplaceFile::Open(std::string_view path, const Options& options) {
  Rollback();
  options_ = options;
  // Built in a local buffer because Rollback() unlinks whatever copy_path_ names, so that field
  // must stay empty until the copy exists.
  char copy_path[sizeof copy_path_];
  if (!CopyPath(path, path_, sizeof path_) ||
      std::snprintf(copy_path, sizeof copy_path, "%s%s", path_, kCopySuffix) >=
          static_cast<int>(sizeof copy_path)) {
    errno = ENAMETOOLONG;
    return false;
  }

  if (!ReadOldFile()) {
    return false;
  }

  // A leftover copy, or anything planted at its name, goes first; O_EXCL
  // then refuses whatever appears there before the copy is created.
  if (unlink(copy_path) != 0 && errno != ENOENT) {
    return false;
  }
  // Mode 0600 keeps other users out of the half-written copy; Commit() sets the final mode.
  const int fd = open(copy_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  stream_ = fdopen(fd, "w");
  if (stream_ == nullptr) {
    ErrnoKeeper keep;
    close(fd);
    unlink(copy_path);
    return false;
  }
  std::memcpy(copy_path_, copy_path, sizeof copy_path_);
  return true;
}

bool ReplaceFile::ReadOldFile() {
  have_old_stat_ = false;
  const int fd = OpenFileToRead(path_);
  if (fd < 0) {
    return errno == ENOENT;  // a new file
  }
  struct stat old_stat {};
  const bool ok = fstat(fd, &old_stat) == 0;
  {
    ErrnoKeeper keep;
    close(fd);
  }
  if (!ok) {
    return false;
  }
  have_old_stat_ = true;
  old_uid_ = old_stat.st_uid;
  old_gid_ = old_stat.st_gid;
  old_mode_ = old_stat.st_mode & 0777;  // the permission bits: never setuid, setgid or sticky
  return true;
}

bool ReplaceFile::Commit(const BeforeRename& before_rename) {
  if (stream_ == nullptr) {
    errno = EBADF;
    return false;
  }
  errno = 0;
  if (fflush(stream_) != 0 || ferror(stream_)) {
    // A write that failed earlier leaves the stream in error; its errno may
    // be gone by now.
    if (errno == 0) {
      errno = EIO;
    }
    Rollback();
    return false;
  }
  // A copy larger than the tools read would put in place a file that every
  // later run refuses.
  if (ftello(stream_) > options_.max_bytes) {
    errno = EFBIG;
    Rollback();
    return false;
  }
  const int fd = fileno(stream_);
  bool ok = fsync(fd) == 0;
  if (ok && options_.keep_owner_and_mode && !options_.owner && have_old_stat_) {
    ok = fchown(fd, old_uid_, old_gid_) == 0 && fchmod(fd, old_mode_) == 0;
  } else if (ok) {
    if (options_.owner) {
      ok = fchown(fd, options_.owner->first, options_.owner->second) == 0;
    }
    ok = ok && fchmod(fd, options_.mode) == 0;
  }
  ok = ok && (before_rename == nullptr || before_rename(copy_path_, fd));
  if (!ok) {
    Rollback();
    return false;
  }
  FILE* stream = stream_;
  stream_ = nullptr;
  if (fclose(stream) != 0 || rename(copy_path_, path_) != 0) {
    ErrnoKeeper keep;
    unlink(copy_path_);
    copy_path_[0] = '\0';
    return false;
  }
  copy_path_[0] = '\0';
  SyncFolderOf(path_);
  return true;
}

void ReplaceFile::Rollback() {
  ErrnoKeeper keep;
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
  if (copy_path_[0] != '\0') {
    unlink(copy_path_);
    copy_path_[0] = '\0';
  }
}
