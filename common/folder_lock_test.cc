#include "common/folder_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

TEST(FolderLockTest, FolderOf) {
  EXPECT_EQ(FolderOf("/opt/kelvox/lt7100/bin/inf/kxlt7100rc"), "/opt/kelvox/lt7100/bin/inf");
  EXPECT_EQ(FolderOf("/file"), "/");
  EXPECT_EQ(FolderOf("file"), ".");
  EXPECT_EQ(FolderOf("dir/file"), "dir");
}

TEST(FolderLockTest, SecondHolderWaitsUntilTheFirstLetsGo) {
  char pattern[] = "/tmp/folder_lock_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);

  // The child is started before the lock is taken: a child forked while it
  // is held would share it.
  const pid_t child = fork();
  if (child == 0) {
    // Waits for the go, reports 'w' before asking for the lock and 'g' once
    // it has it.
    char go = 0;
    (void)!read(to_child[0], &go, 1);
    FolderLock second;
    (void)!write(from_child[1], "w", 1);
    const bool got = second.Lock(folder);
    (void)!write(from_child[1], got ? "g" : "f", 1);
    _exit(0);
  }
  FolderLock lock;
  ASSERT_TRUE(lock.Lock(folder));
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  char byte = 0;
  ASSERT_EQ(read(from_child[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'w');
  // The child must not get the lock while this process holds it: nothing
  // more arrives on the pipe until Unlock().
  usleep(100 * 1000);
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(from_child[0], &ready);
  timeval no_wait{0, 0};
  EXPECT_EQ(select(from_child[0] + 1, &ready, nullptr, nullptr, &no_wait), 0);
  lock.Unlock();
  ASSERT_EQ(read(from_child[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'g');
  int status = 0;
  waitpid(child, &status, 0);
  std::filesystem::remove_all(folder);
}

TEST(FolderLockTest, MissingFolderFailsWithErrno) {
  FolderLock lock;
  errno = 0;
  EXPECT_FALSE(lock.Lock("/nonexistent-folder-for-lock-test/x"));
  EXPECT_EQ(errno, ENOENT);
  // A file in a missing folder needs no lock: its own open reports it.
  EXPECT_TRUE(lock.LockFolderOf("/nonexistent-folder-for-lock-test/x/file"));
}

}  // namespace
