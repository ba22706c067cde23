// Taking turns between runs that change the files of one folder.
//
// Two administrators (or a script) may run the tools on the same model, or
// the same PPD, at the same time. Each run that reads, changes and replaces
// files holds an exclusive lock for the folder that holds them for the
// whole of that work, so a second run waits and then reads what the first
// one wrote: no change is lost. A run that only reads (a report) takes the
// lock shared: readers do not wait for each other, only for a writer.
//
// The lock of a folder is an flock on a lock file of its own in the lock
// folder, kLockFolder, never on the folder itself: the model folders and
// /etc/cups/ppd can be opened by every user, and a lock that any user can
// take is one that any user can hold forever. The lock folder must be a
// folder owned by root that only root can write (it is made so, mode 0755,
// when it is missing); each lock file is opened without following a link
// and must be a regular file of root's with one link that no other user
// may open. Anything else is refused with a message on standard error and
// errno EPERM (ELOOP for a link): the run changes nothing. A lock file
// stays in place after its run; the lock goes with the process, so a killed
// run never leaves a stale lock behind.
//
// The lock file's name comes from the folder's path, with every "/" made a
// "-" and every other byte outside [A-Za-z0-9._] written as "%XX" (so
// "/opt/kelvox/lt7100/bin/inf" gets "opt-kelvox-lt7100-bin-inf.lock"): no
// path can name a file outside the lock folder. A folder that exists is
// named by its real path, so two spellings of it share one lock; one that
// does not is named by its path as given, made absolute. The folder need
// not exist: its lock guards the files that a run may create in it.
//
// A run that finds the lock taken says so on standard error after
// kLockNoticeSeconds, and gives up after kLockWaitSeconds with a message
// and errno EWOULDBLOCK, before it has changed anything.
//
// The lock order: the spooler-side label tool holds the model folder's
// lock while it, or the CUPS-side tool, its child, takes the PPD folder's
// lock; no run takes them the other way round, so they cannot deadlock.
//
//   FolderLock lock;
//   if (!lock.LockFolderOf(path))
//     return Fail(errno);
//   ... read, change and replace the files of the folder ...
#ifndef KX_COMMON_FOLDER_LOCK_H_
#define KX_COMMON_FOLDER_LOCK_H_

#include <cstddef>
#include <string_view>

// Where the lock files are.
inline constexpr char kLockFolder[] = "/run/kelvox";
// How long a run waits for another before it says so, and before it gives up.
inline constexpr int kLockNoticeSeconds = 1;
inline constexpr int kLockWaitSeconds = 30;

class FolderLock {
 public:
  enum class Mode {
    kExclusive,  // for a run that changes files
    kShared,     // for a run that only reads them
  };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits for and takes the lock of `folder`. False with errno when the
  // lock file cannot be made or opened (EPERM or ELOOP for one that is not
  // root's alone, ENAMETOOLONG for a path longer than the system takes), or
  // when the wait runs out (EWOULDBLOCK); the message is printed then. A
  // run that is not root's and may not make or open the lock file says on
  // standard error that root is needed, naming the lock (errno EACCES).
  bool Lock(std::string_view folder, Mode mode = Mode::kExclusive);

  // Takes the lock of the folder that holds `path`, as Lock() does.
  bool LockFolderOf(std::string_view path, Mode mode = Mode::kExclusive);

  // Takes the exclusive lock of `folder` through `fd`, a descriptor of its
  // lock file that the parent process holds the lock by and handed down
  // (common/cups_tool_handover.h): the lock is then held at once, shared
  // with the parent, and no other run can take it in between. `fd` must be
  // that folder's lock file, as fstat tells: anything else is refused with
  // a message and errno EBADF. The flock is taken through `fd` all the
  // same, so a descriptor of the lock file that holds no lock waits as
  // Lock() does. The object owns `fd` afterwards, closed on exec.
  bool LockInherited(std::string_view folder, int fd);

  // The descriptor the lock is held by, -1 when none: to hand down to a
  // child that works under the lock.
  int descriptor() const { return fd_; }

  // Gives the lock back; also done when the object goes. A lock shared
  // with a process that this one handed it to stays held until both have
  // given it back.
  void Unlock();

 private:
  int fd_ = -1;
};

// Writes into `name` (of `size` bytes) the lock file's name for `folder`,
// as the path that names the folder is (no link resolved). False, with
// errno ENAMETOOLONG, when it does not fit.
bool LockFileName(std::string_view folder, char* name, size_t size);

// Takes the lock files from `folder` instead of kLockFolder in this
// process: for tests, which must not touch this machine's /run. nullptr
// goes back to kLockFolder. False, with ENAMETOOLONG, for a path too long.
bool SetLockFolder(const char* folder);

// Gives up a wait after `seconds` instead of kLockWaitSeconds in this
// process: for tests of the wait.
void SetLockWaitSeconds(int seconds);

// The folder part of a path: "." for a bare name, "/" for a file in the root.
// A view into `path`, or of a constant.
std::string_view FolderOf(std::string_view path);

// Copies a path into `buffer` as a C string. False, with errno ENAMETOOLONG,
// when it does not fit.
bool CopyPath(std::string_view path, char* buffer, size_t size);

#endif  // KX_COMMON_FOLDER_LOCK_H_
