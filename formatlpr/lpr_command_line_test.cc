/*
 * Runs a table of kxformatlpr command lines through the real parser and checks the action and the
 * request that come out. Each row's strings are turned into an argv by Read, ReadLprCommandLine
 * fills a request made for that row, and the loop compares the action first and the stored fields
 * only after an add or a delete. The rows depend on the order of their arguments, because the
 * parser fits widths and bounds heights by the label name it has seen so far.
 */
#include "formatlpr/lpr_command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What a command line should give; the record fields matter for add and
// delete only.
struct Want {
  // First and without a default, so that a fault row can be written as {kUsage} alone; the members
  // left out take the defaults below.
  LprAction action;
  // The model id as stored, which may differ from the text in argument 0: a program named
  // kxformatlpr_lt5500 gives lt5500us.
  const char* model = "";
  int32_t type = 0;
  // Borrowed, not copied: the long-printer rows point into strings of the test body, which must
  // live until the loop ends.
  const char* printer = "";
  const char* name = "";
  // Empty where no tape is chosen, as on a roll-label model or for a delete without -w. Otherwise
  // the underscores that fill the tag to ten characters are part of the comparison, as in
  // "_kxS6mm___".
  const char* tag = "";
  // The stored width, not the typed one, on a tape model: -w 12 gives 10, and -w 24 gives 22, or
  // 18 once a heat-shrink name has been read. A roll-label model keeps the typed number.
  int64_t width = 0;
  // The height after bounding: on a tape model 2 becomes 4 and 1024 becomes 1000, while 700
  // becomes 500 only if a heat-shrink name came before it. Stays 0 when no -h is given.
  int64_t height = 0;
  // Goes with the tape chosen, so 12 mm gives 150, or 132 on heat-shrink; 0 when there is no tape.
  int64_t dots = 0;
};

// An aggregate filled by position, so a change in the order of its members, or of those of Want,
// means rewriting the rows.
struct Case {
  const char* why;
  // Owning strings, so that a row can build an argument in place, such as thirty zeros followed by
  // "12" to reach exactly 32 bytes.
  std::vector<std::string> argv;  // argument 0 first
  Want want;
};

// Calls the parser with arguments laid out as main gets them. The pointers borrow from `words`,
// which outlives the call, and `request` must be fresh, as the parser requires.
LprAction Read(const std::vector<std::string>& words, LprLabelRequest* request) {
  std::vector<const char*> argv;
  for (const std::string& word : words) {
    argv.push_back(word.c_str());
  }
  // C and C++ promise a null at argv[argc]. It is not counted: argc comes from `words`, so five
  // words give argc 5 and six pointers.
  argv.push_back(nullptr);
  return ReadLprCommandLine(static_cast<int>(words.size()), argv.data(), request);
}

constexpr LprAction kUsage = LprAction::kUsage;
constexpr LprAction kAdd = LprAction::kAdd;
constexpr LprAction kDelete = LprAction::kDelete;

// A tape model: widths are fitted to a tape, heights bounded, and printers that kxformatcups would
// refuse are faults.
const std::string kLt = "/opt/kelvox/lt7100/bin/kxformatlpr_lt7100";
// A roll-label model, the contrast to kLt: sizes stay as typed, and a printer such as "a/b" is
// accepted.
const std::string kLr = "kxformatlpr_lr310";

