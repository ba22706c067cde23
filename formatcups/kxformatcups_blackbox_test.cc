// kxformatcups as installed, run under its per-model names in the private
// sandbox: messages, exit statuses and the PPD bytes it leaves.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {
namespace {

// Runs the tool as a separate process on the PPD of a queue named office and compares its output,
// its exit status and the bytes it leaves with texts spelt out below. Two PPD texts carry most of
// the checks: an add of Shelf must turn the short one into the longer one, and a delete must turn
// it back byte for byte. Listing the PPD folder afterwards shows whether a copy was left beside
// the PPD. Steps within a test build on one another, so their order matters.
const std::string kPpd = PpdPath("office");
// The name that ReplaceFile gives its copy: the path of the PPD plus kCopySuffix. A change of that
// suffix must be made here too, or the stale copy test plants a file that nothing touches.
const std::string kCopy = kPpd + ".$$$";

// Must match kUsageLines in kxformatcups.cc byte for byte, its spelling and tabs included, with a
// line feed after each line. The text is written out again here so that an accidental change of
// the tool's listing fails the tests.
constexpr const char* kUsage =
    "===========================\n"
    " CUPS Paper Size Tool (v 0.2)\n"
    " Usage: kxformatcups -P Printer Name [-n add a Lable Format Name (<=32 bytes) -w Media "
    "Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Lable Format Name]\n"
    " For example:\n"
    " 1. Add a new Label Format with \"New Label Format\" name and 29mm width and 70mm length:\n"
    "\t\"kxformatcups -P LT-7xxx -n New\\ Label\\ Format -w 29 -h 70\" [enter]\n"
    "\n"
    " 2. Remove the Label Format with \"New Label Format\" name:\n"
    "\t\"kxformatcups -P LT-7xxx -d New\\ Label\\ Format\" [enter]\n"
    "\n"
    "===========================\n";

// A tape queue's PPD as the driver package installs it, in short.
constexpr const char* kOfficePpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*Manufacturer: \"Kelvox\"\n"
    "*ModelName: \"Kelvox LT-7100\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: kxS12mm\n"
    "*PageSize kxS9mm/9 mm: \"<</PageSize[25 283]/ImagingBBox null>>setpagedevice\"\n"
    "*PageSize kxS12mm/12 mm: \"<</PageSize[34 283]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: kxS12mm\n"
    "*PageRegion kxS9mm/9 mm: \"<</PageSize[25 283]/ImagingBBox null>>setpagedevice\"\n"
    "*PageRegion kxS12mm/12 mm: \"<</PageSize[34 283]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: kxS12mm\n"
    "*ImageableArea kxS9mm/9 mm: \"0 0 21.2 283\"\n"
    "*ImageableArea kxS12mm/12 mm: \"0 0 30 283\"\n"
    "*DefaultPaperDimension: kxS12mm\n"
    "*PaperDimension kxS9mm/9 mm: \"25 283\"\n"
    "*PaperDimension kxS12mm/12 mm: \"34 283\"\n"
    "*DefaultResolution: 360dpi\n"
    "*% End of office.ppd\n";

// kOfficePpd after the add of Shelf with the spec id the spooler-side tool
// passes for a 12 mm tape, 50 mm long.
constexpr const char* kOfficePpdWithShelf =
    "*PPD-Adobe: \"4.3\"\n"
    "*Manufacturer: \"Kelvox\"\n"
    "*ModelName: \"Kelvox LT-7100\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: kxS12mm\n"
    "*PageSize kxS9mm/9 mm: \"<</PageSize[25 283]/ImagingBBox null>>setpagedevice\"\n"
    "*PageSize kxS12mm/12 mm: \"<</PageSize[34 283]/ImagingBBox null>>setpagedevice\"\n"
    "*PageSize KxL_kxS12mm__050A0327E240/Shelf:\t\"          \"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: kxS12mm\n"
    "*PageRegion kxS9mm/9 mm: \"<</PageSize[25 283]/ImagingBBox null>>setpagedevice\"\n"
    "*PageRegion kxS12mm/12 mm: \"<</PageSize[34 283]/ImagingBBox null>>setpagedevice\"\n"
    "*PageRegion KxL_kxS12mm__050A0327E240/Shelf:\t\t\"          \"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: kxS12mm\n"
    "*ImageableArea KxL_kxS12mm__050A0327E240/Shelf:\t\"0.00 0.00 30.00 141.52\"\n"
    "*ImageableArea kxS9mm/9 mm: \"0 0 21.2 283\"\n"
    "*ImageableArea kxS12mm/12 mm: \"0 0 30 283\"\n"
    "*DefaultPaperDimension: kxS12mm\n"
    "*PaperDimension KxL_kxS12mm__050A0327E240/Shelf:\t\"34.00 141.52\"\n"
    "*PaperDimension kxS9mm/9 mm: \"25 283\"\n"
    "*PaperDimension kxS12mm/12 mm: \"34 283\"\n"
    "*DefaultResolution: 360dpi\n"
    "*% End of office.ppd\n";

// The width is 10 because a 12 mm tape prints 10 mm. The spec id agrees with the other values:
// after the tape tag, 05 is the length of "Shelf", 0A is 10 mm and 032 is 50 mm, and the last five
// digits stand for a clock reading. Other tests use positions in this list: index 2 is the command
// switch and index 9 the spec id, so a new argument belongs at the end.
const std::vector<std::string> kAddShelf = {
    "-P",    "office", "-n", "Shelf",   "-w",
    "10",    "-h",     "50", "-specid", "KxL_kxS12mm__050A0327E240",
    "-show", "1"};

// The model only selects the installed name to run, since the tool learns its model from argv[0].
// The PPD it works on follows from -P alone.
RunResult Cups(const std::vector<std::string>& args, const std::string& model = "lt7100") {
  return RunProgram(ToolPath("kxformatcups", model), args);
}

// Uses lstat, so a link put in place of the file would show as a different inode. Gives 0 when the
// path cannot be examined.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class KxFormatCupsTest : public SandboxTest {};

TEST_F(KxFormatCupsTest, RefusesNamesWithoutATapeModelId) {
  // The PPD holds Shelf, so a delete that got past the model check would change the bytes compared
  // at the end.
  WriteFile(kPpd, kOfficePpdWithShelf);
  for (const std::string model : {"lr310", "lr320", "lr420ht"}) {
    const std::string path = ToolPath("kxformatcups", model);
    const RunResult result = RunProgram(path, {"-P", "office", "-d", "Shelf"});
    EXPECT_EQ(result.status, 0) << model;
    EXPECT_EQ(result.out, path + " is invalid.\n\n") << model;
  }
  // The same installed program, started with a bare argv[0]. Without a model id in that name it is
  // refused, although its path on disk has one, and the message repeats argv[0] as it was given.
  const RunResult bare = RunProgram(ToolPath("kxformatcups", "lt7100"),
                                    {"-P", "office", "-d", "Shelf"}, "kxformatcups");
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.out, "kxformatcups is invalid.\n\n");
  EXPECT_EQ(ReadFile(kPpd), kOfficePpdWithShelf);
}

