// What kxformatlpr hands down to the kxformatcups it starts during a change.
//
// kxformatlpr holds the PPD folder's lock from the start of its undo
// journal to its end, so that no other run changes a PPD between its
// kxformatcups and its undo. The kxformatcups it starts must then work
// under that lock instead of waiting for it, and must note in the journal
// what it installs, before it installs it, so that an undo puts back only
// what the run wrote. Both go down as inherited descriptors: the lock
// file's, by which the parent holds the lock, and the journal's, open for
// appending. The environment variable kCupsToolHandover names them, with
// the index of the PPD's record in the journal: "<lock fd> <journal fd>
// <index>".
//
// The variable alone proves nothing: kxformatcups checks each descriptor
// (FolderLock::LockInherited for the lock; for the journal, that it is the
// file of that device and inode, root's own, mode 0600, open for appending,
// and the very file that stands at its model's journal path) and takes the
// lock through the one it was given, so no caller gets a PPD changed outside
// the lock, or a note appended to a file of its choosing, by naming a
// descriptor.
#ifndef KX_COMMON_CUPS_TOOL_HANDOVER_H_
#define KX_COMMON_CUPS_TOOL_HANDOVER_H_

#include <sys/types.h>

#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kCupsToolHandover[] = "KX_CUPS_TOOL_HANDOVER";

struct CupsToolHandover {
  int lock_fd = -1;
  int journal_fd = -1;
  dev_t journal_device = 0;
  ino_t journal_inode = 0;
  size_t ppd_index = 0;  // the PPD's record in the journal
};

// The variable's value for `handover`.
inline std::string HandoverText(const CupsToolHandover& handover) {
  return std::to_string(handover.lock_fd) + " " + std::to_string(handover.journal_fd) + " " +
         std::to_string(static_cast<uint64_t>(handover.journal_device)) + " " +
         std::to_string(static_cast<uint64_t>(handover.journal_inode)) + " " +
         std::to_string(handover.ppd_index);
}

// Reads the variable's value; false for anything HandoverText does not
// make: five decimal numbers, each in its range, one blank apart.
inline bool ParseHandover(std::string_view text, CupsToolHandover* handover) {
  uint64_t fields[5] = {};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (size_t i = 0; i < 5; ++i) {
    if (i > 0 && (at == end || *at++ != ' ')) {
      return false;
    }
    const auto [stop, error] = std::from_chars(at, end, fields[i]);
    if (error != std::errc() || stop == at) {
      return false;
    }
    at = stop;
  }
  if (at != end || fields[0] > INT_MAX || fields[1] > INT_MAX || fields[4] >= 16) {
    return false;
  }
  handover->lock_fd = static_cast<int>(fields[0]);
  handover->journal_fd = static_cast<int>(fields[1]);
  handover->journal_device = static_cast<dev_t>(fields[2]);
  handover->journal_inode = static_cast<ino_t>(fields[3]);
  handover->ppd_index = static_cast<size_t>(fields[4]);
  return true;
}

#endif  // KX_COMMON_CUPS_TOOL_HANDOVER_H_
