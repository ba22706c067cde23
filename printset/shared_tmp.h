// kxprintset's files in the world-writable folders /tmp and /var/tmp.
//
// Any user can put an entry at a name in these folders. Root writes only
// into a regular file of its own with one link, which no one else may write;
// anything else at the name is removed (a folder with entries is renamed to
// "<path>.aside-<random>", which keeps what it holds) and a new file made in
// its place.
#ifndef KX_PRINTSET_SHARED_TMP_H_
#define KX_PRINTSET_SHARED_TMP_H_

#include <sys/types.h>

#include <string_view>

// Takes away whatever stands at the name. True when the name is free, else
// false with errno.
bool ClearSharedName(const char* pszPath);
// Opens the file at the name to append to, when it is a regular file of the
// running user's with one link and no write bit for group or others;
// otherwise puts a new one of mode nMode there, created with
// O_EXCL|O_NOFOLLOW. The descriptor, or -1 with errno.
int OpenOwnFileToAppend(const char* pszPath, mode_t nMode);
// Writes a new file of mode nMode under a random name beside the path and
// renames it over the path. False with errno; the path is then unchanged.
bool WriteOwnFileWhole(const char* pszPath, std::string_view content, mode_t nMode);

#endif  // KX_PRINTSET_SHARED_TMP_H_