// Every fault gives the usage listing and status 0, after one line on
// standard error that says why; "-show 0" silences both.
TEST_F(KxFormatCupsTest, CommandLineFaultsShowTheUsageAndTouchNothing) {
  WriteFile(kPpd, kOfficePpdWithShelf);
  // INT64_MAX is 9223372036854775807. This width times 360 is 9223372036854775800, which still
  // fits; one millimetre more would give 9223372036854776160, which does not.
  const std::string widest = "25620477880152155";  // its product with 360 fits 64 bits
  // The 12 digits are the fields after the tape tag: 2 for the name length, 2 for the width, 3 for
  // the length and 5 for the clock. Lower-case digits are refused here, although HexDigitValue()
  // reads either case.
  const std::string kNotASpecId =
      "not a spec id (\"KxL\", a 10-character tape tag, then 12 upper-case hex digits)";
  // Each row is one run and the reason expected on standard error. Several sit one step past a
  // limit: a name of 33 bytes, a -show of 2147483648, and a printer name of 1006 bytes. For the
  // last, "/etc/cups/ppd/" (14) plus 1005 plus ".ppd" (4) makes 1023 bytes, or 1024 with the
  // terminator.
  const struct {
    std::vector<std::string> args;
    std::string why;
  } faults[] = {
      {{}, "no arguments given"},
      {{"-P", "office", "-d"}, "-d: no value given"},
      {{"-P", "office", "-n", "Box", "A", "-w", "12", "-h", "50"},
       "9 arguments: each switch takes one value (quote a value that holds blanks)"},
      {{"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50", "-show"}, "-show: no value given"},
      {{"-P", "office"}, "neither -n to add nor -d to delete given"},
      {{"-d", "Shelf"}, "no -P printer given"},
      {{"-P", "office", "-n", "Shelf", "-w", "12"}, "-n without a -h height"},
      {{"-P", "office", "-n", "Shelf", "-h", "12"}, "-n without a -w width"},
      {{"-P", "office", "-n", "Shelf", "-d", "Shelf", "-w", "12", "-h", "50"},
       "-n and -d given together"},
      {{"-P", "office", "-n", "Shelf", "-w", "abc", "-h", "50"},
       "-w abc: not a size in whole millimetres from 1 to " + widest},
      {{"-P", "office", "-n", "Shelf", "-w", "12", "-h", "-5"},
       "-h -5: not a size in whole millimetres from 1 to 9223372036854775807"},
      {{"-P", "office", "-d", std::string(33, 'n')}, "-d: a value of 33 bytes, more than 32"},
      {{"-P", "office", "-d", ""}, "-d: empty value"},
      {{"-P", "office", "-d", "Shel\nf"}, "a label name may hold no control character"},
      {{"-P", "../ppd/office", "-d", "Shelf"}, "-P ../ppd/office: a printer name holds no \"/\""},
      {{"-P", std::string(1006, 'p'), "-d", "Shelf"},
       "-P: a printer name longer than its PPD's path can take (1006 bytes, at most 1005)"},
      {{"-P", "office", "-n", "Shelf", "-w", "99999999999999999999", "-h", "50"},
       "-w 99999999999999999999: not a size in whole millimetres from 1 to " + widest},
      {{"-P", "office", "-d", "Shelf", "-show", "2147483648"},
       "-show 2147483648: not a 32-bit number"},
      {{"-P", "office", "-x", "1", "-show", "0"}, "-x: no such switch"},  // read before -show
      {{"-P", "office", "-x"}, "-x: no such switch"},                     // named, not counted
      {{"--bogus"}, "--bogus: no such switch"},
      // Only a spec id of the layout goes into the PPD, and one that gives
      // the name's length.
      {{"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50", "-specid", "KxL_bad spec"},
       "-specid KxL_bad spec: " + kNotASpecId},
      {{"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50", "-specid",
        "KxL_kxS12mm__050A0327E24"},
       "-specid KxL_kxS12mm__050A0327E24: " + kNotASpecId},
      {{"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50", "-specid",
        "KxL_kxS12mm__050a0327e240"},
       "-specid KxL_kxS12mm__050a0327e240: " + kNotASpecId},
      {{"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50", "-specid",
        "KxL_kx:S12mm_050A0327E240"},
       "-specid KxL_kx:S12mm_050A0327E240: " + kNotASpecId},
      {{"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50", "-specid",
        "KxL_kxS12mm__060A0327E240"},
       "-specid KxL_kxS12mm__060A0327E240: its name length field is not that of the name (5 "
       "bytes)"},
  };
  for (const auto& c : faults) {
    const RunResult result = Cups(c.args);
    EXPECT_EQ(result.status, 0) << c.why;
    EXPECT_EQ(result.out, kUsage) << c.why;
    // The prefix is the installed name without its folder, unlike the "is invalid." message, which
    // shows argv[0] whole.
    EXPECT_EQ(result.err, "kxformatcups_lt7100: " + c.why + "\n");
  }
  // Switches take effect from left to right, so "-show 0" must come before a faulty switch to
  // silence it; the table above has the opposite order, which still reports. In the last row the
  // missing command can only be noticed once all the arguments are read.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-P", "office", "-show", "0", "-x", "1"},
        {"-show", "0", "-P", "a/b", "-d", "Shelf"},
        {"-show", "0", "-P", "office"}}) {
    const RunResult silenced = Cups(args);
    EXPECT_EQ(silenced.status, 0);
    EXPECT_EQ(silenced.out, "");
    EXPECT_EQ(silenced.err, "");
  }
  EXPECT_EQ(ReadFile(kPpd), kOfficePpdWithShelf);
  // The PPD alone in the folder means that no refused command line left a copy behind.
  EXPECT_EQ(ListFolder("/etc/cups/ppd"), std::vector<std::string>{"office.ppd"});
}