// Most limits are tested as a pair, the last value accepted and the first refused, so moving a
// limit means changing both rows. The roll-label pair 180000000 and 190000000 lies below 2^31 on
// both sides, so the 32-bit limit is not on the typed number itself.
TEST(ReadLprCommandLineTest, Table) {
  // The longest name accepted; one more "n" makes the refused 33 bytes.
  const std::string name32(32, 'n');
  // The longest printer on a roll-label model; a tape model already refuses it.
  const std::string printer1024(1024, 'p');
  // The longest printer on a tape model, where 1006 bytes are a fault.
  const std::string printer1005(1005, 'p');
  // A field left out of an add or delete row is still checked, against its default: a delete
  // without -w must leave the tag empty and the sizes 0.
  const Case cases[] = {
      // The model table: first fragment in table order wins.
      {"lt7100n before lt7100",
       {"/x/kxformatlpr_lt7100n", "-P", "q", "-d", "A"},
       {kDelete, "lt7100n", 3, "q", "A"}},
      {"lt7100", {"kxformatlpr_lt7100", "-P", "q", "-d", "A"}, {kDelete, "lt7100", 3, "q", "A"}},
      {"lt5500 stores lt5500us",
       {"kxformatlpr_lt5500", "-P", "q", "-d", "A"},
       {kDelete, "lt5500us", 3, "q", "A"}},
      {"lt7300wf",
       {"kxformatlpr_lt7300wf", "-P", "q", "-d", "A"},
       {kDelete, "lt7300wf", 3, "q", "A"}},
      {"lr310", {"kxformatlpr_lr310", "-P", "q", "-d", "A"}, {kDelete, "lr310", 0, "q", "A"}},
      {"lr320", {"kxformatlpr_lr320", "-P", "q", "-d", "A"}, {kDelete, "lr320", 1, "q", "A"}},
      {"lr420ht", {"kxformatlpr_lr420ht", "-P", "q", "-d", "A"}, {kDelete, "lr420ht", 2, "q", "A"}},
      {"fragment order, not name order",
       {"lt7100_lr320", "-P", "q", "-d", "A"},
       {kDelete, "lr320", 1, "q", "A"}},
      {"no model", {"kxformatlpr", "-P", "q", "-d", "A"}, {LprAction::kInvalidModel}},
      {"case counts", {"kxformatlpr_LT7100", "-P", "q", "-d", "A"}, {LprAction::kInvalidModel}},

      // Argument count and switches.
      {"no arguments", {kLt}, {kUsage}},
      {"odd count", {kLt, "-P", "q", "-d"}, {kUsage}},
      {"printer alone", {kLt, "-P", "q"}, {kUsage}},
      {"no printer", {kLt, "-d", "A", "-w", "12"}, {kUsage}},
      {"switch by two characters",
       {kLt, "-Pqueue", "office", "-delete", "A"},
       {kDelete, "lt7100", 3, "office", "A"}},
      {"unknown switch", {kLt, "-P", "q", "-x", "y", "-d", "A"}, {kUsage}},
      {"switch without dash", {kLt, "P", "q", "-d", "A"}, {kUsage}},
      {"later value replaces",
       {kLt, "-P", "first", "-P", "q", "-d", "LongName", "-d", "Ab"},
       {kDelete, "lt7100", 3, "q", "Ab"}},
      {"-n and -d", {kLt, "-P", "q", "-n", "A", "-d", "A", "-w", "12", "-h", "50"}, {kUsage}},
      {"-n without -h", {kLt, "-P", "q", "-n", "A", "-w", "12"}, {kUsage}},
      {"-n without -w", {kLt, "-P", "q", "-n", "A", "-h", "50"}, {kUsage}},
      {"-d with a width deletes",
       {kLt, "-P", "q", "-d", "A", "-w", "12"},
       {kDelete, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 0, 150}},
      {"-d with a width that fits no tape", {kLt, "-P", "q", "-d", "A", "-w", "37"}, {kUsage}},

      // Value lengths and control bytes.
      {"printer of 1024 bytes",
       {kLr, "-P", printer1024, "-d", "A"},
       {kDelete, "lr310", 0, printer1024.c_str(), "A"}},
      {"printer of 1025 bytes", {kLr, "-P", printer1024 + "p", "-d", "A"}, {kUsage}},

      // What kxformatcups would refuse is refused here first, on the models it
      // serves; it refuses the roll-label models by name, and they go on.
      {"cups-side printer of 1005 bytes",
       {kLt, "-P", printer1005, "-d", "A"},
       {kDelete, "lt7100", 3, printer1005.c_str(), "A"}},
      {"cups-side printer of 1006 bytes", {kLt, "-P", printer1005 + "p", "-d", "A"}, {kUsage}},
      {"cups-side printer of 1024 bytes", {kLt, "-P", printer1024, "-d", "A"}, {kUsage}},
      {"cups-side printer with a slash, delete", {kLt, "-P", "a/b", "-d", "A"}, {kUsage}},
      {"cups-side printer with a slash, add",
       {kLt, "-P", "a/b", "-n", "A", "-w", "12", "-h", "50"},
       {kUsage}},
      {"roll-label printer with a slash",
       {kLr, "-P", "a/b", "-n", "A", "-w", "62", "-h", "100"},
       {kAdd, "lr310", 0, "a/b", "A", "", 62, 100, 0}},
      {"empty printer", {kLt, "-P", "", "-d", "A"}, {kUsage}},
      {"name of 32 bytes",
       {kLt, "-P", "q", "-d", name32},
       {kDelete, "lt7100", 3, "q", name32.c_str()}},
      {"name of 33 bytes", {kLt, "-P", "q", "-d", name32 + "n"}, {kUsage}},
      {"empty name", {kLt, "-P", "q", "-n", "", "-w", "12", "-h", "50"}, {kUsage}},
      {"tab in a name", {kLt, "-P", "q", "-n", "a\tb", "-w", "12", "-h", "50"}, {kUsage}},
      {"newline in a name", {kLt, "-P", "q", "-d", "a\nb"}, {kUsage}},
      {"DEL in a name", {kLt, "-P", "q", "-d", "a\x7f"}, {kUsage}},
      {"blanks and slashes are fine",
       {kLt, "-P", "q", "-d", "New Label/1:2"},
       {kDelete, "lt7100", 3, "q", "New Label/1:2"}},

      // Widths on a tape model.
      {"width 0", {kLt, "-P", "q", "-n", "A", "-w", "0", "-h", "50"}, {kUsage}},
      {"width abc", {kLt, "-P", "q", "-n", "A", "-w", "abc", "-h", "50"}, {kUsage}},
      {"width -5", {kLt, "-P", "q", "-n", "A", "-w", "-5", "-h", "50"}, {kUsage}},
      {"empty width", {kLt, "-P", "q", "-n", "A", "-w", "", "-h", "50"}, {kUsage}},
      {"width 12mm",
       {kLt, "-P", "q", "-n", "A", "-w", "12mm", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 50, 150}},
      {"width with blank and sign",
       {kLt, "-P", "q", "-n", "A", "-w", " +12", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 50, 150}},
      {"width of 32 bytes",
       {kLt, "-P", "q", "-n", "A", "-w", std::string(30, '0') + "12", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 50, 150}},
      {"width of 33 bytes",
       {kLt, "-P", "q", "-n", "A", "-w", std::string(31, '0') + "12", "-h", "50"},
       {kUsage}},
      {"width 37", {kLt, "-P", "q", "-n", "A", "-w", "37", "-h", "50"}, {kUsage}},
      {"width 36",
       {kLt, "-P", "q", "-n", "A", "-w", "36", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS36mm__", 31, 50, 454}},
      {"width 10",
       {kLt, "-P", "q", "-n", "A", "-w", "10", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 50, 150}},
      {"width 6",
       {kLt, "-P", "q", "-n", "A", "-w", "6", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS6mm___", 4, 50, 64}},
      {"width 3.5",
       {kLt, "-P", "q", "-n", "A", "-w", "3.5", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS3.5mm_", 2, 50, 48}},
      {"width overflows",
       {kLt, "-P", "q", "-n", "A", "-w", "99999999999999999999", "-h", "50"},
       {kUsage}},

      // Heat-shrink names count when they come before the width or height.
      {"HS name then width 24",
       {kLt, "-P", "q", "-n", "HS12", "-w", "24", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "HS12", "_kxHS24mm_", 18, 50, 256}},
      {"hs name then width 12",
       {kLt, "-P", "q", "-n", "shelf hs", "-w", "12", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "shelf hs", "_kxHS12mm_", 9, 50, 132}},
      {"HS name then width 30", {kLt, "-P", "q", "-n", "HS12", "-w", "30", "-h", "50"}, {kUsage}},
      {"width then HS name",
       {kLt, "-P", "q", "-w", "24", "-n", "HS12", "-h", "50"},
       {kAdd, "lt7100", 3, "q", "HS12", "_kxS24mm__", 22, 50, 320}},
      {"earlier -d name counts for the width",
       {kLt, "-P", "q", "-d", "HS", "-w", "12"},
       {kDelete, "lt7100", 3, "q", "HS", "_kxHS12mm_", 9, 0, 132}},

      // Heights on a tape model.
      {"height 2",
       {kLt, "-P", "q", "-n", "A", "-w", "12", "-h", "2"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 4, 150}},
      {"height 4",
       {kLt, "-P", "q", "-n", "A", "-w", "12", "-h", "4"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 4, 150}},
      {"height 1000",
       {kLt, "-P", "q", "-n", "A", "-w", "12", "-h", "1000"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 1000, 150}},
      {"height 1024",
       {kLt, "-P", "q", "-n", "A", "-w", "12", "-h", "1024"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 1000, 150}},
      {"height 0", {kLt, "-P", "q", "-n", "A", "-w", "12", "-h", "0"}, {kUsage}},
      {"HS height 700",
       {kLt, "-P", "q", "-n", "HS", "-w", "12", "-h", "700"},
       {kAdd, "lt7100", 3, "q", "HS", "_kxHS12mm_", 9, 500, 132}},
      {"Hs is no heat-shrink name",
       {kLt, "-P", "q", "-n", "Hs tube", "-w", "12", "-h", "700"},
       {kAdd, "lt7100", 3, "q", "Hs tube", "_kxS12mm__", 10, 700, 150}},
      {"hS is no heat-shrink name",
       {kLt, "-P", "q", "-n", "hS", "-w", "12", "-h", "1024"},
       {kAdd, "lt7100", 3, "q", "hS", "_kxS12mm__", 10, 1000, 150}},
      {"height then HS name",
       {kLt, "-P", "q", "-h", "700", "-n", "HS", "-w", "12"},
       {kAdd, "lt7100", 3, "q", "HS", "_kxHS12mm_", 9, 700, 132}},
      {"huge tape height is bounded",
       {kLt, "-P", "q", "-n", "A", "-w", "12", "-h", "9223372036854775807"},
       {kAdd, "lt7100", 3, "q", "A", "_kxS12mm__", 10, 1000, 150}},
      {"height overflows",
       {kLt, "-P", "q", "-n", "A", "-w", "12", "-h", "9223372036854775808"},
       {kUsage}},

      // Roll-label models keep the values as read, with no tape.
      {"roll label sizes unchanged",
       {kLr, "-P", "q", "-n", "Big", "-w", "1500", "-h", "2000"},
       {kAdd, "lr310", 0, "q", "Big", "", 1500, 2000, 0}},
      {"roll label width of 300",
       {kLr, "-P", "q", "-n", "A", "-w", "300", "-h", "6"},
       {kAdd, "lr310", 0, "q", "A", "", 300, 6, 0}},
      {"roll label width fits 32 bits",
       {kLr, "-P", "q", "-n", "A", "-w", "180000000", "-h", "9"},
       {kAdd, "lr310", 0, "q", "A", "", 180000000, 9, 0}},
      {"roll label width beyond 32 bits",
       {kLr, "-P", "q", "-n", "A", "-w", "190000000", "-h", "9"},
       {kUsage}},
      {"roll label height beyond 32 bits",
       {kLr, "-P", "q", "-n", "A", "-w", "9", "-h", "190000000"},
       {kUsage}},
      {"roll label width overflows",
       {kLr, "-P", "q", "-n", "A", "-w", "99999999999999999999", "-h", "9"},
       {kUsage}},
  };
  for (const Case& c : cases) {
    // The checks below are shared by all rows, so only this text tells which row failed.
    SCOPED_TRACE(c.why);
    // Made anew for each row, since values left by an earlier row could hide a field that the
    // parser failed to set.
    LprLabelRequest request;
    // Ends the whole test at the first wrong action, because the fields mean nothing then; later
    // rows are not run.
    ASSERT_EQ(Read(c.argv, &request), c.want.action);
    // A fault can come after part of the request is filled. The usage listing names the model, for
    // one, so comparing with the empty defaults would fail.
    if (c.want.action != kAdd && c.want.action != kDelete) {
      continue;
    }
    // These checks go on after a failure, so one run shows every field that is wrong in a row.
    EXPECT_EQ(request.szModel, c.want.model);
    EXPECT_EQ(request.nModelType, c.want.type);
    EXPECT_EQ(request.szPrinter, c.want.printer);
    EXPECT_EQ(request.szLabelName, c.want.name);
    EXPECT_EQ(request.szTapeTag, c.want.tag);
    EXPECT_EQ(request.nWidthMm, c.want.width);
    EXPECT_EQ(request.nHeightMm, c.want.height);
    EXPECT_EQ(request.nWidthDots, c.want.dots);
  }
}

}  // namespace
