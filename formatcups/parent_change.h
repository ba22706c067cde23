// kxformatcups under the change of the kxformatlpr that started it.
//
// Run by hand, kxformatcups waits for the PPD folder's lock as every run
// does. Started by kxformatlpr during a change, it is handed that lock and
// the change's undo journal (common/cups_tool_handover.h): it works under
// the lock its parent holds, and notes in the journal the PPD it is about
// to install (journal/journal_notes.h), synced before the rename, as
// kxformatlpr notes its own files. An undo then tells the PPDs the run
// wrote from any that someone else wrote after it.
#ifndef KX_FORMATCUPS_PARENT_CHANGE_H_
#define KX_FORMATCUPS_PARENT_CHANGE_H_

#include <string>

#include "common/folder_lock.h"
#include "common/models.h"
#include "common/replace_file.h"

// Takes the lock of the folder of `ppd_path` into `lock`: the one handed
// down when the environment names it, and then `note_install` gets what
// notes the PPD's replacement in the journal handed down with it (this
// program replaces no other file); otherwise by waiting for it. False with
// errno, and a message on standard error, when a handover is malformed, or
// a descriptor handed down is not what it must be (EBADF), or the lock
// cannot be had.
bool LockPpdFolder(const ModelInfo& model, const std::string& ppd_path, FolderLock* lock,
                   ReplaceFile::BeforeRename* note_install);

#endif  // KX_FORMATCUPS_PARENT_CHANGE_H_