// --help and --version alone answer on standard output; with anything
// else they are switches like any other.
TEST_F(KxFormatCupsTest, HelpAndVersionAloneAnswerOnStandardOutput) {
  // An empty argv0 runs the tool under its installed name, as the first row's output shows. The
  // second row shows the order in main(): the model is looked up before --version is answered, so
  // a name without a model gets the refusal.
  const struct {
    std::vector<std::string> args;
    std::string argv0;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--version"}, "", "kxformatcups_lt7100 (kx-label-tools) " KX_VERSION "\n", ""},
      {{"--version"}, "/x/kxformatcups", "/x/kxformatcups is invalid.\n\n", ""},
      {{"--help", "-P"}, "", kUsage, "kxformatcups_lt7100: --help: no such switch\n"},
      {{"-P", "office", "--version", "1"},
       "",
       kUsage,
       "kxformatcups_lt7100: --version: no such switch\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = RunProgram(ToolPath("kxformatcups", "lt7100"), c.args, c.argv0);
    EXPECT_EQ(result.status, 0) << c.args[0];
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
  }
  // --help has a text of its own; the usage listing is for the faults.
  const RunResult help = RunProgram(ToolPath("kxformatcups", "lt7100n"), {"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind() with position 0 matches only at the very start, so this asks whether the help begins
  // with the synopsis.
  EXPECT_EQ(
      help.out.rfind("Usage: kxformatcups_lt7100n -P PRINTER -n NAME -w WIDTH -h HEIGHT\n", 0), 0u)
      << help.out;
  // The model id must appear both in the folder and in the tool's name, so that the example can be
  // pasted as it stands. Running lt7100n instead of the usual lt7100 shows that neither is fixed
  // text.
  EXPECT_NE(
      help.out.find("\n  /opt/kelvox/lt7100n/bin/lpd/kxformatcups_lt7100n -P office -d Shelf\n"),
      std::string::npos)
      << help.out;
  EXPECT_EQ(help.out.find("==========================="), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST_F(KxFormatCupsTest, AddThenDelete) {
  WriteFile(kPpd, kOfficePpd);
  RunResult result = Cups(kAddShelf);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(kPpd), kOfficePpdWithShelf);

  // Adding the name again replaces the older format.
  result = Cups({"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"}, "lt7300wf");
  // The second add ran under another model's name on the same PPD, so replacing a format does not
  // depend on which model's tool wrote it.
  EXPECT_EQ(result.status, 0);
  const std::string text = ReadFile(kPpd);
  // The old spec id must be gone from the whole text, not just from *PageSize, since an add writes
  // it in four places.
  EXPECT_EQ(text.find("KxL_kxS12mm__050A0327E240"), std::string::npos);
  // The tool's own spec id: own tag, name length 5, width 12, length 50.
  const size_t key = text.find("*PageSize KxL_kxCustom_050C032");
  // The search text stops after the length field, because the five digits that follow come from
  // the clock and differ from run to run. The whole id is read back from the PPD below.
  ASSERT_NE(key, std::string::npos);
  std::string spec_id;
  std::string name;
  // The 10 skips "*PageSize " with its blank, so the reading starts at the spec id.
  ASSERT_TRUE(ReadSpecIdAndName(std::string_view(text).substr(key + 10), &spec_id, &name));
  EXPECT_EQ(name, "Shelf");
  // Past the spec id, its slash and the name, the entry must go on with a colon and a tab. This
  // shows that the name ends where its length field says.
  EXPECT_EQ(text.substr(key + 10 + spec_id.size() + 1 + name.size(), 2), ":\t");
  // The width of 12 gives 38.00 where the first add's 10 gave 34.00; the length of 50 gives 141.52
  // both times.
  EXPECT_NE(text.find("*PaperDimension " + spec_id + "/Shelf:\t\"38.00 141.52\"\n"),
            std::string::npos);

  result = Cups({"-P", "office", "-d", "Shelf", "-show", "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // The format removed had a spec id the test never passed in, so the delete finds it by name. All
  // four of its lines must go, with nothing else moved.
  EXPECT_EQ(ReadFile(kPpd), kOfficePpd);
  EXPECT_EQ(ListFolder("/etc/cups/ppd"), std::vector<std::string>{"office.ppd"});
}

TEST_F(KxFormatCupsTest, NamesWithColonsAreWrittenInHexAndFoundByTheirPlainName) {
  WriteFile(kPpd, kOfficePpd);
  ASSERT_EQ(Cups({"-P", "office", "-n", "Box 3:<A>", "-w", "9", "-h", "30"}).status, 0);
  const std::string text = ReadFile(kPpd);
  // The colon becomes <3A> and "<" becomes <3C>, their hex codes, while ">" stays. In a PPD a bare
  // colon would end the name, and a bare "<" would begin a hex string.
  EXPECT_NE(text.find("/Box 3<3A><3C>A>:\t\"          \"\n"), std::string::npos);
  ASSERT_EQ(Cups({"-P", "office", "-d", "Box 3:<A>"}).status, 0);
  EXPECT_EQ(ReadFile(kPpd), kOfficePpd);
}

TEST_F(KxFormatCupsTest, DeleteOfAMissingNameLeavesThePpdAlone) {
  WriteFile(kPpd, kOfficePpdWithShelf, 0644);
  const ino_t before = InodeOf(kPpd);
  // Names are compared with case, so "shelf" does not match the Shelf in the PPD.
  const RunResult result = Cups({"-P", "office", "-d", "shelf", "-show", "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // Equal bytes alone would not rule out a rewrite. A rewrite renames a new file over the PPD
  // while the old one still exists, so the inode number would differ.
  EXPECT_EQ(InodeOf(kPpd), before);
  EXPECT_EQ(ModeOf(kPpd), 0644u);
  EXPECT_EQ(ReadFile(kPpd), kOfficePpdWithShelf);
  EXPECT_EQ(ListFolder("/etc/cups/ppd"), std::vector<std::string>{"office.ppd"});
}

TEST_F(KxFormatCupsTest, MissingPpdIsAFailure) {
  // The system's text on standard output; the PPD with it on standard error.
  struct Case {
    std::vector<std::string> args;
    const char* out;
    const char* err;
  };
  const char* const named =
      "kxformatcups_lt7100: queue office has no PPD: /etc/cups/ppd/office.ppd: No such file or "
      "directory\n";
  // A delete and an add, each with messages and silenced. "-show 0" hides the words on both
  // streams, but the status stays 1.
  const Case cases[] = {
      {{"-P", "office", "-d", "Shelf"}, "No such file or directory\n", named},
      {kAddShelf, "No such file or directory\n", named},
      {{"-show", "0", "-P", "office", "-d", "Shelf"}, "", ""},
      {{"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50", "-show", "0"}, "", ""},
  };
  for (const Case& c : cases) {
    const RunResult result = Cups(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  // An add to a queue without a PPD must not create one.
  EXPECT_TRUE(ListFolder("/etc/cups/ppd").empty());
}

// Memory that runs out while the PPD is read fails the run as a PPD that
// cannot be read does, and leaves the PPD as it was. The run gets 24 MiB of
// address space and the PPD a 32 MiB line. AddressSanitizer's allocator
// needs far more address space than that, so its builds cannot run this.
TEST_F(KxFormatCupsTest, MemoryRunningOutFailsWithThePpdUntouched) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an AddressSanitizer build cannot run under a small address space";
#endif
  // The line is 33554432 bytes long and the limit below is 25165824, so the line cannot be held in
  // memory whole.
  const std::string ppd =
      std::string(kOfficePpdWithShelf) + "*% " + std::string(32 << 20, 'x') + "\n";
  WriteFile(kPpd, ppd);
  const std::vector<std::vector<std::string>> commands = {kAddShelf,
                                                          {"-P", "office", "-d", "Shelf"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command[2]);
    // prlimit sets the limit and then starts the tool in its own place, so the status and output
    // are the tool's.
    std::vector<std::string> args = {"--as=" + std::to_string(24 << 20),
                                     ToolPath("kxformatcups", "lt7100")};
    args.insert(args.end(), command.begin(), command.end());
    const RunResult result = RunProgram("/usr/bin/prlimit", args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Cannot allocate memory\n");
    EXPECT_EQ(result.err, "kxformatcups_lt7100: " + kPpd + ": Cannot allocate memory\n");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 32 MiB.
    EXPECT_TRUE(ReadFile(kPpd) == ppd);
    EXPECT_EQ(ListFolder("/etc/cups/ppd"), std::vector<std::string>{"office.ppd"});
  }
}

TEST_F(KxFormatCupsTest, ThePpdKeepsItsOwnerGroupAndMode) {
  WriteFile(kPpd, kOfficePpd, 0640);
  // Group 7 and mode 0640 differ from what a new file would get, so they survive only if the
  // rewrite carries them over. Giving the file to another group needs the privileges of root.
  ASSERT_EQ(chown(kPpd.c_str(), 0, 7), 0);
  // The add has to come first, as the delete needs its Shelf. Each run puts a new file in place,
  // so owner and mode are checked after both.
  for (const auto& args : {kAddShelf, std::vector<std::string>{"-P", "office", "-d", "Shelf"}}) {
    ASSERT_EQ(Cups(args).status, 0);
    struct stat st {};
    ASSERT_EQ(stat(kPpd.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 7u);
    // The mask takes in the setuid, setgid and sticky bits too, so the rewrite may not have added
    // one of them.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(ReadFile(kPpd), kOfficePpd);
}

// Links planted at the copy's name: tests/hostile_input_test.cc.
TEST_F(KxFormatCupsTest, AStaleCopyIsReplaced) {
  WriteFile(kPpd, kOfficePpdWithShelf);
  // The copy is created with O_EXCL, which fails on an existing name, so the run succeeds only if
  // the leftover is removed first. Its text must not reach the PPD either.
  WriteFile(kCopy, "stale\n", 0600);
  ASSERT_EQ(Cups({"-P", "office", "-d", "Shelf"}).status, 0);
  EXPECT_EQ(ReadFile(kPpd), kOfficePpd);
  EXPECT_EQ(ListFolder("/etc/cups/ppd"), std::vector<std::string>{"office.ppd"});
}

// The PPD folder on a tiny file system that the test fills up.
class FullDiskTest : public KxFormatCupsTest {
 protected:
  void SetUp() override {
    KxFormatCupsTest::SetUp();
    // A fatal failure here keeps the test body from running, so FillUp() is not reached without
    // the small file system in place.
    ASSERT_TRUE(small_.MountTmpfs("/etc/cups/ppd", 64 * 1024)) << std::strerror(errno);
  }
  FolderMount small_;
};

TEST_F(FullDiskTest, AFullDiskLeavesThePpdWhole) {
  WriteFile(kPpd, kOfficePpdWithShelf);
  // Comes after the PPD is written, which needs room itself.
  ASSERT_TRUE(small_.FillUp());
  // Shelf again at a later clock reading: new bytes, which find no room.
  std::vector<std::string> add_shelf_again = kAddShelf;
  // Index 9 is the spec id. Its last digit goes from 0 to 1, one microsecond later, which is
  // enough to make the new PPD differ from the old.
  add_shelf_again[9] = "KxL_kxS12mm__050A0327E241";
  // The delete fails as well, although its result is shorter: the whole new text is written beside
  // the old PPD before anything is replaced.
  for (const auto& args :
       {add_shelf_again, std::vector<std::string>{"-P", "office", "-d", "Shelf"}}) {
    const RunResult result = Cups(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "No space left on device\n");
    EXPECT_EQ(ReadFile(kPpd), kOfficePpdWithShelf);
    // Only the file that fills the disk and the PPD remain, so the unfinished copy was removed.
    EXPECT_EQ(ListFolder("/etc/cups/ppd"), (std::vector<std::string>{"filler", "office.ppd"}));
  }
  // The same Shelf again makes the same bytes: the PPD is left as it is,
  // and the full disk is no fault.
  const RunResult same = Cups(kAddShelf);
  // Relies on the failed runs above having left Shelf with its first spec id; otherwise this add
  // would have new bytes to write.
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(ReadFile(kPpd), kOfficePpdWithShelf);
}

}  // namespace
}  // namespace kxtest
