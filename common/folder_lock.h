// Taking turns between runs that change the files of one folder.
//
// Two administrators (or a script) may run the tools on the same model, or
// the same PPD, at the same time. Each run that reads, changes and replaces
// files holds an exclusive advisory lock on the folder that holds them for
// the whole of that work, so a second run waits and then reads what the
// first one wrote: no change is lost. The lock is on the folder itself,
// which is never replaced (the files in it are, by rename), and it goes
// with the process, so a killed run never leaves a stale lock behind.
//
// The spooler-side label tool holds the model folder's lock while the
// CUPS-side tool, its child, takes the PPD folder's lock; no run takes them
// the other way round, so they cannot deadlock.
#ifndef KX_COMMON_FOLDER_LOCK_H_
#define KX_COMMON_FOLDER_LOCK_H_

#include <string_view>

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits for and takes the lock of `folder`. False with errno when the
  // folder cannot be opened or locked (ENAMETOOLONG for a path longer than
  // the system takes).
  bool Lock(std::string_view folder);

  // Takes the lock of the folder that holds `path`. A folder that does not
  // exist has no files to guard: that is no failure, and the caller goes on
  // unlocked to meet the missing file with its own message.
  bool LockFolderOf(std::string_view path);

  // Gives the lock back; also done when the object goes.
  void Unlock();

 private:
  int fd_ = -1;
};

// The folder part of a path: "." for a bare name, "/" for a file in the root.
// A view into `path`, or of a constant.
std::string_view FolderOf(std::string_view path);

// Copies a path into `buffer` as a C string. False, with errno ENAMETOOLONG,
// when it does not fit.
bool CopyPath(std::string_view path, char* buffer, size_t size);

#endif  // KX_COMMON_FOLDER_LOCK_H_
