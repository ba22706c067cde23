/*
 * Checks the folder lock against real files and processes, in a scratch folder under /tmp that
 * takes the place of the machine's lock folder. The fixture redirects the lock folder before a
 * test takes a lock and puts it back afterwards, since that folder and the wait limit are globals
 * of the process. Holder plays the rival run in a forked child, StderrOf catches the messages, and
 * AsNobody tries things without root's rights. The fixture's tests need root: a lock folder or
 * lock file that uid 0 does not own is refused.
 */
#include "common/folder_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Text alone is tested here, so no path need exist. "/file" is a case of its own because cutting
// at its slash, index 0, would leave an empty folder name.
TEST(FolderLockTest, FolderOf) {
  EXPECT_EQ(FolderOf("/opt/kelvox/lt7100/bin/inf/kxlt7100rc"), "/opt/kelvox/lt7100/bin/inf");
  EXPECT_EQ(FolderOf("/file"), "/");
  EXPECT_EQ(FolderOf("file"), ".");
  EXPECT_EQ(FolderOf("dir/file"), "dir");
}

// In "/a-b/c d/%" the leading slash is dropped, the inner slashes become "-", and "-", the space
// and "%" become %2D, %20 and %25. In "..-...lock" the last of the three dots belongs to the
// suffix, so the parent steps are plain characters of one file name. "/" has nothing left after
// its slashes are skipped and gets "-".
TEST(FolderLockTest, LockFileNamesStayInTheLockFolder) {
  const struct {
    const char* folder;
    const char* name;
  } cases[] = {
      {"/opt/kelvox/lt7100/bin/inf", "opt-kelvox-lt7100-bin-inf.lock"},
      {"/etc/cups/ppd", "etc-cups-ppd.lock"},
      {"/", "-.lock"},
      {"/a-b/c d/%", "a%2Db-c%20d-%25.lock"},  // "-" is escaped, so "a-b" is not "a/b"
      {"/../..", "..-...lock"},
      {"/x\n/\xff", "x%0A-%FF.lock"},
  };
  for (const auto& c : cases) {
    char name[NAME_MAX + 1];
    ASSERT_TRUE(LockFileName(c.folder, name, sizeof name)) << c.folder;
    EXPECT_STREQ(name, c.name);
  }
  // A path too long for one file name keeps its start and gets a hash.
  const std::string deep = "/" + std::string(300, 'a');
  // The escaped path has 302 characters, over the limit of 200. Both names therefore begin with
  // the same 200 letters and differ by the hash, which covers the whole escaped path. With "~", 16
  // hex digits and ".lock" each name has 222 characters.
  char first[NAME_MAX + 1];
  char second[NAME_MAX + 1];
  ASSERT_TRUE(LockFileName(deep + "/x", first, sizeof first));
  ASSERT_TRUE(LockFileName(deep + "/y", second, sizeof second));
  EXPECT_STRNE(first, second);
  EXPECT_LE(std::string(first).size(), size_t{NAME_MAX});
  EXPECT_EQ(std::string(first).find('/'), std::string::npos);
}

// A scratch lock folder, as the real one is laid out (root's, mode 0755),
// and a model folder whose lock is taken.
class LockFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/folder_lock_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // mkdtemp makes the folder with mode 0700. Opened up, it lets nobody reach the lock file, so
    // that a refusal comes from the lock file's own mode.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    // Named but not made: the first Lock() makes it, and some tests plant something else there
    // first.
    locks_ = dir_ + "/locks";
    folder_ = dir_ + "/inf";
    fs::create_directory(folder_);
    ASSERT_TRUE(SetLockFolder(locks_.c_str()));
    SetLockWaitSeconds(kLockWaitSeconds);
  }
  void TearDown() override {
    SetLockFolder(nullptr);
    SetLockWaitSeconds(kLockWaitSeconds);
    fs::remove_all(dir_);
  }

  std::string LockFilePath() const {
    char name[NAME_MAX + 1];
    // Lock() names an existing folder by its real path, so the name is built from the canonical
    // path too. Otherwise the two would differ wherever /tmp is a link. The folder must exist, or
    // canonical() throws.
    EXPECT_TRUE(LockFileName(fs::canonical(folder_).string(), name, sizeof name));
    return locks_ + "/" + name;
  }

  std::string dir_;
  std::string locks_;
  std::string folder_;
};

