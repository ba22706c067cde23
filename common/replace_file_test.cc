#include "common/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/replace_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/file";
  }
  void TearDown() override { fs::remove_all(dir_); }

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

TEST_F(ReplaceFileTest, CommitPutsNewContentInPlaceWithMode) {
  Write(path_, "old\n");
  chmod(path_.c_str(), 0600);
  const mode_t old_umask = umask(022);
  ReplaceFile copy;
  ASSERT_TRUE(copy.Open(path_, ReplaceFile::Options{}));
  EXPECT_EQ(copy.copy_path(), path_ + ".$$$");
  fputs("new\n", copy.stream());
  EXPECT_EQ(Read(path_), "old\n");  // untouched until the commit
  ASSERT_TRUE(copy.Commit());
  umask(old_umask);
  EXPECT_EQ(Read(path_), "new\n");
  EXPECT_EQ(ModeOf(path_), 0666u);
  EXPECT_FALSE(fs::exists(path_ + ".$$$"));
}

TEST_F(ReplaceFileTest, KeepOwnerAndModeTakesTheOldFilesMode) {
  Write(path_, "old\n");
  chmod(path_.c_str(), 0640);
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.keep_owner_and_mode = true;
  ASSERT_TRUE(copy.Open(path_, options));
  fputs("new\n", copy.stream());
  ASSERT_TRUE(copy.Commit());
  EXPECT_EQ(ModeOf(path_), 0640u);
}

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

TEST_F(ReplaceFileTest, DroppedWithoutCommitLeavesOldFileAndNoCopy) {
  Write(path_, "old\n");
  {
    ReplaceFile copy;
    ASSERT_TRUE(copy.Open(path_, ReplaceFile::Options{}));
    fputs("half", copy.stream());
  }
  EXPECT_EQ(Read(path_), "old\n");
  EXPECT_FALSE(fs::exists(path_ + ".$$$"));
}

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

TEST_F(ReplaceFileTest, OpenFailsWithErrnoWhenTheFolderIsMissing) {
  ReplaceFile copy;
  errno = 0;
  EXPECT_FALSE(copy.Open(dir_ + "/missing/file", ReplaceFile::Options{}));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(ReplaceFileTest, PathWhoseCopyNameIsTooLongIsRefused) {
  // The longest name the folder takes: the copy's name would be longer.
  const std::string path = dir_ + "/" + std::string(255 - 4 + 1, 'n');
  ReplaceFile copy;
  errno = 0;
  EXPECT_FALSE(copy.Open(path, ReplaceFile::Options{}));
  EXPECT_EQ(errno, ENAMETOOLONG);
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
