// The line rules of the func and rc files, and the option table they name.
#include "modelfiles/setting_lines.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modelfiles/print_options.h"
#include "modelfiles/test_folder.h"

namespace {

using SettingLinesTest = ModelFilesTest;

TEST(PrintOptionsTest, KindFollowsTheItems) {
  // The ones stand for the numerical options, at positions 1, 3, 4, 10 and 13; the zeros are
  // options with a list of items.
  const int kinds[kParamCount] = {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
  for (int position = 0; position < kParamCount; ++position) {
    EXPECT_EQ(OptionKind(position), kinds[position]) << position;
  }
  // A failed lookup returns -1, and 15 is the first position past the table; both must give a kind
  // instead of reading outside it.
  for (int position : {-1, 15, 100}) {
    EXPECT_EQ(OptionKind(position), kParamNone) << position;
  }
}

// Names and commands are separate keys for the same position, and neither lookup accepts the
// other's form. Case counts, and the command for Mirror is "-mirro", so "-mirror" finds nothing.
TEST(PrintOptionsTest, NamesAndCommandsFindTheirOptions) {
  const struct {
    const char* text;
    int by_name;
    int by_command;
  } cases[] = {
      {"Collate", 0, -1},  {"-collate", -1, 0}, {"-copy", -1, 1},   {"-mirro", -1, 11},
      {"-mirror", -1, -1}, {"Media", 14, -1},   {"-media", -1, 14}, {"copies", -1, -1},
      {"-COPY", -1, -1},   {"-rcfile", -1, -1}, {"", -1, -1},       {"MediaSize", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindOptionByName(c.text), c.by_name) << c.text;
    EXPECT_EQ(FindOptionByCommand(c.text), c.by_command) << c.text;
  }
}

TEST_F(SettingLinesTest, ReadLineCutsNewlineAndSplitsLongLines) {
  // 2000 bytes come as one full piece of 1023 and a rest of 977.
  const std::string longLine(2000, 'x');
  const std::string path = Write("lines", "first\n\n" + longLine + "\nlast");
  FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> lines;
  LineReader reader(file);
  char buffer[kLineBufferSize];
  while (ReadLine(buffer, sizeof buffer, &reader) != nullptr) {
    lines.push_back(buffer);
  }
  std::fclose(file);
  const std::vector<std::string> expected = {"first", "", std::string(1023, 'x'),
                                             std::string(977, 'x'), "last"};
  EXPECT_EQ(lines, expected);
}

// The pieces fgets gives with a buffer of kLineBufferSize bytes, each cut
// at its first newline.
std::vector<std::string> PiecesByFgets(const std::string& path) {
  std::vector<std::string> pieces;
  FILE* file = std::fopen(path.c_str(), "r");
  char buffer[kLineBufferSize];
  while (file != nullptr && std::fgets(buffer, sizeof buffer, file) != nullptr) {
    // If a zero byte comes before the newline, strcspn stops there and the text ends at it, just
    // as it does when a piece from ReadLine is stored as a C string.
    buffer[std::strcspn(buffer, "\n")] = '\0';
    pieces.emplace_back(buffer);
  }
  if (file != nullptr) {
    std::fclose(file);
  }
  return pieces;
}

// The pieces ReadLine gives, or "read error".
std::vector<std::string> PiecesByReadLine(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    return {"cannot open"};
  }
  LineReader reader(file);
  std::vector<std::string> pieces;
  char buffer[kLineBufferSize];
  while (ReadLine(buffer, sizeof buffer, &reader) != nullptr) {
    pieces.emplace_back(buffer);
  }
  // ReadLine returns null for the end of the file and for a read error alike, so the stream is
  // asked which it was.
  if (std::ferror(file) != 0) {
    pieces.emplace_back("read error");
  }
  std::fclose(file);
  return pieces;
}

TEST_F(SettingLinesTest, ReadLineGivesThePiecesFgetsGives) {
  // Lines of every length around the piece size, zero bytes and a last line
  // without a newline.
  std::string text;
  // A fixed seed gives the same text on each run, so a failure can be repeated.
  uint32_t random = 777;
  const auto next = [&random](uint32_t limit) {
    random = random * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so they are shifted out before the
    // remainder is taken.
    return (random >> 8) % limit;
  };
  const size_t lengths[] = {0, 1, 1021, 1022, 1023, 1024, 1025, 2046, 2047, 3000};
  while (text.size() < 300 * 1024) {
    // About one line in four gets a length near one or two full pieces; the others have 0 to 59
    // characters.
    const size_t length = next(4) == 0 ? lengths[next(std::size(lengths))] : next(60);
    std::string line(length, static_cast<char>('a' + next(26)));
    if (length > 0 && next(10) == 0) {
      line[next(static_cast<uint32_t>(length))] = '\0';
    }
    text += line + "\n";
  }
  // With no newline at the end, this gives a piece of 1023 bytes and a last one of 477.
  text += std::string(1500, 'z');
  const std::string path = Write("pieces", text);
  const std::vector<std::string> expected = PiecesByFgets(path);
  // Guards against comparing next to nothing, for instance when the file could not be opened.
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(PiecesByReadLine(path), expected);

  // A long line whose first bytes are the last of a block, a few more or
  // fewer than a piece.
  const size_t block = LineReader::kDefaultBlockSize;
  for (const size_t tail : {1, 2, 1021, 1022, 1023, 1024, 1025, 2047}) {
    // The first line with its newline takes block - tail bytes, so the next line has exactly
    // `tail` bytes in the first block. With a tail of 1023 its first piece ends right at the
    // block's edge; with 1024 one byte of the second piece is still in the block.
    const std::string lead = std::string(block - tail - 1, 'p') + "\n";
    Write("pieces", lead + std::string(3000, 'q') + "\nlast\n");
    EXPECT_EQ(PiecesByReadLine(path), PiecesByFgets(path)) << tail;
  }
}

// Newline and carriage return are no blanks here and stay in the line.
TEST(SettingLineTest, StripBlanksRemovesSpacesAndTabsAnywhere) {
  const struct {
    const char* line;
    const char* stripped;
  } cases[] = {
      {" Copies\t=  5 ", "Copies=5"},
      {"[ Selection Item ]", "[SelectionItem]"},
      {"\t \t", ""},
      {"a\nb\r", "a\nb\r"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.line);
    EXPECT_STREQ(StripBlanks(buffer), c.stripped) << c.line;
  }
}

// A key that names no option gives -1 but still yields its value, as "copies=5" shows.
// "Halftone==" splits at the first sign, which leaves "=" as the value.
TEST(SettingLineTest, KeyValueLinesSplitAtTheFirstEqualSign) {
  const struct {
    const char* line;
    int position;
    const char* value;  // null: not looked at
  } cases[] = {
      {"Copies=5", 1, "5"},           {"Copies=1=2", 1, "1=2"}, {"Media=", 14, ""},
      {"copies=5", -1, "5"},          {"Copies5", -2, nullptr}, {"=x", -1, "x"},
      {"MediaSize=29X1", -1, "29X1"}, {"Halftone==", 5, "="},
  };
  for (const auto& c : cases) {
    char value[kValueBufferSize] = "unchanged";
    EXPECT_EQ(ParseKeyValueLine(c.line, value), c.position) << c.line;
    if (c.value != nullptr) {
      EXPECT_STREQ(value, c.value) << c.line;
    }
  }
}

}  // namespace
