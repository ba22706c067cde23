/*
 * Runs number reading and the two text checks over small cases, among them both sides of the upper
 * 64-bit limit.
 */
#include "labeltool/args.h"

#include <gtest/gtest.h>

namespace {

TEST(ArgsTest, ReadDecimalReadsLikeStrtol) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {"12mm", true, 12},
      {"  +7", true, 7},
      {"-5", true, -5},
      {"abc", true, 0},
      {"3.5", true, 3},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"-99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // No row of the table expects 42, so a read that reports success without storing a number
    // fails the comparison below.
    int64_t value = 42;
    EXPECT_EQ(ReadDecimal(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ArgsTest, ControlBytesAndOptionPrefixes) {
  EXPECT_FALSE(HasControlByte("New Label: <x>/y"));
  EXPECT_FALSE(HasControlByte("\xC3\xA9t\xC3\xA9"));  // UTF-8 is no control byte
  EXPECT_TRUE(HasControlByte("a\nb"));
  EXPECT_TRUE(HasControlByte("a\tb"));
  EXPECT_TRUE(HasControlByte("a\x7F"));
  EXPECT_TRUE(OptionIs("-Printer", "-P"));
  EXPECT_TRUE(OptionIs("-showall", "-show"));
  // The argument is shorter than the option, so substr yields all of it and the comparison fails.
  EXPECT_FALSE(OptionIs("-speci", "-specid"));
  EXPECT_FALSE(OptionIs("P", "-P"));
}

}  // namespace
