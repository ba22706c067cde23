// Texts in JSON: what must be escaped, and bytes that are not UTF-8.
#include "common/json_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(JsonStringTest, EscapesWhatJsonMust) {
  const struct {
    std::string text, json;
  } kCases[] = {
      {"Shelf", "\"Shelf\""},
      {"a \"b\" \\ c", "\"a \\\"b\\\" \\\\ c\""},
      {"tab\there\n", "\"tab\\u0009here\\u000a\""},
      {"\xC3\x89tiquette", "\"\xC3\x89tiquette\""},  // UTF-8 stays
      {"\xC9tiquette", "\"\\u00c9tiquette\""},       // a Latin-1 byte becomes its character
      {"\xE2\x82", "\"\\u00e2\\u0082\""},            // a cut sequence
      {"\xC0\xAF", "\"\\u00c0\\u00af\""},            // an overlong "/"
      {"\x1B[2J\x07\x7F", "\"\\u001b[2J\\u0007\\u007f\""},
      {"\xC2\x9B"
       "2J \xC2\xA0",
       "\"\\u009b2J \xC2\xA0\""},  // a C1 control, then NBSP
  };
  for (const auto& test : kCases) {
    EXPECT_EQ(JsonString(test.text), test.json);
  }
}

TEST(JsonNumberTest, WritesTheFewestDigitsThatReadBack) {
  EXPECT_EQ(JsonNumber(12), "12");
  EXPECT_EQ(JsonNumber(3.5), "3.5");
  EXPECT_EQ(JsonNumber(0), "0");
  EXPECT_EQ(JsonNumber(0.1), "0.1");
}

}  // namespace
