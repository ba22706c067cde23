/*
 * Appends the notes of a change to its journal and reads install notes back. NoteInstall ties the
 * copy's path to the descriptor it was written through, digests the bytes and hands one line to
 * Append, which returns true only after the line is synced. ParseInstallNote takes that line apart
 * again, so the order of the fields and the single blanks between them must stay the same in both.
 */
#include "journal/journal_notes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "common/errno_keeper.h"
#include "common/file_limits.h"
#include "journal/sha256.h"

namespace {

// Reads one decimal field of `line` at `at`, up to the next blank or the
// end; moves `at` past the blank.
template <typename Number>
bool ReadField(std::string_view line, size_t* at, Number* value) {
  const char* begin = line.data() + *at;
  const char* end = line.data() + line.size();
  const auto [stop, error] = std::from_chars(begin, end, *value);
  // The number must end at a blank or at the end of the line: "12x" is refused, and so is an empty
  // field.
  if (error != std::errc() || stop == begin || (stop != end && *stop != ' ')) {
    return false;
  }
  *at = static_cast<size_t>(stop - line.data()) + (stop != end ? 1 : 0);
  return true;
}

bool IsDigest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

bool ParseInstallNote(std::string_view line, InstallNote* note) {
  constexpr std::string_view kWord = "new ";
  if (!line.starts_with(kWord)) {
    return false;
  }
  size_t at = kWord.size();
  uint64_t device = 0;
  uint64_t inode = 0;
  // In "new 3 2049 77 " and a digest, `at` moves from 4 to 6, 11 and 14, where the digest starts.
  // The index goes straight into `note`, so after a false result the note may be partly changed.
  if (!ReadField(line, &at, &note->index) || !ReadField(line, &at, &device) ||
      !ReadField(line, &at, &inode) || !IsDigest(line.substr(at))) {
    return false;
  }
  note->device = static_cast<dev_t>(device);
  note->inode = static_cast<ino_t>(inode);
  note->digest = std::string(line.substr(at));
  return true;
}

bool DigestOfOpenFile(int fd, int64_t max_bytes, std::string* digest) {
  Sha256 sha;
  if (!sha.UpdateFromFile(fd, max_bytes)) {
    return false;
  }
  *digest = sha.HexDigest();
  return true;
}

bool JournalNotes::NoteCupsToolStart() const {
  return Append(std::string(kCupsNote));
}

bool JournalNotes::NoteInstall(size_t index, const char* copy_path, int copy_fd) const {
  // The copy is read through a descriptor of its own, which starts at the first byte, while
  // `copy_fd` is there for writing. O_NOFOLLOW makes the open fail if the name has become a
  // symbolic link.
  const int fd = open(copy_path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat copy {};
  struct stat read_back {};
  std::string digest;
  bool ok = fstat(copy_fd, &copy) == 0 && fstat(fd, &read_back) == 0;
  if (ok && (copy.st_dev != read_back.st_dev || copy.st_ino != read_back.st_ino)) {
    errno = EBADF;  // someone put another file at the copy's name
    ok = false;
  }
  ok = ok && DigestOfOpenFile(fd, kMaxFileBytes, &digest);
  if (!ok) {
    // The close could change errno, which has to tell the caller why the note failed.
    const ErrnoKeeper keep;
    close(fd);
    return false;
  }
  // A close that fails may hide a failed read: the digest is not sure then.
  return close(fd) == 0 &&
         Append("new " + std::to_string(index) + " " +
                std::to_string(static_cast<uint64_t>(copy.st_dev)) + " " +
                std::to_string(static_cast<uint64_t>(copy.st_ino)) + " " + digest);
}

bool JournalNotes::Append(const std::string& note) const {
  const std::string line = note + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = write(fd_, line.data() + done, line.size() - done);
    // An interrupted write adds nothing to `done` and is tried again; a short one goes on after
    // the bytes already written.
    if (wrote < 0 && errno != EINTR) {
      return false;
    }
    done += wrote > 0 ? static_cast<size_t>(wrote) : 0;
  }
  return fdatasync(fd_) == 0;
}
