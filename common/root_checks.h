// Rules of a program that runs as root among other users' files.
//
// The tools run as root on print servers where other people have accounts,
// and some of the files they read lie in folders or are of modes that
// others may write. So a model file or PPD is opened to read by one rule,
// OpenFileToRead(): never when the file itself is a symbolic link (ELOOP,
// "Too many levels of symbolic links"; O_NOFOLLOW looks at the last
// component only, so the folders above it must be root's), only a regular
// file (EISDIR for a folder, EINVAL for a FIFO, socket or device, which is
// opened without waiting for a writer), and never one larger than
// kMaxFileBytes (EFBIG, "File too large"), so a link to a root-only file or
// a huge sparse file planted in a model folder is an error with the system's
// text before anything is read or copied.
// The checks are made with fstat on the descriptor opened, so the file
// cannot be swapped between check and use. ReplaceFile applies the same
// check to the file it replaces.
//
// RefuseSetIdRun() ends a program that was made setuid or setgid: as such
// it would let any user rewrite root's files.
//
//   const int fd = OpenFileToRead(path);
//   if (fd < 0)
//     return Fail(errno);
#ifndef KX_COMMON_ROOT_CHECKS_H_
#define KX_COMMON_ROOT_CHECKS_H_

#include <cstdio>

// Opens `path` to read by the rule above; the descriptor is close-on-exec.
// -1 with errno when it cannot be opened or is refused.
int OpenFileToRead(const char* path);

// The same as a stream; nullptr with errno.
FILE* OpenStreamToRead(const char* path);

// The checks of OpenFileToRead() on a descriptor already open: true for a
// regular file of at most kMaxFileBytes, else false with errno.
bool CheckFileToRead(int fd);

// When the real and effective user or group of the process differ, prints
// one line on standard error, after `program`, and ends it with status 1.
void RefuseSetIdRun(const char* program);

#endif  // KX_COMMON_ROOT_CHECKS_H_
