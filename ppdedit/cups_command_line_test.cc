/*
 * Runs the kxformatcups command-line reader on lists of words and checks which command comes out
 * and what the request record then holds. Read serves the tests: it turns the words into an
 * argument span, hands over a zeroed record with a preset message switch, and returns the results
 * as one Outcome. One test goes through a table of accepted and refused lines. The others look at
 * the stored fields, at how far the reading got before a faulty pair, and at the printable width
 * in dots.
 */
#include "ppdedit/cups_command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A spec id of the layout for a one-byte name.
constexpr const char* kSpecIdOfA = "KxL_kxS12mm__010A0327E240";

// The outcome of one command line.
struct Outcome {
  CupsCommand command;
  CupsLabelRequest request;
  int32_t nShow;
};

// The words are those after the program's name, as ReadCupsCommandLine expects them.
Outcome Read(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  // The loop must take each word by reference: args keeps pointers into the strings of `words`,
  // which outlive the call, while a copy would be gone after its turn.
  for (const std::string& word : words) {
    args.push_back(word.c_str());
  }
  // The braces zero the whole record, which the reader requires of its caller. A field whose
  // option is absent therefore reads as 0 or as empty text.
  Outcome outcome{};
  // Starts at 1 so that a test can tell "-show 0" from no -show at all.
  outcome.nShow = 1;
  outcome.command = ReadCupsCommandLine(args, &outcome.request, &outcome.nShow);
  return outcome;
}

// Gives the command as a word, so that a failed comparison prints "add" or "usage" and not a bare
// enum value. The switch has no default, which lets a compiler warn when an enumerator is added
// without a name here.
const char* Name(CupsCommand command) {
  switch (command) {
    case CupsCommand::kUsage:
      return "usage";
    case CupsCommand::kAdd:
      return "add";
    case CupsCommand::kDelete:
      return "delete";
    case CupsCommand::kInvalidModel:
      return "invalid model";
  }
  return "?";
}

