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
// (FolderLock::LockInherited for the lock, fstat for the journal) and takes
// the lock through the one it was given, so no caller gets a PPD changed
// outside the lock by naming a descriptor.
#ifndef KX_COMMON_CUPS_TOOL_HANDOVER_H_
#define KX_COMMON_CUPS_TOOL_HANDOVER_H_

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <string>

inline constexpr char kCupsToolHandover[] = "KX_CUPS_TOOL_HANDOVER";

struct CupsToolHandover {
  int lock_fd = -1;
  int journal_fd = -1;
  size_t ppd_index = 0;  // the PPD's record in the journal
};

// The variable's value for `handover`.
inline std::string HandoverText(const CupsToolHandover& handover) {
  return std::to_string(handover.lock_fd) + " " + std::to_string(handover.journal_fd) + " " +
         std::to_string(handover.ppd_index);
}

// Reads the variable's value; false for anything HandoverText does not make.
inline bool ParseHandover(const char* text, CupsToolHandover* handover) {
  int used = 0;
  return std::sscanf(text, "%d %d %zu%n", &handover->lock_fd, &handover->journal_fd,
                     &handover->ppd_index, &used) == 3 &&
         text[used] == '\0' && handover->lock_fd >= 0 && handover->journal_fd >= 0 &&
         handover->ppd_index < 16;
}

#endif  // KX_COMMON_CUPS_TOOL_HANDOVER_H_
