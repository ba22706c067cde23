#include "common/line_reader.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class FileLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/line_reader_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/lines";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string path_;
};

TEST_F(FileLinesTest, HandsEveryLineUntilTold) {
  std::ofstream(path_) << "one\ntwo\nthree";
  std::vector<std::string> seen;
  EXPECT_EQ(ForEachFileLine(path_.c_str(),
                            [&](const LineReader& line) {
                              seen.emplace_back(line.line());
                              return true;
                            }),
            LinesEnd::kEnd);
  EXPECT_EQ(seen, (std::vector<std::string>{"one\n", "two\n", "three"}));

  seen.clear();
  EXPECT_EQ(ForEachFileLine(
                path_.c_str(),
                [&](const LineReader& line) {
                  seen.emplace_back(line.line());
                  return line.line() != "o\n";
                },
                2),
            LinesEnd::kStopped);
  // Pieces of at most two bytes, as the settings readers take them.
  EXPECT_EQ(seen, (std::vector<std::string>{"on", "e\n", "tw", "o\n"}));
}

TEST_F(FileLinesTest, FailuresKeepTheirErrno) {
  const auto count = [](const LineReader&) { return true; };
  errno = 0;
  EXPECT_EQ(ForEachFileLine(path_.c_str(), count), LinesEnd::kFailed);
  EXPECT_EQ(errno, ENOENT);
  // A folder in the file's place opens by no rule of a reader.
  std::filesystem::create_directory(path_);
  EXPECT_EQ(ForEachFileLine(path_.c_str(), count), LinesEnd::kFailed);
  EXPECT_EQ(errno, EISDIR);
  std::filesystem::remove(path_);

  // What `read` gives up on keeps the errno it set, and the stream is closed.
  std::ofstream(path_) << "line\n";
  EXPECT_FALSE(ReadFileLines(path_.c_str(), [](LineReader&) {
    errno = ENOSPC;
    return false;
  }));
  EXPECT_EQ(errno, ENOSPC);
}

TEST_F(FileLinesTest, ClosesTheFileWhenReadingThrows) {
  std::ofstream(path_) << "line\n";
  const int before = dup(0);
  ASSERT_GE(before, 0);
  close(before);
  EXPECT_THROW(ReadFileLines(path_.c_str(), [](LineReader&) -> bool { throw std::bad_alloc(); }),
               std::bad_alloc);
  // The lowest free descriptor is free again.
  const int after = dup(0);
  EXPECT_EQ(after, before);
  close(after);
}

}  // namespace
