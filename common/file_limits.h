// Bounds on the files that the tools read and replace.
//
// No real model file or PPD comes near this size. A larger one is refused
// with EFBIG ("File too large") before anything of it is read, copied or
// journalled, so a huge (or sparse) file planted in a model folder cannot
// fill the disk or the memory of a run.
#ifndef KX_COMMON_FILE_LIMITS_H_
#define KX_COMMON_FILE_LIMITS_H_

#include <cstdint>

inline constexpr int64_t kMaxFileBytes = int64_t{256} << 20;  // 256 MiB

#endif  // KX_COMMON_FILE_LIMITS_H_
