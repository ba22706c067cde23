// Keeping an exchange with the scheduler within its deadline.
//
// libcups checks a connection's deadline only when a wait for the next byte
// times out (httpSetTimeout), so a peer that sends a byte every so often
// would hold it for ever. A DeadlineWatchdog shuts the connection's socket
// down at the deadline, and every read and write of libcups on it ends at
// once. Both programs that talk to the scheduler use it: the label tools'
// notice of a changed PPD and kxtestlabel's job.
//
//   const IgnoreSigpipe no_sigpipe;
//   ... connect ...
//   const DeadlineWatchdog watchdog(httpGetFd(http), deadline);
//   ... requests; after a failure, watchdog.fired() says whether the
//   deadline cut it ...
//
// The rule for callers: the watchdog is made after the connection and goes
// before it is closed, so that it can never cut a socket number that has
// been closed and given to another file.
#ifndef KX_SCHEDULERNOTICE_DEADLINE_WATCHDOG_H_
#define KX_SCHEDULERNOTICE_DEADLINE_WATCHDOG_H_

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class DeadlineWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts watching `fd` until `deadline`.
  DeadlineWatchdog(int fd, Clock::time_point deadline);
  // Stops watching; the socket is left as it is if the deadline has not come.
  ~DeadlineWatchdog();
  DeadlineWatchdog(const DeadlineWatchdog&) = delete;
  DeadlineWatchdog& operator=(const DeadlineWatchdog&) = delete;

  // True once the deadline has cut the connection.
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;  // last: it starts once the members above exist
};

// A scheduler that closes the connection must not end the run by SIGPIPE:
// SIGPIPE is ignored while this lives, and its handling put back after.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe();
  ~IgnoreSigpipe();
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  struct sigaction saved_ {};
  bool saved_ok_ = false;
};

#endif  // KX_SCHEDULERNOTICE_DEADLINE_WATCHDOG_H_
