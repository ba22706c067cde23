/*
 * Runs ReplaceFile on real files in a temporary folder and checks what is left afterwards: the
 * content at the path, its owner and mode, and whether the ".$$$" copy is gone. The tests cover a
 * commit, a refused open, a drop without commit and a failed write. Where errno is checked, it is
 * cleared just before the call, so the value seen comes from that call. Giving files to other
 * owners needs the rights of root.
 */
#include "common/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/file_limits.h"

namespace {

namespace fs = std::filesystem;

// path_ is only a name at the start of a test; a test that needs an old file writes it first.
class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/replace_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/file";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the next step. An existing file is cut to nothing first but keeps its owner and mode.
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(ReplaceFileTest, CommitPutsNewContentInPlaceWithTheOldOwnerAndMode) {
  const struct {
    mode_t mode;
    uid_t uid;
    gid_t gid;
  } olds[] = {{0666, 0, 0}, {0640, 0, 0}, {0600, 65534, 65534}, {0644, 12345, 23456}};
  // Under umask 022 a file created with 0666 would end up as 0644, so the 0666 row passes only if
  // the mode is set explicitly.
  const mode_t old_umask = umask(022);
  for (const auto& old : olds) {
    Write(path_, "old\n");
    ASSERT_EQ(chmod(path_.c_str(), old.mode), 0);
    ASSERT_EQ(chown(path_.c_str(), old.uid, old.gid), 0);
    ReplaceFile copy;
    ASSERT_TRUE(copy.Open(path_, ReplaceFile::Options{}));
    EXPECT_EQ(copy.copy_path(), path_ + ".$$$");
    fputs("new\n", copy.stream());
    EXPECT_EQ(Read(path_), "old\n");  // untouched until the commit
    ASSERT_TRUE(copy.Commit());
    EXPECT_EQ(Read(path_), "new\n");
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, old.mode);
    EXPECT_EQ(st.st_uid, old.uid);
    EXPECT_EQ(st.st_gid, old.gid);
    EXPECT_FALSE(fs::exists(path_ + ".$$$"));
  }
  umask(old_umask);
}

// With umask 077 a plain create would narrow 0666 to 0600; the test expects the full 0666.
TEST_F(ReplaceFileTest, NewFileGetsTheGivenModeWhateverTheUmask) {
  const mode_t old_umask = umask(077);
  ReplaceFile copy;
  ASSERT_TRUE(copy.Open(path_, ReplaceFile::Options{}));
  fputs("new\n", copy.stream());
  ASSERT_TRUE(copy.Commit());
  umask(old_umask);
  EXPECT_EQ(ModeOf(path_), 0666u);
}

// The old mode 0640 must give way to 0600, because keep_owner_and_mode is off.
TEST_F(ReplaceFileTest, ModeIsForcedOnlyWhenAsked) {
  Write(path_, "old\n");
  chmod(path_.c_str(), 0640);
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.keep_owner_and_mode = false;
  options.mode = 0600;
  ASSERT_TRUE(copy.Open(path_, options));
  fputs("new\n", copy.stream());
  ASSERT_TRUE(copy.Commit());
  EXPECT_EQ(ModeOf(path_), 0600u);
}

// What stands at the path is checked as the tools read it: anything but a
// regular file of a bounded size is refused, and nothing changes.
TEST_F(ReplaceFileTest, RefusesToReplaceWhatIsNoRegularFile) {
  // Lies outside path_, so it survives the clearing between cases and can be checked after the
  // loop.
  const std::string target = dir_ + "/root-only";
  const struct {
    const char* what;
    std::function<void()> plant;
    int error;
  } cases[] = {
      {"a link to a root-only file",
       [&] {
         Write(target, "secret\n");
         chmod(target.c_str(), 0600);
         fs::create_symlink(target, path_);
       },
       ELOOP},
      {"a FIFO", [&] { mkfifo(path_.c_str(), 0666); }, EINVAL},
      {"a folder", [&] { fs::create_directory(path_); }, EISDIR},
      {"a sparse file over the bound",
       [&] {
         Write(path_, "");
         fs::resize_file(path_, static_cast<uintmax_t>(kMaxFileBytes) + 1);
       },
       EFBIG},
  };
  for (const auto& c : cases) {
    // For a link, remove_all() removes the link itself and not the file it points to.
    fs::remove_all(path_);
    c.plant();
    // symlink_status() looks at the entry itself, so a link that had been replaced by a regular
    // file would show as a change of type.
    const fs::file_status before = fs::symlink_status(path_);
    ReplaceFile copy;
    errno = 0;
    EXPECT_FALSE(copy.Open(path_, ReplaceFile::Options{})) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_ + ".$$$"))) << c.what;
    EXPECT_EQ(fs::symlink_status(path_).type(), before.type()) << c.what;
  }
  EXPECT_EQ(Read(target), "secret\n");
  EXPECT_EQ(ModeOf(target), 0600u);
}

