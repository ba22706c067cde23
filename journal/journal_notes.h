// The notes of a change in its undo journal, and the one writer of them.
//
// kxformatlpr writes the journal of a change (formatlpr/model_change.h)
// before it changes anything. While the change runs, the journal learns
// what the run installs, each note appended and synced before the step it
// announces, by kxformatlpr for the model files and by the kxformatcups it
// starts for the PPD (common/cups_tool_handover.h):
//   "cups"                                  kxformatcups is about to start
//   "new <index> <device> <inode> <sha256>"  the file of record <index> is
//                                           about to become the file of
//                                           that device, inode and digest
// An undo puts a file back only when it is still the very file that a note
// names, by its device and inode and by its bytes: a journal copied or
// moved away and brought back later names files that no longer stand at
// those paths, so it puts nothing back.
#ifndef KX_JOURNAL_JOURNAL_NOTES_H_
#define KX_JOURNAL_JOURNAL_NOTES_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kCupsNote = "cups";

// A file that a run installed, as its note names it.
struct InstallNote {
  size_t index = 0;  // its record in the journal
  dev_t device = 0;
  ino_t inode = 0;
  std::string digest;  // SHA-256, 64 lower-case hex digits
};

// Reads an install note (without its newline); false for any other text.
bool ParseInstallNote(std::string_view line, InstallNote* note);

// The SHA-256 of what is left of the file open at `fd`, read a block at a
// time; false with errno, EFBIG past `max_bytes`.
bool DigestOfOpenFile(int fd, int64_t max_bytes, std::string* digest);

// The open journal of a change, which its notes are appended to. It does
// not own the descriptor.
class JournalNotes {
 public:
  explicit JournalNotes(int fd) : fd_(fd) {}

  // Notes that kxformatcups is about to start. False with errno.
  bool NoteCupsToolStart() const;

  // Notes the copy at `copy_path`, open for writing at `copy_fd`, that is
  // about to be renamed over the file of record `index`: its device, inode
  // and digest. False with errno (EBADF when the path no longer names that
  // copy).
  bool NoteInstall(size_t index, const char* copy_path, int copy_fd) const;

 private:
  bool Append(const std::string& note) const;
  int fd_;
};

#endif  // KX_JOURNAL_JOURNAL_NOTES_H_
