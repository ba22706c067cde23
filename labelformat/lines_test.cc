/*
 * Exercises line reading, the write helpers and the Rewrite class against real files in a fresh
 * temporary folder for each test. Most tests write a file, send it through a line edit and an
 * optional tail edit, then compare the bytes on disk and look for a leftover copy under the name
 * with ".$$$" added. Others drive LineReader directly to its size bound or out of memory. An edit
 * returns true to go on, whether or not it wrote the line, and false to stop the rewrite.
 */
#include "labelformat/lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "labelformat/rewrite.h"

// The reader without memory asks for more than any allocator gives; under
// AddressSanitizer that must fail as malloc does, not end the test.
extern "C" const char* __asan_default_options() {
  // The sanitizer's runtime finds this function by its C name, so it must keep C linkage and stay
  // outside the unnamed namespace.
  return "allocator_may_return_null=1";
}

namespace {

namespace fs = std::filesystem;

class LinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lines_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/file";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // next call. An existing file is truncated in place and keeps its inode.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    FILE* in = fopen(path_.c_str(), "r");
    LineReader reader(in);
    // An empty line still holds its newline and so does not end the loop; only the end of the file
    // or a failure gives 0.
    while (reader.ReadFileLine() > 0) {
      lines.emplace_back(reader.line());
    }
    fclose(in);
    return lines;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(LinesTest, ReadFileLineKeepsNewlinesAndEveryByte) {
  // The length is given because a plain literal would end at the zero byte: 4 + 1 + 10 + 4 = 19
  // bytes.
  Write(std::string("one\n\nzero\0byte\nlast", 19));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "one\n");
  EXPECT_EQ(lines[1], "\n");
  EXPECT_EQ(lines[2], std::string("zero\0byte\n", 10));
  EXPECT_EQ(lines[3], "last");
  Write("");
  EXPECT_TRUE(Lines().empty());
}

// One rewrite through `edit` and `tail`, put in place: 0, or -1.
int RewriteFile(const std::string& path, const LineEdit& edit, const TailEdit& tail = nullptr) {
  // Commit runs only after Prepare has returned 0, so a failed edit never reaches the step that
  // replaces the file.
  Rewrite rewrite(RewriteMode::kReplace);
  return rewrite.Prepare(path, ReplaceFile::Options{}, edit, tail) == 0 && rewrite.Commit() ? 0
                                                                                            : -1;
}

TEST_F(LinesTest, RewriteCopiesLongLinesCrlfAndZeroBytesUnchanged) {
  const std::string content =
      std::string(5000, 'x') + "\r\n" + std::string("a\0b\n", 4) + "drop me\n" + "no newline";
  Write(content);
  ASSERT_EQ(RewriteFile(
                path_,
                [](const LineReader& line, FILE* copy) {
                  // Returning true without writing drops the line; returning false would end the
                  // rewrite instead.
                  return line.text() == "drop me\n" || CopyLine(line, copy);
                },
                [](FILE* copy) { return WriteAll("+tail\n", copy) >= 0; }),
            0);
  std::string expected = content;
  expected.erase(expected.find("drop me\n"), 8);
  // The tail uses WriteAll and not AppendAfter, so no newline is put in between and the file ends
  // in "no newline+tail".
  EXPECT_EQ(Read(), expected + "+tail\n");
  EXPECT_FALSE(fs::exists(path_ + ".$$$"));
  // The stream creates the file with 0666 less the umask, so 0644 expects the tests to run under a
  // umask of 022.
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0644));  // the mode the file had
}

TEST_F(LinesTest, RewriteFailuresLeaveTheFileAndNoCopy) {
  Write("keep\n");
  // Cleared first, so that the ENOENT below must come from this rewrite.
  errno = 0;
  EXPECT_EQ(RewriteFile(dir_ + "/missing", CopyLine), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));

  // An edit whose write fails stops the rewrite.
  EXPECT_EQ(RewriteFile(path_,
                        [](const LineReader&, FILE*) {
                          // Stands in for a full disk; the check below shows that this errno
                          // survives the clean-up of the copy.
                          errno = ENOSPC;
                          return false;
                        }),
            -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Read(), "keep\n");
  EXPECT_FALSE(fs::exists(path_ + ".$$$"));

  // A copy that cannot be created (its name is taken by a folder).
  fs::create_directory(path_ + ".$$$");
  // With something inside it, the folder in the way cannot be cleared by a plain remove() either.
  fs::create_directory(path_ + ".$$$/inside");
  EXPECT_EQ(RewriteFile(path_,
                        [](const LineReader& line, FILE* copy) {
                          return WriteAll("x", copy) >= 0 && CopyLine(line, copy);
                        }),
            -1);
  EXPECT_EQ(Read(), "keep\n");
}