// keep_owner_and_mode stays at its default of true here, so the test also shows that a given owner
// wins over it: the result is 0604 and 12345:23456, not what the old file had.
TEST_F(ReplaceFileTest, GivenOwnerAndModeAreSet) {
  Write(path_, "old\n");
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.mode = 0604;
  options.owner = {{12345, 23456}};
  ASSERT_TRUE(copy.Open(path_, options));
  fputs("new\n", copy.stream());
  ASSERT_TRUE(copy.Commit());
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
}

// A copy of the bound is put in place; one byte more is refused, and the
// old file stays. (The copies are sparse: nothing is written but their
// last byte.)
TEST_F(ReplaceFileTest, CopyOverTheSizeBoundIsNotPutInPlace) {
  for (const int64_t size : {kMaxFileBytes, kMaxFileBytes + 1}) {
    SCOPED_TRACE(size);
    Write(path_, "old\n");
    ReplaceFile copy;
    ASSERT_TRUE(copy.Open(path_, ReplaceFile::Options{}));
    // Seeking to size - 1 and writing one byte makes a file of exactly `size` bytes and leaves the
    // stream position there, which is what Commit() compares with the bound.
    ASSERT_EQ(fseeko(copy.stream(), static_cast<off_t>(size - 1), SEEK_SET), 0);
    fputc('x', copy.stream());
    errno = 0;
    const bool committed = copy.Commit();
    EXPECT_EQ(committed, size <= kMaxFileBytes);
    if (committed) {
      EXPECT_EQ(static_cast<int64_t>(fs::file_size(path_)), size);
    } else {
      EXPECT_EQ(errno, EFBIG);
      EXPECT_EQ(Read(path_), "old\n");
    }
    EXPECT_FALSE(fs::exists(path_ + ".$$$"));
  }
}

TEST_F(ReplaceFileTest, DroppedWithoutCommitLeavesOldFileAndNoCopy) {
  Write(path_, "old\n");
  {
    // The inner block ends the object's life, so its destructor has to remove the copy before the
    // checks below.
    ReplaceFile copy;
    ASSERT_TRUE(copy.Open(path_, ReplaceFile::Options{}));
    fputs("half", copy.stream());
  }
  EXPECT_EQ(Read(path_), "old\n");
  EXPECT_FALSE(fs::exists(path_ + ".$$$"));
}

// Open() unlinks the planted link, not its target, and then creates a regular file at that name.
// The last check makes sure that the rename put that file in place and not a link.
TEST_F(ReplaceFileTest, PlantedLinkAtCopyPathIsNeverWrittenThrough) {
  Write(path_, "old\n");
  const std::string target = dir_ + "/target";
  Write(target, "precious\n");
  ASSERT_EQ(symlink(target.c_str(), (path_ + ".$$$").c_str()), 0);
  ReplaceFile copy;
  ASSERT_TRUE(copy.Open(path_, ReplaceFile::Options{}));
  fputs("new\n", copy.stream());
  ASSERT_TRUE(copy.Commit());
  EXPECT_EQ(Read(target), "precious\n");
  EXPECT_EQ(Read(path_), "new\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
}

// A missing old file counts as a new one, and so does a missing copy to unlink, so the ENOENT
// reported here comes from creating the copy.
TEST_F(ReplaceFileTest, OpenFailsWithErrnoWhenTheFolderIsMissing) {
  ReplaceFile copy;
  errno = 0;
  EXPECT_FALSE(copy.Open(dir_ + "/missing/file", ReplaceFile::Options{}));
  EXPECT_EQ(errno, ENOENT);
}

// The name has 255 - 4 + 1 = 252 letters, and the four of ".$$$" make 256, one more than the usual
// limit of 255. The file's own name is accepted, and the system refuses the copy's.
TEST_F(ReplaceFileTest, PathWhoseCopyNameIsTooLongIsRefused) {
  // The longest name the folder takes: the copy's name would be longer.
  const std::string path = dir_ + "/" + std::string(255 - 4 + 1, 'n');
  ReplaceFile copy;
  errno = 0;
  EXPECT_FALSE(copy.Open(path, ReplaceFile::Options{}));
  EXPECT_EQ(errno, ENAMETOOLONG);
  // This path does not fit the PATH_MAX buffer at all, so Open() refuses it before it touches the
  // disk.
  const std::string deep = dir_ + "/" + std::string(PATH_MAX, 'd');
  errno = 0;
  EXPECT_FALSE(copy.Open(deep, ReplaceFile::Options{}));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ReplaceFileTest, FailedWriteIsReportedAndOldFileKept) {
  // /dev/full makes every flush fail with ENOSPC; a copy that cannot be
  // written must never replace the file.
  Write(path_, "old\n");
  ReplaceFile copy;
  ASSERT_TRUE(copy.Open(path_, ReplaceFile::Options{}));
  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Puts /dev/full behind the descriptor the stream already uses. The short fputs() below only
  // fills the buffer, so the error first appears in the flush in Commit().
  ASSERT_NE(dup2(fileno(full), fileno(copy.stream())), -1);
  fclose(full);
  fputs("new\n", copy.stream());
  errno = 0;
  EXPECT_FALSE(copy.Commit());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Read(path_), "old\n");
  EXPECT_FALSE(fs::exists(path_ + ".$$$"));
}

}  // namespace
