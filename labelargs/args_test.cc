/*
 * Checks the command-line reader in two layers: first the single text tests, then whole command
 * lines read through a small rule table. The table's store function records each value it is
 * handed, so a case checks both the resulting command and how far the reading got before it
 * stopped. Expected commands come from the marks alone, as the stored values have no part in that
 * choice.
 */
#include "labelargs/args.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ArgsTest, ReadDecimalReadsLikeStrtol) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
    int64_t least = INT64_MIN;
    int64_t most = INT64_MAX;
  };
  // A row that leaves out the last two fields gets the full 64-bit range as its bounds.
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
      // Bounds, both taken in.
      {"1", true, 1, 1, 5},
      {"5", true, 5, 1, 5},
      {"0", false, 0, 1, 5},
      {"6", false, 0, 1, 5},
      {"abc", false, 0, 1, INT64_MAX},
      {"-2147483649", false, 0, INT32_MIN, INT32_MAX},
  };
  for (const Case& c : cases) {
    // 42 is no row's expected value, so finding it afterwards shows that a refused number left the
    // output untouched.
    int64_t value = 42;
    EXPECT_EQ(ReadDecimal(c.text, c.least, c.most, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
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
  EXPECT_FALSE(OptionIs("-speci", "-specid"));
  EXPECT_FALSE(OptionIs("P", "-P"));
}

// A target that records the values stored, in order; "bad" is refused.
struct Stored {
  std::vector<std::string> values;
};
// The value is recorded before it is judged, which is why "bad" still shows up in the expected
// lists.
bool Store(const char* value, Stored* stored) {
  stored->values.emplace_back(value);
  return std::string(value) != "bad";
}
// The limits are tiny so that short words can break them: "queue" has 5 bytes against the 4 of
// "-P", and is refused before Store runs.
constexpr SwitchRule<Stored> kRules[] = {
    {"-P", 4, SwitchMark::kPrinter, Store}, {"-n", 2, SwitchMark::kAdd, Store},
    {"-d", 2, SwitchMark::kDelete, Store},  {"-w", 2, SwitchMark::kWidth, Store},
    {"-h", 2, SwitchMark::kHeight, Store},  {"-show", 2, SwitchMark::kNoMark, Store},
};

TEST(ArgsTest, SwitchPairsAndTheRequestTheyMake) {
  struct Case {
    std::vector<const char*> args;
    LabelCommand command;
    std::vector<std::string> stored;
  };
  // An odd count is refused before any value is stored, so "-P q -d" expects an empty list, while
  // "-P q" is read in full and fails only for want of -n or -d.
  const Case cases[] = {
      {{}, LabelCommand::kUsage, {}},
      {{"-P", "q"}, LabelCommand::kUsage, {"q"}},
      {{"-P", "q", "-d", "A"}, LabelCommand::kDelete, {"q", "A"}},
      {{"-Pxyz", "q", "-delete", "A", "-w", "1"}, LabelCommand::kDelete, {"q", "A", "1"}},
      {{"-n", "A", "-w", "1", "-h", "2", "-P", "q"}, LabelCommand::kAdd, {"A", "1", "2", "q"}},
      {{"-P", "q", "-n", "A", "-w", "1"}, LabelCommand::kUsage, {"q", "A", "1"}},
      {{"-P", "q", "-n", "A", "-d", "A", "-w", "1", "-h", "2"},
       LabelCommand::kUsage,
       {"q", "A", "A", "1", "2"}},
      {{"-P", "q", "-show", "0"}, LabelCommand::kUsage, {"q", "0"}},
      // Faults end the reading: the pairs after them are not looked at.
      {{"-P", "q", "-d"}, LabelCommand::kUsage, {}},
      {{"-x", "1", "-P", "q", "-d", "A"}, LabelCommand::kUsage, {}},
      {{"-P", "", "-d", "A"}, LabelCommand::kUsage, {}},
      {{"-P", "queue", "-d", "A"}, LabelCommand::kUsage, {}},
      {{"-P", "bad", "-d", "A"}, LabelCommand::kUsage, {"bad"}},
      {{"-d", "A", "-P", "bad"}, LabelCommand::kUsage, {"A", "bad"}},
  };
  for (const Case& c : cases) {
    Stored stored;
    // Target is spelled out because template deduction does not look through the conversions from
    // vector and array to span.
    EXPECT_EQ(ReadSwitchPairs<Stored>(c.args, kRules, &stored), c.command) << c.args.size();
    EXPECT_EQ(stored.values, c.stored) << c.args.size();
  }
}

}  // namespace
