/*
 * A thread sleeps until the deadline, when it shuts the socket down, or until the destructor wakes
 * it.
 */
#include "schedulernotice/deadline_watchdog.h"

#include <sys/socket.h>

DeadlineWatchdog::DeadlineWatchdog(int fd, Clock::time_point deadline)
    : thread_([this, fd, deadline] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!woken_.wait_until(lock, deadline, [this] { return done_; })) {
          // Set first, so a caller whose read the shutdown ends finds fired() true.
          fired_ = true;
          shutdown(fd, SHUT_RDWR);
        }
      }) {}

DeadlineWatchdog::~DeadlineWatchdog() {
  {
    // Without the lock, the notify could fall between the thread's check and its sleep and be
    // lost.
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  woken_.notify_one();
  thread_.join();
}

IgnoreSigpipe::IgnoreSigpipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  saved_ok_ = sigaction(SIGPIPE, &ignore, &saved_) == 0;
}

IgnoreSigpipe::~IgnoreSigpipe() {
  if (saved_ok_) {
    sigaction(SIGPIPE, &saved_, nullptr);
  }
}
