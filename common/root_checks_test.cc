/*
 * Plants different things at one path and checks which of them the open functions accept and with
 * what errno they refuse the others. It then runs RefuseSetIdRun() in child processes under chosen
 * ids and compares exit status and message. Setting those ids needs the rights of root.
 */
#include "common/root_checks.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/file_limits.h"

namespace {

namespace fs = std::filesystem;

class OpenFileToReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/root_checks_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/kxlt7100func";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Gives the file a size without writing data, so the cases at the size bound stay cheap.
  void Sparse(uintmax_t size) const {
    std::ofstream(path_) << "";
    fs::resize_file(path_, size);
  }

  std::string dir_;
  std::string path_;
};

TEST_F(OpenFileToReadTest, OpensOnlyARegularFileOfBoundedSize) {
  // The two sparse files stand on either side of the bound. A link to nothing gives ELOOP and not
  // ENOENT, because the link is refused before its target is looked up. The FIFO has no writer, so
  // an open that waited for one would hang the test.
  const struct {
    const char* what;
    std::function<void()> plant;
    int error;  // 0: opens
  } cases[] = {
      {"a regular file", [&] { std::ofstream(path_) << "[CustomTape]\n"; }, 0},
      {"a file of the largest size", [&] { Sparse(kMaxFileBytes); }, 0},
      {"a file one byte over", [&] { Sparse(kMaxFileBytes + 1); }, EFBIG},
      {"a link to a regular file",
       [&] {
         std::ofstream(dir_ + "/target") << "secret\n";
         fs::create_symlink(dir_ + "/target", path_);
       },
       ELOOP},
      {"a link to nothing", [&] { fs::create_symlink(dir_ + "/none", path_); }, ELOOP},
      {"a FIFO without a writer", [&] { mkfifo(path_.c_str(), 0666); }, EINVAL},
      {"a folder", [&] { fs::create_directory(path_); }, EISDIR},
      {"nothing", [] {}, ENOENT},
  };
  for (const auto& c : cases) {
    fs::remove_all(path_);
    c.plant();
    errno = 0;
    const int fd = OpenFileToRead(path_.c_str());
    if (c.error == 0) {
      EXPECT_GE(fd, 0) << c.what << ": " << std::strerror(errno);
      close(fd);
    } else {
      EXPECT_EQ(fd, -1) << c.what;
      EXPECT_EQ(errno, c.error) << c.what;
    }
  }
}

TEST_F(OpenFileToReadTest, StreamReadsTheFile) {
  std::ofstream(path_) << "[CustomTape]\n";
  FILE* stream = OpenStreamToRead(path_.c_str());
  ASSERT_NE(stream, nullptr);
  char line[32] = "";
  ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "[CustomTape]\n");
  fclose(stream);
  // The name must be free before the link is made. The link is refused with ELOOP even for root,
  // who could read its target.
  fs::remove(path_);
  fs::create_symlink("/etc/shadow", path_);
  errno = 0;
  EXPECT_EQ(OpenStreamToRead(path_.c_str()), nullptr);
  EXPECT_EQ(errno, ELOOP);
}

// Runs RefuseSetIdRun in a child with the given real and effective ids;
// returns its exit status, and what it said in `said`.
int RunWithIds(uid_t real_uid, uid_t effective_uid, gid_t real_gid, gid_t effective_gid,
               std::string* said) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  // A child is needed because RefuseSetIdRun() may end the process and the changed ids would stay
  // with the test.
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 2);
    // The groups are set first: once the user is no longer root, the process may not change them.
    if (setresgid(real_gid, effective_gid, effective_gid) != 0 ||
        setresuid(real_uid, effective_uid, effective_uid) != 0) {
      // Status 100 tells a failed setup from the 1 of a refusal.
      _exit(100);
    }
    RefuseSetIdRun("kxprintset_lt7100");
    _exit(0);
  }
  // The parent must close its own write end, or the read loop would never see the end of the pipe.
  close(out[1]);
  char buffer[256];
  ssize_t got;
  // Reads to the end before waiting, so the child cannot block on a full pipe.
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
    said->append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gives -1, which matches no expected status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RefuseSetIdRunTest, EndsARunWhoseRealAndEffectiveIdsDiffer) {
  // One refused case differs only in the user and the other only in the group, so each half of the
  // check is tested alone.
  const struct {
    const char* what;
    uid_t real_uid, effective_uid;
    gid_t real_gid, effective_gid;
    int status;
  } cases[] = {
      {"root", 0, 0, 0, 0, 0},
      {"nobody", 65534, 65534, 65534, 65534, 0},
      {"setuid root, run by nobody", 65534, 0, 65534, 65534, 1},
      {"setgid root, run by nobody", 65534, 65534, 65534, 0, 1},
  };
  for (const auto& c : cases) {
    std::string said;
    EXPECT_EQ(RunWithIds(c.real_uid, c.effective_uid, c.real_gid, c.effective_gid, &said),
              c.status)
        << c.what;
    if (c.status == 1) {
      // Only the first line: a sanitizer of the build may add its own after
      // the ids changed.
      EXPECT_EQ(said.substr(0, said.find('\n') + 1),
                "kxprintset_lt7100: refuses to run setuid or setgid (its real and effective user "
                "or group differ)\n")
          << c.what;
    } else {
      EXPECT_EQ(said, "") << c.what;
    }
  }
}

}  // namespace