TEST(CupsCommandLineTest, WhichRequest) {
  const std::string name32(32, 'n');
  const std::string name33(33, 'n');
  // The path is "/etc/cups/ppd/" (14 bytes), the printer name and ".ppd" (4 bytes). 1005 bytes of
  // name make 1023, which leaves room for the terminator in the 1024-byte field; 1006 make 1024,
  // which StoreText refuses.
  const std::string printer1005(1005, 'p');
  const std::string printer1006(1006, 'p');
  // Both widths have the value 7 and differ only in their zeros, so the limit they test is on the
  // length of the text, 32 characters, and not on the number.
  const std::string width32 = std::string(31, '0') + "7";
  const std::string width33 = std::string(32, '0') + "7";
  struct Case {
    std::vector<std::string> args;
    CupsCommand command;
  };
  const CupsCommand kUsage = CupsCommand::kUsage;
  const CupsCommand kAdd = CupsCommand::kAdd;
  const CupsCommand kDelete = CupsCommand::kDelete;
  // Every fault gives kUsage, so a refused row shows that the line was turned down, not by which
  // rule; a new row is best kept to one fault. The largest width taken is a matter of overflow:
  // 25620477880152155 * 360 is 9223372036854775800, just within 64 signed bits, and one millimetre
  // more goes past them. The height is not turned into dots and may go up to the 64-bit maximum.
  const Case cases[] = {
      // Combination rules.
      {{}, kUsage},
      {{"-P", "office"}, kUsage},
      {{"-P", "office", "-d"}, kUsage},  // odd count
      {{"-P", "office", "-n", "A", "-w", "12"}, kUsage},
      {{"-P", "office", "-n", "A", "-h", "50"}, kUsage},
      {{"-P", "office", "-n", "A", "-d", "A", "-w", "12", "-h", "50"}, kUsage},
      {{"-P", "office", "-w", "12", "-h", "50"}, kUsage},
      {{"-n", "A", "-w", "12", "-h", "50"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", "12", "-h", "50"}, kAdd},
      {{"-P", "office", "-d", "A"}, kDelete},
      {{"-P", "office", "-d", "A", "-w", "12", "-h", "50"}, kDelete},
      {{"-P", "office", "-d", "A", "-specid", kSpecIdOfA, "-show", "1"}, kDelete},
      // Options by their first characters, in table order.
      {{"-Pxyz", "office", "-delete", "A"}, kDelete},
      {{"-P", "office", "-name", "A", "-width", "12", "-height", "50"}, kAdd},
      {{"-P", "office", "-d", "A", "-specidX", kSpecIdOfA, "-showall", "1"}, kDelete},
      {{"-P", "office", "-d", "A", "-speci", "x"}, kUsage},
      {{"-P", "office", "-d", "A", "-sho", "1"}, kUsage},
      {{"-P", "office", "-d", "A", "-x", "1"}, kUsage},
      {{"-P", "office", "-d", "A", "P", "1"}, kUsage},
      // A value that looks like an option is a value.
      {{"-P", "office", "-d", "-P"}, kDelete},
      // Value lengths.
      {{"-P", "", "-d", "A"}, kUsage},
      {{"-P", "office", "-d", ""}, kUsage},
      {{"-P", "office", "-d", name32}, kDelete},
      {{"-P", "office", "-d", name33}, kUsage},
      {{"-P", "office", "-d", "A", "-specid", name33}, kUsage},
      {{"-P", "office", "-d", "A", "-specid", ""}, kUsage},
      {{"-P", "office", "-d", "A", "-show", ""}, kUsage},
      {{"-P", printer1005, "-d", "A"}, kDelete},
      {{"-P", printer1006, "-d", "A"}, kUsage},  // no room in the PPD path
      {{"-P", "a/b", "-d", "A"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", width32, "-h", "50"}, kAdd},
      {{"-P", "office", "-n", "A", "-w", width33, "-h", "50"}, kUsage},
      // Sizes must be numbers above 0 that stay in range.
      {{"-P", "office", "-n", "A", "-w", "0", "-h", "50"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", "-5", "-h", "50"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", "abc", "-h", "50"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", "12", "-h", "0"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", "12", "-h", "-1"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", "25620477880152155", "-h", "50"}, kAdd},
      {{"-P", "office", "-n", "A", "-w", "25620477880152156", "-h", "50"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", "99999999999999999999", "-h", "50"}, kUsage},
      {{"-P", "office", "-n", "A", "-w", "12", "-h", "9223372036854775807"}, kAdd},
      {{"-P", "office", "-n", "A", "-w", "12", "-h", "9223372036854775808"}, kUsage},
      {{"-P", "office", "-d", "A", "-show", "2147483648"}, kUsage},
      {{"-P", "office", "-d", "A", "-show", "-2147483648"}, kDelete},
      // Control bytes would split the PPD lines the texts go into.
      {{"-P", "office", "-d", "a\tb"}, kUsage},
      {{"-P", "office", "-n", "a\nb", "-w", "12", "-h", "50"}, kUsage},
      {{"-P", "office", "-d", "a\x7f"}, kUsage},
      {{"-P", "office", "-d", "A", "-specid", "KxL\n*Evil"}, kUsage},
      // A spec id is the PPD entries' keyword: only the whole layout goes.
      {{"-P", "office", "-n", "A", "-w", "12", "-h", "50", "-specid", kSpecIdOfA}, kAdd},
      {{"-P", "office", "-n", "A", "-w", "12", "-h", "50", "-specid", "KxL_kxRoll___010A0327E240"},
       kAdd},
      {{"-P", "office", "-n", "A", "-w", "2", "-h", "50", "-specid", "KxL_kxS3.5mm_0102032C95BC"},
       kAdd},
      {{"-P", "office", "-d", "A", "-specid", "KxL_bad spec"}, kUsage},
      {{"-P", "office", "-d", "A", "-specid", "KxL_kxS12mm__010A0327E24"}, kUsage},    // 24
      {{"-P", "office", "-d", "A", "-specid", "KxL_kxS12mm__010A0327E2400"}, kUsage},  // 26
      {{"-P", "office", "-d", "A", "-specid", "KxL_kxS12mm__010a0327e240"}, kUsage},   // case
      {{"-P", "office", "-d", "A", "-specid", "KxL_kx S12mm_010A0327E240"}, kUsage},   // blank
      {{"-P", "office", "-d", "A", "-specid", "KxL_kx\"S12mm_010A0327E240"}, kUsage},
      {{"-P", "office", "-d", "A", "-specid", "KxM_kxS12mm__010A0327E240"}, kUsage},
      {{"-P", "office", "-d", "A", "-specid", "KxL_kxS12mm__010G0327E240"}, kUsage},
      // The name length field must be the name's, or a delete could not find it.
      {{"-P", "office", "-n", "AB", "-w", "12", "-h", "50", "-specid", kSpecIdOfA}, kUsage},
      {{"-P", "office", "-d", "caf\xc3\xa9 a:b/c"}, kDelete},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) {
      // Each word is cut to 40 bytes to keep the 1005-byte printer names out of the message; the
      // brackets make an empty value visible.
      shown.append("[").append(arg, 0, 40).append("]");
    }
    EXPECT_STREQ(Name(Read(c.args).command), Name(c.command)) << shown;
  }
}

TEST(CupsCommandLineTest, RecordFields) {
  // The width is written " +12mm" to show that a leading blank, a plus sign and text after the
  // digits do not stop a number from being read.
  const Outcome add = Read({"-P", "office", "-n", "New Label", "-w", " +12mm", "-h", "50"});
  ASSERT_EQ(add.command, CupsCommand::kAdd);
  EXPECT_STREQ(add.request.szPpdPath, "/etc/cups/ppd/office.ppd");
  EXPECT_STREQ(add.request.szLabelName, "New Label");
  EXPECT_STREQ(add.request.szSpecId, "");
  EXPECT_EQ(add.request.nWidthMm, 12);
  EXPECT_EQ(add.request.nHeightMm, 50);

  const Outcome del = Read({"-P", "office", "-d", "Shelf"});
  ASSERT_EQ(del.command, CupsCommand::kDelete);
  EXPECT_STREQ(del.request.szLabelName, "Shelf");
  EXPECT_EQ(del.request.nWidthMm, 0);
  EXPECT_EQ(del.request.nHeightMm, 0);
  EXPECT_EQ(del.nShow, 1);

  // A later value replaces the earlier one whole.
  const Outcome again =
      Read({"-P", "a-long-queue", "-P", "q", "-d", "LongerName", "-d", "B", "-show", "7"});
  // The second values are shorter than the first, so this would show a tail of the old text left
  // behind, such as "q-long-queue".
  EXPECT_STREQ(again.request.szPpdPath, "/etc/cups/ppd/q.ppd");
  EXPECT_STREQ(again.request.szLabelName, "B");
  EXPECT_EQ(again.nShow, 7);

  // The longest printer name fills the path field exactly.
  const Outcome longest = Read({"-P", std::string(1005, 'p'), "-d", "A"});
  EXPECT_EQ(std::string(longest.request.szPpdPath).size(), 1023u);
}

TEST(CupsCommandLineTest, ShowSilencesOnlyWhatFollowsIt) {
  // Pairs are read from left to right: -show has stored its 0 by the time "-x" ends the reading,
  // and a refused line does not undo it.
  const Outcome silenced = Read({"-P", "office", "-show", "0", "-x", "1"});
  EXPECT_EQ(silenced.command, CupsCommand::kUsage);
  EXPECT_EQ(silenced.nShow, 0);

  // The same pairs the other way round: the reading ends at "-x", so nShow keeps the 1 that Read
  // gave it.
  const Outcome stopped = Read({"-P", "office", "-x", "1", "-show", "0"});
  EXPECT_EQ(stopped.command, CupsCommand::kUsage);
  EXPECT_EQ(stopped.nShow, 1);

  EXPECT_EQ(Read({"-P", "office", "-d", "A", "-show", "off"}).nShow, 0);  // no digits: 0
  // A negative number is stored as it is; only 0 silences.
  EXPECT_EQ(Read({"-P", "office", "-d", "A", "-show", "-3"}).nShow, -3);
}

TEST(CupsCommandLineTest, WidthDots) {
  struct Case {
    const char* width;
    const char* spec_id;  // nullptr: no -specid
    int64_t dots;
  };
  // A tag that names a known tape decides the dots; otherwise they come from -w as mm * 360 /
  // 25.4. The spec id's own width field is not used: in the second row it is 0A, 10 mm, which
  // would give about 141 and not 150. The last figure is a multiple of 64, the spacing of doubles
  // of that size; the exact quotient is nearly 5 higher.
  const Case cases[] = {
      {"12", nullptr, 170},  // 4320 / 25.4 = 170.07
      {"12", "KxL_kxS12mm__050A0327E240", 150},
      {"1", "KxL_kxS12mm__050A0327E240", 150},   // the tag, whatever -w says
      {"24", "KxL_kxHS24mm_050C0327E240", 340},  // no row for that tape
      {"18", "KxL_kxHS24mm_051203281234", 255},
      {"29", nullptr, 411},
      {"12", "KxL_kxCustom_050C0327E240", 170},  // the tool's own tag names no tape
      {"25620477880152155", nullptr, 363124883340739200},
  };
  for (const Case& c : cases) {
    // The name is five bytes long because the spec ids above carry 05 as their name length; an add
    // with another length would be refused.
    std::vector<std::string> args = {"-P", "office", "-n", "Shelf", "-w", c.width, "-h", "50"};
    if (c.spec_id != nullptr) {
      args.insert(args.end(), {"-specid", c.spec_id});
    }
    const Outcome outcome = Read(args);
    // A refused line leaves nWidthDots at 0, so the comparison below has a meaning only after an
    // add.
    ASSERT_EQ(outcome.command, CupsCommand::kAdd) << c.width;
    EXPECT_EQ(outcome.request.nWidthDots, c.dots) << c.width << " " << (c.spec_id ? c.spec_id : "");
  }
  // A delete computes it too.
  EXPECT_EQ(Read({"-P", "office", "-d", "A", "-w", "29"}).request.nWidthDots, 411);
}

}  // namespace
