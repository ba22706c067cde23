// Keeping errno across cleanup calls (close, unlink, ...) that may change
// it, so that a failure is reported with the cause that ended the work.
#ifndef KX_COMMON_ERRNO_KEEPER_H_
#define KX_COMMON_ERRNO_KEEPER_H_

#include <cerrno>

// Puts errno back, as it was when the keeper was made, when it goes.
class ErrnoKeeper {
 public:
  ErrnoKeeper() : saved_(errno) {}
  ~ErrnoKeeper() { errno = saved_; }
  ErrnoKeeper(const ErrnoKeeper&) = delete;
  ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

 private:
  int saved_;
};

#endif  // KX_COMMON_ERRNO_KEEPER_H_
