#include "schedulernotice/deadline_watchdog.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

namespace {

using Clock = DeadlineWatchdog::Clock;

// A connected pair of sockets; a read on either gives up after 20 seconds,
// so that a watchdog that never fires fails the test instead of hanging it.
class SocketPair {
 public:
  SocketPair() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    const timeval limit{20, 0};
    for (const int fd : fds_) {
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
  }
  ~SocketPair() {
    close(fds_[0]);
    close(fds_[1]);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  int ours() const { return fds_[0]; }
  int peer() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

TEST(DeadlineWatchdogTest, AtTheDeadlineAReadThatWaitsForASilentPeerEnds) {
  const SocketPair pair;
  const DeadlineWatchdog watchdog(pair.ours(), Clock::now() + std::chrono::milliseconds(100));
  char byte = 0;
  // The peer sends nothing; only the watchdog's shutdown ends the wait, as
  // an end of file.
  EXPECT_EQ(read(pair.ours(), &byte, 1), 0);
  EXPECT_TRUE(watchdog.fired());
}

TEST(DeadlineWatchdogTest, GoneBeforeItsDeadlineItLeavesTheSocketAlone) {
  const SocketPair pair;
  {
    const DeadlineWatchdog watchdog(pair.ours(), Clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(watchdog.fired());
  }  // returns at once, without waiting for the deadline
  ASSERT_EQ(write(pair.peer(), "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(read(pair.ours(), &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

}  // namespace
