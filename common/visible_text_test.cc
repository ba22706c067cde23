#include "common/visible_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(VisibleTextTest, ControlCharactersBecomeEscapesAndTheRestStays) {
  const struct {
    std::string text, shown;
  } kCases[] = {
      {"Shelf 12 mm", "Shelf 12 mm"},
      {"back\\slash", "back\\slash"},
      {"\x1B[2J\x1B]0;owned\x07", "\\e[2J\\e]0;owned\\x07"},
      {"tab\tline\nreturn\r", "tab\\tline\\nreturn\\r"},
      {std::string("nul\0del\x7F", 8), "nul\\x00del\\x7f"},
      {"\xC3\x89tiquette \xE2\x82\xAC", "\xC3\x89tiquette \xE2\x82\xAC"},  // UTF-8 stays
      {"\xC2\x9B"
       "2J",
       "\\xc2\\x9b2J"},  // a C1 control
      {"\x9B"
       "2J",
       "\\x9b2J"},                       // a lone byte that an 8-bit terminal obeys
      {"\xC9tiquette", "\xC9tiquette"},  // a Latin-1 letter stays
      {"\xC2", "\xC2"},                  // a cut sequence stays
  };
  for (const auto& test : kCases) {
    EXPECT_EQ(VisibleText(test.text), test.shown) << test.shown;
  }
}

}  // namespace