// A rewrite tells whether it changes the file; one that would not leaves
// the file alone, its inode included, and a preview writes nothing at all.
TEST_F(LinesTest, RewriteTellsAChangeAndLeavesAFileItWouldNotChange) {
  // "kept" and "keep" have the same length, so a rewrite that compared only sizes would miss the
  // replaced line.
  const struct {
    const char* why;
    LineEdit edit;
    TailEdit tail;
    bool changed;
  } cases[] = {
      {"every line copied", CopyLine, nullptr, false},
      {"a line dropped", [](const LineReader&, FILE*) { return true; }, nullptr, true},
      {"a line replaced by one as long",
       [](const LineReader&, FILE* copy) { return WriteAll("kept\n", copy) >= 0; }, nullptr, true},
      {"a line added", CopyLine, [](FILE* copy) { return WriteAll("+\n", copy) >= 0; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    for (const RewriteMode mode : {RewriteMode::kPreview, RewriteMode::kReplace}) {
      // Written anew for each mode, since a replacing run leaves other content behind for the next
      // one.
      Write("keep\n");
      struct stat before {};
      ASSERT_EQ(stat(path_.c_str(), &before), 0);
      Rewrite rewrite(mode);
      ASSERT_EQ(rewrite.Prepare(path_, ReplaceFile::Options{}, c.edit, c.tail), 0);
      EXPECT_EQ(rewrite.changed(), c.changed);
      if (mode == RewriteMode::kPreview) {
        EXPECT_FALSE(fs::exists(path_ + ".$$$"));  // nothing written, not even a copy
      }
      // Commit succeeds even when there is nothing to put in place, in a preview or for an
      // unchanged file.
      ASSERT_TRUE(rewrite.Commit());
      struct stat after {};
      ASSERT_EQ(stat(path_.c_str(), &after), 0);
      const bool replaced = mode == RewriteMode::kReplace && c.changed;
      // The copy exists beside the original until it takes its place, so the two cannot share an
      // inode number and a new number proves a replacement.
      EXPECT_EQ(after.st_ino != before.st_ino, replaced);
      EXPECT_EQ(Read() != "keep\n", replaced);
      EXPECT_FALSE(fs::exists(path_ + ".$$$"));
    }
  }
}

// Lines added after a last line without a newline never join it.
TEST_F(LinesTest, AddedLinesStandApart) {
  const struct {
    std::string before;
    std::string appended;  // "+" after the line "B..."
    std::string inserted;
  } cases[] = {
      {"", "+\n", ""},
      {"A\nB\n", "A\nB\n+\n", "A\nB\n+\n"},
      {"A\nB", "A\nB\n+\n", "A\nB\n+\n"},
      {"B\r\n", "B\r\n+\n", "B\r\n+\n"},
      {"B" + std::string(5000, 'x'), "B" + std::string(5000, 'x') + "\n+\n",
       "B" + std::string(5000, 'x') + "\n+\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Write(c.before);
    // Kept outside the edit because the tail edit runs after the last line was handled. For an
    // empty file it stays "", and AppendAfter then adds no newline of its own.
    std::string last_line;
    ASSERT_EQ(RewriteFile(
                  path_,
                  [&](const LineReader& line, FILE* copy) {
                    last_line = line.line();
                    return CopyLine(line, copy);
                  },
                  [&](FILE* copy) { return AppendAfter(last_line, "+\n", copy); }),
              0);
    EXPECT_EQ(Read(), c.appended);

    Write(c.before);
    ASSERT_EQ(RewriteFile(path_,
                          [](const LineReader& line, FILE* copy) {
                            // The line is copied first because AppendAfter expects the copy to
                            // hold it already. For "A\nB" the edit writes "B", then the missing
                            // newline, then "+\n".
                            return CopyLine(line, copy) && (!line.line().starts_with("B") ||
                                                            AppendAfter(line.line(), "+\n", copy));
                          }),
              0);
    EXPECT_EQ(Read(), c.inserted);
  }
}

TEST_F(LinesTest, LinesLongerThanTheReadBlockArriveWhole) {
  // 3 << 20 is 3,145,728 bytes, plus the newline.
  const std::string long_line = std::string(3 << 20, 'y') + "\n";
  Write("a\n" + long_line + "b");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], long_line);
  EXPECT_EQ(lines[2], "b");
}

// The reader stops at its bound, whatever the file holds by then: a file
// of the bound is read whole; one byte more, there from the start or added
// while the file is read, ends the reading with EFBIG and hands out nothing
// past the bound, a line without a newline included.
TEST_F(LinesTest, ReaderStopsAtItsBound) {
  // The first row is 10 + 90 = 100 bytes and just fits; the second is 10 + 91 = 101 and does not.
  // The rows that grow start at 47 bytes, well within the bound, and pass it only through what is
  // added.
  constexpr uint64_t kBound = 100;
  const struct {
    const char* what;
    std::string at_open;
    std::string added_after_first_line;
    bool too_large;
  } cases[] = {
      {"lines up to the bound", std::string(9, 'a') + "\n" + std::string(89, 'b') + "\n", "",
       false},
      {"one byte past it", std::string(9, 'a') + "\n" + std::string(90, 'b') + "\n", "", true},
      {"a line without a newline past it", "first\n" + std::string(500, 'c'), "", true},
      {"lines added while it reads", "first\n" + std::string(40, 'e') + "\n",
       std::string(200, 'd') + "\n", true},
      {"a stretch of zeros added while it reads", "first\n" + std::string(40, 'e') + "\n",
       std::string(4096, '\0'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.at_open);
    FILE* in = fopen(path_.c_str(), "r");
    ASSERT_NE(in, nullptr);
    // Unbuffered, so the stream has not met the file's end before it grows.
    setvbuf(in, nullptr, _IONBF, 0);
    size_t handed_out = 0;
    {
      // The inner block ends the reader before the stream it reads from is closed.
      LineReader reader(in, 16, kBound);
      errno = 0;
      for (bool first = true; reader.ReadFileLine() > 0; first = false) {
        handed_out += reader.line().size();
        // Appending after the first line makes the file grow between two reads, so a size taken at
        // opening would not catch it.
        if (first && !c.added_after_first_line.empty()) {
          std::ofstream(path_, std::ios::binary | std::ios::app) << c.added_after_first_line;
        }
      }
      EXPECT_EQ(reader.failed(), c.too_large);
      if (c.too_large) {
        EXPECT_EQ(errno, EFBIG);
        EXPECT_EQ(reader.ReadFileLine(), 0u) << "a reader past its bound stays stopped";
      }
    }
    // Checked for the rows that fail too: lines handed out before the stop count, but never add up
    // to more than the bound.
    EXPECT_LE(handed_out, kBound);
    fclose(in);
  }
}

TEST_F(LinesTest, ReaderWithoutMemoryEndsWithEnomem) {
  Write("a\n");
  FILE* in = fopen(path_.c_str(), "r");
  ASSERT_NE(in, nullptr);
  {
    // One byte more than PTRDIFF_MAX, the largest size malloc grants, so the request fails however
    // much memory the machine has.
    LineReader reader(in, static_cast<size_t>(PTRDIFF_MAX) + 1);
    errno = 0;
    EXPECT_EQ(reader.ReadFileLine(), 0u);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_TRUE(reader.out_of_memory());
    EXPECT_TRUE(reader.failed());
    // A second call must not try again or hand out a line after the failure.
    EXPECT_EQ(reader.ReadFileLine(), 0u);
  }
  fclose(in);
}

TEST_F(LinesTest, WriteAllStopsWhenNothingIsWritten) {
  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Without a buffer the write reaches the device inside fwrite; with one, four bytes would be
  // held back and the failure would show only at a later flush.
  setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(WriteAll("text", full), -1);
  // Empty text never enters the write loop, so it gives 0 although the stream already carries its
  // error mark from the call before.
  EXPECT_EQ(WriteAll("", full), 0);
  fclose(full);
}

}  // namespace