// Another process that takes the lock of a folder and holds it until it is
// let go (or the object goes).
class Holder {
 public:
  // Returns once the child has reported, so a test can count on the lock being held. The lock
  // lives in the child alone: a descriptor held here would be shared with later forks and could
  // keep the lock after this process closed it. The child inherits the wait limit in force now,
  // which is why some tests shorten it afterwards.
  Holder(const std::string& folder, FolderLock::Mode mode) {
    int to_child[2];
    int from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(from_child[0]);
      FolderLock lock;
      const bool got = lock.Lock(folder, mode);
      (void)!write(from_child[1], got ? "h" : "f", 1);
      char go = 0;
      (void)!read(to_child[0], &go, 1);
      // Ends the child without running destructors or the test framework's exit work; the kernel
      // closes the lock's descriptor, and that releases the lock.
      _exit(0);
    }
    close(to_child[0]);
    // With this copy of the write end closed, the read below ends with 0 bytes if the child dies
    // early, instead of blocking.
    close(from_child[1]);
    go_ = to_child[1];
    char byte = 0;
    EXPECT_EQ(read(from_child[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'h');
    close(from_child[0]);
  }
  ~Holder() { LetGo(); }
  void LetGo() {
    // Makes a second call harmless, as when the destructor follows an explicit LetGo().
    if (pid_ > 0) {
      // A byte, not the pipe's end: a process forked meanwhile holds the end too.
      (void)!write(go_, "g", 1);
      close(go_);
      int status = 0;
      // Once the child has been reaped its descriptors are closed, so the lock is free when
      // LetGo() returns.
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

// Runs `work` with standard error sent to a file; returns what it wrote.
std::string StderrOf(const std::string& dir, const std::function<void()>& work) {
  const std::string path = dir + "/stderr";
  fflush(stderr);
  // Descriptor 2 itself is swapped, not the stream, so children forked inside `work` write to the
  // file as well. The flushes on both sides keep buffered text on the side where it was printed.
  const int saved = dup(2);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  work();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `work` in a child process as nobody; returns its exit status.
int AsNobody(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. Status 100
    // tells a failed drop of rights from the results of `work`.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      _exit(100);
    }
    _exit(work());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LockFolderTest, MakesTheLockFolderAndARootOnlyLockFile) {
  FolderLock lock;
  ASSERT_TRUE(lock.Lock(folder_));
  struct stat info {};
  ASSERT_EQ(lstat(locks_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // mkdir's mode passes through the umask, so this expects one that takes nothing from 0755, such
  // as 022.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  const std::string lock_file = LockFilePath();
  ASSERT_EQ(lstat(lock_file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 077, 0u);
  EXPECT_EQ(info.st_uid, 0u);
  // Nobody can open the lock file at all, so cannot take the lock; the
  // folder locked is no lock: taking its flock holds up no run.
  EXPECT_EQ(AsNobody([&] {
              const int fd = open(lock_file.c_str(), O_RDONLY);
              return fd < 0 && errno == EACCES ? 0 : 1;
            }),
            0);
  lock.Unlock();
  const int folder_fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder_fd, 0);
  // If Lock() used the folder itself, this flock would conflict with it, even within one process,
  // and the call below would give up after 1 s.
  ASSERT_EQ(flock(folder_fd, LOCK_EX), 0);
  SetLockWaitSeconds(1);
  EXPECT_TRUE(lock.Lock(folder_));
  close(folder_fd);
}

TEST_F(LockFolderTest, LocksTheFolderOfAMissingFile) {
  // No folder, no lock: the lock still guards what a run would create there.
  FolderLock lock;
  EXPECT_TRUE(lock.LockFolderOf(dir_ + "/missing/file"));
  // Without this the holder's child would wait out its 30 s and report "f".
  lock.Unlock();
  Holder holder(dir_ + "/missing", FolderLock::Mode::kExclusive);
  SetLockWaitSeconds(1);
  StderrOf(dir_, [&] { EXPECT_FALSE(lock.LockFolderOf(dir_ + "/missing/other")); });
}

TEST_F(LockFolderTest, TwoSpellingsOfOneFolderShareItsLock) {
  fs::create_directory_symlink(folder_, dir_ + "/link");
  Holder holder(folder_, FolderLock::Mode::kExclusive);
  SetLockWaitSeconds(1);
  FolderLock lock;
  // A refusal is the proof here: a lock file of its own for either spelling would be free and
  // taken at once.
  EXPECT_FALSE(lock.Lock(dir_ + "/link"));
  EXPECT_FALSE(lock.Lock(folder_ + "/../inf"));
}

TEST_F(LockFolderTest, SecondHolderWaitsUntilTheFirstLetsGo) {
  Holder holder(folder_, FolderLock::Mode::kExclusive);
  bool got = false;
  const auto start = std::chrono::steady_clock::now();
  const std::string said = StderrOf(dir_, [&] {
    // Lock() blocks while it waits, so it runs in a child and leaves this process free to release
    // the holder.
    const pid_t waiter = fork();
    if (waiter == 0) {
      FolderLock second;
      // _exit also keeps the child's copy of `holder` from running its destructor, which would let
      // the lock go.
      _exit(second.Lock(folder_) ? 0 : 1);
    }
    // Longer than the 1 s before the notice and far shorter than the 30 s limit, so the waiter
    // prints the notice and still gets the lock.
    usleep(1500 * 1000);
    holder.LetGo();
    int status = 0;
    waitpid(waiter, &status, 0);
    got = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  });
  EXPECT_TRUE(got);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_NE(said.find("waits for another run on " + fs::canonical(folder_).string()),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("gave up"), std::string::npos) << said;
}

TEST_F(LockFolderTest, GivesUpAfterTheBoundedWait) {
  Holder holder(folder_, FolderLock::Mode::kExclusive);
  // Must exceed the notice time of 1 s. Each round of the wait tests the limit before the notice,
  // so a limit of 1 would end the wait with no notice printed.
  SetLockWaitSeconds(2);
  FolderLock lock;
  bool got = true;
  int error = 0;
  const auto start = std::chrono::steady_clock::now();
  const std::string said = StderrOf(dir_, [&] {
    got = lock.Lock(folder_);
    // Read inside the callback, before StderrOf's own calls can change errno.
    error = errno;
  });
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(got);
  EXPECT_EQ(error, EWOULDBLOCK);
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_NE(said.find("waits for another run on"), std::string::npos) << said;
  EXPECT_NE(said.find("gave up after 2 s waiting for another run on"), std::string::npos) << said;
}

TEST_F(LockFolderTest, SharedHoldersWaitOnlyForAWriter) {
  SetLockWaitSeconds(1);
  const struct {
    FolderLock::Mode held;
    FolderLock::Mode wanted;
    bool gets;
  } cases[] = {
      {FolderLock::Mode::kShared, FolderLock::Mode::kShared, true},
      {FolderLock::Mode::kShared, FolderLock::Mode::kExclusive, false},
      {FolderLock::Mode::kExclusive, FolderLock::Mode::kShared, false},
  };
  for (const auto& c : cases) {
    Holder holder(folder_, c.held);
    FolderLock lock;
    std::string said = StderrOf(dir_, [&] { EXPECT_EQ(lock.Lock(folder_, c.wanted), c.gets); });
    // A lock that is granted at once prints nothing, while a refused one leaves at least the line
    // that it gave up.
    EXPECT_EQ(said.empty(), c.gets) << said;
  }
}

TEST_F(LockFolderTest, RefusesALockFolderOthersCouldWrite) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
    int error;
  } cases[] = {
      {"writable by all",
       [](const std::string& p) {
         fs::create_directory(p);
         // Set separately because create_directory's mode is cut by the umask. 0777 & 022 is not
         // 0, which is what the check refuses; the sticky bit in the next case changes nothing
         // about that.
         chmod(p.c_str(), 0777);
       },
       EPERM},
      {"sticky like /tmp",
       [](const std::string& p) {
         fs::create_directory(p);
         chmod(p.c_str(), 01777);
       },
       EPERM},
      {"owned by nobody",
       [](const std::string& p) {
         fs::create_directory(p);
         (void)!chown(p.c_str(), kNobody, kNobody);
       },
       EPERM},
      {"a link to a folder",
       [this](const std::string& p) { fs::create_directory_symlink(folder_, p); }, ENOTDIR},
      {"a file", [](const std::string& p) { std::ofstream(p) << "x"; }, ENOTDIR},
  };
  for (const auto& c : cases) {
    fs::remove_all(locks_);
    c.plant(locks_);
    FolderLock lock;
    int error = 0;
    StderrOf(dir_, [&] {
      EXPECT_FALSE(lock.Lock(folder_)) << c.what;
      error = errno;
    });
    // The link and the plain file fail in open(), which wants a folder and follows no link, hence
    // ENOTDIR; the other cases open and then fail the check of owner and mode.
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(fs::is_empty(folder_)) << c.what;
  }
}

TEST_F(LockFolderTest, RefusesALockFileThatIsNotRootsAlone) {
  FolderLock first;
  // The planted files need the lock folder to exist already.
  ASSERT_TRUE(first.Lock(folder_));  // makes the folder
  first.Unlock();
  const std::string lock_file = LockFilePath();
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
    int error;
  } cases[] = {
      {"a link", [this](const std::string& p) { fs::create_symlink(dir_ + "/target", p); }, ELOOP},
      {"a link to a root-only file",
       [this](const std::string& p) {
         std::ofstream(dir_ + "/target") << "x";
         fs::create_symlink(dir_ + "/target", p);
       },
       ELOOP},
      {"owned by nobody",
       [](const std::string& p) {
         std::ofstream(p) << "";
         // Mode 0600 leaves the owner as the one thing wrong, so the case tests that condition
         // alone. The second-link case does the same for the link count.
         chmod(p.c_str(), 0600);
         (void)!chown(p.c_str(), kNobody, kNobody);
       },
       EPERM},
      {"readable by others",
       [](const std::string& p) {
         std::ofstream(p) << "";
         chmod(p.c_str(), 0644);
       },
       EPERM},
      {"a second link",
       [this](const std::string& p) {
         std::ofstream(p) << "";
         chmod(p.c_str(), 0600);
         fs::create_hard_link(p, dir_ + "/second");
       },
       EPERM},
      {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, EPERM},
      {"a folder",
       [](const std::string& p) {
         fs::create_directory(p);
         chmod(p.c_str(), 0700);
       },
       EISDIR},
  };
  SetLockWaitSeconds(1);
  for (const auto& c : cases) {
    // remove_all also clears the folder case, and removes a link without touching its target.
    fs::remove_all(lock_file);
    fs::remove(dir_ + "/second");
    c.plant(lock_file);
    FolderLock lock;
    int error = 0;
    const std::string said = StderrOf(dir_, [&] {
      EXPECT_FALSE(lock.Lock(folder_)) << c.what;
      error = errno;
    });
    EXPECT_EQ(error, c.error) << c.what;
    // EPERM comes from the check after the file is open, which prints its reason. ELOOP and EISDIR
    // come from the open itself, which has no message of its own.
    if (c.error == EPERM) {
      EXPECT_NE(said.find("refuses the lock file"), std::string::npos) << said;
    }
  }
  fs::remove_all(lock_file);
  FolderLock lock;
  // With the planted file gone the same lock can be taken again, so a refusal leaves nothing
  // behind that blocks later runs.
  EXPECT_TRUE(lock.Lock(folder_));
}

}  // namespace
