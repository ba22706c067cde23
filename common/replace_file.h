// Replacing a file whole or not at all.
//
// Every tool of the driver that changes a model file, an rc file or a PPD
// goes through this one class. (kxprintset's rc name file in /var/tmp, where
// any user can plant entries, is written under a random name instead:
// WriteOwnFileWhole in printset/shared_tmp.h.)
// The writer opens a ReplaceFile on the path it means to replace; that
// creates the copy "<path>.$$$" afresh: whatever is left at that name (a
// stale copy, or a symbolic link planted in a shared folder) is removed
// first, and the copy is created with O_CREAT|O_EXCL|O_NOFOLLOW, so nothing
// is ever written through a link.
//
// The writer fills the copy through stream() and then calls Commit(), which
// checks the stream for write errors, flushes it, syncs the copy to disk,
// gives it the owner, group and permission bits of the file it replaces (so
// a mode that an administrator narrowed stays, but never a setuid, setgid or
// sticky bit; a new file gets mode 0666), closes it and
// renames it over the path in one step. A reader that opens the path at any
// moment finds the old file or the new one, whole.
//
// The file replaced must be what the tools read (common/root_checks.h): a
// regular file, not a symbolic link, of at most kMaxFileBytes. Anything
// else at the path is refused when the copy is opened (ELOOP, EISDIR,
// EINVAL, EFBIG), so a link planted there never lends the new file the
// owner and mode of the file it points to.
//
// A copy larger than kMaxFileBytes is not put in place (EFBIG): no later
// run could read it. The copies a rewrite makes stay within that bound, as
// the line reader reads no file past it (common/line_reader.h).
//
// Any failure removes the copy, leaves the old file byte for byte as it was,
// and keeps errno for the caller's message. A ReplaceFile that is destroyed
// without a successful Commit() removes its copy.
//
// The rule its callers keep: hold the lock of the folder that holds the file
// (FolderLock, common/folder_lock.h) from the first read of the file to
// Commit(). The copy's name is fixed, so two writers of one file that do
// not take turns would remove each other's copy, and the later rename would
// lose the earlier writer's change. Every tool takes that lock before it
// reads the files it will replace.
//
//   ReplaceFile copy;
//   if (!copy.Open(path, ReplaceFile::Options{}))
//     return Fail(errno);
//   fputs("new content\n", copy.stream());
//   if (!copy.Commit())
//     return Fail(errno);
#ifndef KX_COMMON_REPLACE_FILE_H_
#define KX_COMMON_REPLACE_FILE_H_

#include <limits.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "common/file_limits.h"

class ReplaceFile {
 public:
  struct Options {
    // Mode of a file that did not exist before, set with fchmod so the umask
    // does not narrow it.
    mode_t mode = 0666;
    // Give the new file the owner, group and mode of the file it replaces
    // (the default), or, when false, `mode`.
    bool keep_owner_and_mode = true;
    // When set, the new file gets this owner and group, and `mode`, whatever
    // the file it replaces had: a file put back as it was.
    std::optional<std::pair<uid_t, gid_t>> owner;
    // The largest copy put in place (EFBIG beyond): the size bound of the
    // files the tools read (common/file_limits.h), or a larger one for a
    // file that holds several of them (the undo journal).
    int64_t max_bytes = kMaxFileBytes;
  };

  // Told, once the copy is whole and synced, just before it is renamed
  // over the file: the copy's path and its descriptor (open for writing).
  // A false return (errno set) fails the Commit() and drops the copy. A
  // change notes there, in its undo journal, what it is about to install.
  using BeforeRename = std::function<bool(const char* copy_path, int copy_fd)>;

  // The suffix that names the copy beside the file it replaces.
  static constexpr const char* kCopySuffix = ".$$$";

  ReplaceFile() = default;
  ~ReplaceFile();
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  // Creates the copy for `path`. False on failure, with errno set; no copy
  // is left behind then.
  bool Open(std::string_view path, const Options& options);

  // The copy's stream; valid between a successful Open() and Commit().
  FILE* stream() const { return stream_; }

  // Puts the copy in place of the file. False on failure, with errno set;
  // the copy is gone and the old file untouched.
  bool Commit(const BeforeRename& before_rename = nullptr);

  // Removes the copy; the old file stays as it was.
  void Rollback();

  // The copy's path; empty when there is no copy.
  const char* copy_path() const { return copy_path_; }

 private:
  // Opens the file to replace by the reading rule and keeps its owner,
  // group and mode; true for a file that does not exist.
  bool ReadOldFile();

  // The paths are held in place; the stream of the copy is the one
  // allocation of a replacement.
  char path_[PATH_MAX] = "";
  char copy_path_[PATH_MAX] = "";
  FILE* stream_ = nullptr;
  Options options_;
  bool have_old_stat_ = false;
  uid_t old_uid_ = 0;
  gid_t old_gid_ = 0;
  mode_t old_mode_ = 0;
};

// Syncs the folder that holds `path`, so that a rename or removal in it
// survives a crash. Best effort: the change itself is made already.
void SyncFolderOf(std::string_view path);

#endif  // KX_COMMON_REPLACE_FILE_H_
