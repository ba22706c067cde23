// Black-box tests of kxprintset: the real program, run under its installed
// per-model names inside the private sandbox.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {
namespace {

// Starts the built program as a child process and judges it by its exit status, its two output
// streams and the files it leaves. A test installs a func file and an rc file, builds a command
// line with Set, runs it, and compares the rc file with the text from SavedRc. The files lie at
// fixed paths and outlive a run, so loops over independent cases clear the sandbox and install
// anew. The expected hints, listing and log lines are derived from kFunc and kRc, and must change
// along with them.
constexpr const char* kModel = "lt7100";
constexpr const char* kDebugLog = "/tmp/kxlt_lprng_debuglog.txt";
// The "office" in this name comes from the section header of the rc file, not from the -P
// argument. The two agree here because kRc and Set use the same word; the tests with other
// sections build their own path.
constexpr const char* kRcNameFile = "/var/tmp/lprng_office_rcname";
// Must equal the part before the "/" of the first [CustomTape] line in kFunc. The saved Media line
// holds this id, while -media takes the name after the "/".
constexpr const char* kShelfSpecId = "KxL_kxS12mm__050A0327E240";
constexpr const char* kBoxSpecId = "KxL_kxHS12mm_0A0C0320E241";

// What the model allows: Collate may only be OFF, Copies and Brightness
// have ranges, Media three standard items, and two custom labels.
const char* const kFunc =
    "# LT-7100: what the print settings may be\n"
    "[SelectionItem]\n"
    "Collate = {OFF}\n"
    "Copies = {\"1~999\"}\n"
    "Brightness = {\"-20~20\"}\n"
    "Halftone = {ErrorDiffusion,Binary,Dither}\n"
    "HalfCut = {OFF,ON}\n"
    "Media = {kxS9mm,kxS12mm,kxHS18mm}\n"
    "\n"
    "[CustomTape]\n"
    "KxL_kxS12mm__050A0327E240/Shelf\n"
    "KxL_kxHS12mm_0A0C0320E241/Box  Small\n";

// Some of these settings, such as Chain and NoCut, have no entry in kFunc. They still load,
// because reading the rc file does not check against the func file; the same settings given as
// pairs are refused.
const char* const kRc =
    "# current settings\n"
    "[office]\n"
    "Collate=OFF\n"
    "Copies=2\n"
    "Chain=OFF\n"
    "Brightness=-3\n"
    "Contrast=0\n"
    "Halftone=Dither\n"
    "HalfCut=ON\n"
    "NoCut=ON\n"
    "TrimTape=OFF\n"
    "AutoTypeCut=OFF\n"
    "CutLabel=0\n"
    "Mirror=OFF\n"
    "Resolution=360\n"
    "Margin=0\n"
    "Media=kxS12mm\n";

// kRc as the tool writes it back: header and fifteen lines, no comment.
std::string SavedRc(const std::string& copies = "2", const std::string& media = "kxS12mm") {
  // The lines stand in the order of kRc, so with the default arguments the result is kRc without
  // its first line. Tests that change another setting replace its line in this text.
  return "[office]\n"
         "Collate=OFF\n"
         "Copies=" +
         copies +
         "\n"
         "Chain=OFF\n"
         "Brightness=-3\n"
         "Contrast=0\n"
         "Halftone=Dither\n"
         "HalfCut=ON\n"
         "NoCut=ON\n"
         "TrimTape=OFF\n"
         "AutoTypeCut=OFF\n"
         "CutLabel=0\n"
         "Mirror=OFF\n"
         "Resolution=360\n"
         "Margin=0\n"
         "Media=" +
         media + "\n";
}

// The line on standard error, after a file's error message, that names the
// file and the system's text for `error`.
std::string FileLine(const std::string& path, int error,
                     const std::string& program = "kxprintset_lt7100") {
  // The wording comes from strerror, so the expectation follows the C library instead of a fixed
  // text. A run under another argv[0] has to pass the base name of that as `program`.
  return program + ": " + path + ": " + std::strerror(error) + "\n";
}

// The line after a refusal that says what is valid.
std::string Hint(const std::string& text) {
  // The prefix is the base name of the tool's path, so this fits runs under the lt7100 name only.
  return "kxprintset_lt7100: " + text + "\n";
}
const std::string kFirst =
    Hint("-P comes first, then the printer name and pairs of an option and a setting");
// The tail of several longer hints, hence without prefix and newline. The three media are those of
// the Media line in kFunc, in its order.
const std::string kMediaChoices =
    "-media takes kxS9mm, kxS12mm or kxHS18mm, or a custom label's name (-P PRINTER alone lists "
    "them)";

// The helpers are static because the fixture object holds no state for them: what one run passes
// to the next is in the files alone.
class PrintSetTest : public SandboxTest {
 protected:
  // Replaces both files, so a test may call it again to go back to a known state. It leaves the rc
  // name file and the debug log as they are; ResetSandbox is for those.
  static void Install(const std::string& func = kFunc, const std::string& rc = kRc) {
    WriteFile(FuncPath(kModel), func);
    WriteFile(RcPath(kModel), rc);
  }
  // With no argv[0] given, the program sees its own full path there, which is the form the usage
  // texts print.
  static RunResult Run(const std::vector<std::string>& args) {
    return RunProgram(ToolPath("kxprintset", kModel), args);
  }
  // The program's argc is 3 plus the number of strings in `pairs`. An odd number of strings thus
  // gives an even argc, which is refused as unpaired, and an empty list gives argc 3, the listing.
  static std::vector<std::string> Set(const std::vector<std::string>& pairs) {
    std::vector<std::string> args = {"-P", "office"};
    args.insert(args.end(), pairs.begin(), pairs.end());
    return args;
  }
  static std::string InfFolder() { return "/opt/kelvox/" + std::string(kModel) + "/bin/inf"; }
};

// --- Model and command line ---

TEST_F(PrintSetTest, NameWithoutModelIdIsInvalid) {
  // The id is matched whole and by case: "LT7100" and "lt710" are both unknown. The status is 0
  // and the message goes to standard output, as the tool's contract has it for a name without a
  // model.
  for (const std::string argv0 : {"kxprintset", "/usr/bin/kxprintset_LT7100", "kxprintset_lt710"}) {
    // No arguments, a listing and a change all give the same answer, since the model is looked up
    // before any argument is read.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-P", "office"}, {"-P", "office", "-copy", "3"}}) {
      const RunResult result = RunProgram(ToolPath("kxprintset", kModel), args, argv0);
      EXPECT_EQ(result.status, 0) << argv0;
      EXPECT_EQ(result.out, argv0 + " is invalid.\n\n");
      EXPECT_EQ(result.err, "");
    }
  }
}

// Place in the name does not decide: lt7100 stands before lr310 in the third case, yet lr310 is
// chosen. An id that begins another must not hide the longer one, as lt7100n against lt7100 shows.
TEST_F(PrintSetTest, ModelIdIsTheFirstKnownOneInTheName) {
  // With no files installed, the func file the tool looked for names the
  // model it chose.
  const struct {
    std::string argv0;
    const char* model;
  } cases[] = {
      {ToolPath("kxprintset", "lt7100n"), "lt7100n"},
      {ToolPath("kxprintset", "lt7100"), "lt7100"},
      {"/x/kxprintset_lt7100_lr310", "lr310"},
      {"lt7300wf-lr420ht", "lr420ht"},
      {"lr320lt5500us", "lr320"},
      {"kxprintset_lt5500us", "lt5500us"},
      {"kxprintset_lt7300wf", "lt7300wf"},
  };
  for (const auto& c : cases) {
    const RunResult result = RunProgram(ToolPath("kxprintset", kModel), {"-P", "office"}, c.argv0);
    const std::string model = c.model;
    const std::string func = "/opt/kelvox/" + model + "/bin/inf/kx" + model + "func";
    // For a name without a slash rfind gives npos, and npos + 1 wraps to 0, so substr returns the
    // whole name. For "/x/kxprintset_lt7100_lr310" it starts after the last slash.
    const std::string name = c.argv0.substr(c.argv0.rfind('/') + 1);
    // The first line names the func file, and so the model; the second starts with the base name
    // of argv[0], whatever model was chosen from it.
    EXPECT_EQ(result.err,
              "Error: " + func + " :cannot open file !!\n" + FileLine(func, ENOENT, name))
        << c.argv0;
    EXPECT_EQ(result.status, 1) << c.argv0;
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(PrintSetTest, NoArgumentsGiveTheBriefUsage) {
  const RunResult result = Run({});
  EXPECT_EQ(result.status, 0);
  // The usage shows argv[0] in full, where the diagnostics show only its base name.
  EXPECT_EQ(result.out, "Usage:\n" + ToolPath("kxprintset", kModel) +
                            " -P [printer name] <[option command] [setting]>...\n\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(PrintSetTest, BadArgumentShapesAreRefusedBeforeAnyFileIsRead) {
  // With one argument the message has no detail; with two or more it quotes the first two. "-P "
  // with a trailing blank is not "-P", and its detail has two blanks: the one in the argument and
  // the one that joins the two.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-P"}, "Error: invalid option !!\n" + Hint("-P needs a printer name after it")},
      {{"office"}, "Error: invalid option !!\n" + kFirst},
      {{"-p", "office"}, "Error: -p office :invalid option !!\n" + kFirst},
      {{"-copy", "3", "-P", "office"}, "Error: -copy 3 :invalid option !!\n" + kFirst},
      {{"-P ", "office"}, "Error: -P  office :invalid option !!\n" + kFirst},
  };
  // No func file: reading one would fail with code 1.
  for (const auto& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(PrintSetTest, UnpairedCommandsAreRefusedAfterReadingTheFiles) {
  // The added line lands in [CustomTape] because that is the last section of kFunc.
  Install(std::string(kFunc) + "KxL_kxS12mm__080A0327E242/My Label\n");
  const std::string quote =
      "\"My Label\" is one custom label's name: put it in quotes, as in -media \"My Label\"";
  // In these cases the number of strings is odd, so argc is even: "-media My Label" gives 3 + 3 =
  // 6. The quoting hint needs the split words, joined by one blank, to be a label's name. "Box"
  // and "Small" are not, since the label "Box  Small" has two blanks, so they get the general
  // hint.
  const struct {
    std::vector<std::string> pairs;
    std::string hint;
  } cases[] = {
      {{"-copy"}, "each option takes one setting: -copy has none after it"},
      {{"-copy", "3", "-half"}, "each option takes one setting: -half has none after it"},
      {{"-rcfile"}, "each option takes one setting: -rcfile has none after it"},
      // A custom label's name that the shell split at its blank.
      {{"-media", "My", "Label"}, quote},
      {{"-copy", "2", "-media", "My", "Label"}, quote},
      {{"-media", "Box", "Small"}, "each option takes one setting: Small has none after it"},
  };
  for (const auto& c : cases) {
    const RunResult result = Run(Set(c.pairs));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "Error: invalid option !!\n" + Hint(c.hint));
    EXPECT_EQ(result.out, "");
  }
  // The count is checked after both files are read but before the rc name file is written, so a
  // refusal leaves no trace.
  EXPECT_EQ(ReadFile(RcPath(kModel)), kRc);
  // Has to stand before the next run: its four strings give an argc of 7, which passes the count
  // check, so that run writes the rc name file before its pair fails.
  EXPECT_FALSE(Exists(kRcNameFile));
  // With an odd count the split name fails as a pair, and gets the same hint.
  EXPECT_EQ(Run(Set({"-media", "My", "Label", "-copy"})).err,
            "Error: -media My :invalid option !!\n" + Hint(quote));
  // Without an rc file the same command line stops at the rc file.
  std::remove(RcPath(kModel).c_str());
  // The count is wrong here too, but status 1 and not 2 shows that the rc file is loaded before
  // the arguments are counted.
  const RunResult result = Run(Set({"-copy"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: " + RcPath(kModel) + " :cannot open file !!\n" +
                            FileLine(RcPath(kModel), ENOENT));
}

// --help and --version stand alone; anything else is read as before.
TEST_F(PrintSetTest, HelpAndVersionAloneAnswerOnStandardOutput) {
  const std::string tool = ToolPath("kxprintset", kModel);
  // An empty argv0 leaves the tool's own path in place. The name without a model shows that the
  // model lookup comes even before --version. With a second argument --help is no request any more
  // and is judged like any other wrong first argument.
  const struct {
    std::vector<std::string> args;
    std::string argv0;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--version"}, "", 0, "kxprintset_lt7100 (kx-label-tools) " KX_VERSION "\n", ""},
      {{"--version"},
       "/usr/sbin/kxprintset_lt7100n",
       0,
       "kxprintset_lt7100n (kx-label-tools) " KX_VERSION "\n",
       ""},
      {{"--version"}, "/usr/sbin/kxprintset", 0, "/usr/sbin/kxprintset is invalid.\n\n", ""},
      {{"--help", "office"},
       "",
       2,
       "",
       "Error: --help office :invalid option !!\n" + Hint("--help stands alone")},
      {{"--verbose"}, "", 2, "", "Error: invalid option !!\n" + kFirst},
  };
  for (const auto& c : cases) {
    const RunResult result = RunProgram(tool, c.args, c.argv0);
    EXPECT_EQ(result.status, c.status) << c.args[0];
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
  }
  // --help has a text of its own, and reads no file.
  const RunResult help = RunProgram(tool, {"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match at the start only, so a result of 0 means that the text begins
  // with this line.
  EXPECT_EQ(
      help.out.rfind("Usage: kxprintset_lt7100 -P PRINTER OPTION SETTING [OPTION SETTING]...\n", 0),
      0u)
      << help.out;
  // "office" stands here because lt7100 is no roll label model; for one of those the examples use
  // "roll" as the printer.
  EXPECT_NE(help.out.find("\n  kxprintset_lt7100 -P office -copy 2 -half Dither\n"),
            std::string::npos)
      << help.out;
  EXPECT_EQ(help.err, "");
  // No func or rc file was installed in this test, so help that tried to load one would have
  // failed with status 1.
  EXPECT_FALSE(Exists(kRcNameFile));
}

// An undo journal left by a killed kxformatlpr run is told of, beside
// whatever the run does, which it does as before.
TEST_F(PrintSetTest, UnfinishedLabelChangeIsToldOf) {
  Install();
  const std::string journal = InfFolder() + "/kxformatlpr.undo";
  // The journal lies in the model's own folder, beside its func file. The tool reports it before
  // it loads the func file and then goes on.
  WriteFile(journal, "kxformatlpr undo journal 1\n", 0600);
  const std::string note = "kxprintset_lt7100: " + journal +
                           ": a kxformatlpr change was left unfinished; the next add or delete "
                           "of kxformatlpr on this model undoes it first\n";
  // The note goes to standard error alone; the save still happens and standard output stays empty.
  RunResult result = Run(Set({"-copy", "3"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, note);
  EXPECT_EQ(ReadFile(RcPath(kModel)), SavedRc("3"));
  result = Run({"-P", "office"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, note);
  // Sixteen is the length of "Usage on office:". The rest of the listing is compared in full in
  // the test for the printer alone.
  EXPECT_EQ(result.out.substr(0, 16), "Usage on office:");
  std::remove(journal.c_str());
  // With the journal gone the note is gone too: the tool keeps no memory of it.
  EXPECT_EQ(Run(Set({"-copy", "4"})).err, "");
}

// --- Full listing ---

TEST_F(PrintSetTest, PrinterAloneGivesTheFullListing) {
  // The listing shows the tool's whole choice, not what the func file allows: Collate has ON and
  // Media has kxS36mm, both of which kFunc would refuse. The custom labels at the end of Media do
  // come from kFunc. Names are padded to nine characters before the blank and colon, and longer
  // ones push the colon out.
  Install();
  const RunResult result = Run({"-P", "office"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "Usage on office:\n" + ToolPath("kxprintset", kModel) +
                            " -P office <[option command] [setting]>...\n"
                            "\n"
                            " -collate : Collate\n"
                            "   OFF       : OFF\n"
                            "   ON        : ON\n"
                            " -copy  : Copies\n"
                            "   numerical value\n"
                            " -chain : Chain\n"
                            "   OFF       : OFF\n"
                            "   ON        : ON\n"
                            " -brit  : Brightness\n"
                            "   numerical value\n"
                            " -cont  : Contrast\n"
                            "   numerical value\n"
                            " -half  : Halftone\n"
                            "   ErrorDiffusion : ErrorDiffusion\n"
                            "   Binary    : Binary\n"
                            "   Dither    : Dither\n"
                            " -hcut  : HalfCut\n"
                            "   OFF       : OFF\n"
                            "   ON        : ON\n"
                            " -nocut : NoCut\n"
                            "   OFF       : OFF\n"
                            "   ON        : ON\n"
                            " -trimtape : TrimTape\n"
                            "   OFF       : OFF\n"
                            "   ON        : ON\n"
                            " -cut   : AutoTypeCut\n"
                            "   OFF       : OFF\n"
                            "   ON        : ON\n"
                            " -cutlabel : CutLabel\n"
                            "   numerical value\n"
                            " -mirro : Mirror\n"
                            "   OFF       : OFF\n"
                            "   ON        : ON\n"
                            " -reso  : Resolution\n"
                            "   360       : 360\n"
                            "   720       : 720\n"
                            " -margin : Margin\n"
                            "   numerical value\n"
                            " -media : Media\n"
                            "   kxS3.5mm  : 3.5 mm\n"
                            "   kxS6mm    : 6 mm\n"
                            "   kxS9mm    : 9 mm\n"
                            "   kxS12mm   : 12 mm\n"
                            "   kxS18mm   : 18 mm\n"
                            "   kxS24mm   : 24 mm\n"
                            "   kxS36mm   : 36 mm\n"
                            "   kxHS6mm   : HS 6 mm\n"
                            "   kxHS9mm   : HS 9 mm\n"
                            "   kxHS12mm  : HS 12 mm\n"
                            "   kxHS18mm  : HS 18 mm\n"
                            "   kxHS24mm  : HS 24 mm\n"
                            "   kxFL21x45mm : FL 21x45 mm\n"
                            "   kxSAV1789 : AV1789\n"
                            "   kxSAV1957 : AV1957\n"
                            "   kxSAV2067 : AV2067\n"
                            "   Shelf     : Shelf\n"
                            "   Box  Small : Box  Small\n"
                            " -rcfile \n"
                            "   The rc file full path\n");
  // Listing changes nothing.
  EXPECT_EQ(ReadFile(RcPath(kModel)), kRc);
  // The listing returns before the step that writes the rc name file.
  EXPECT_FALSE(Exists(kRcNameFile));
}

// --- Option pairs ---

TEST_F(PrintSetTest, CopiesMustLieInTheFuncFilesRange) {
  // A func file without a Copies entry. The range is then 0 to 0, so 0 is the one number taken.
  // The rest of kRc still loads and is saved as it was, since rc values are not checked against
  // the func file.
  const std::string noRange = "[SelectionItem]\nCollate={OFF}\n";
  const std::string range = "-copy takes a whole number from 1 to 999";
  const std::string none = "-copy takes only 0: the func file gives it no range";
  // Text that is no number counts as 0. With the range 1 to 999 "two" therefore falls below it and
  // is refused, with an extra word in the hint; with the range 0 to 0 "zero" passes and is saved
  // as 0.
  const struct {
    std::string func;
    const char* copies;
    int status;
    std::string hint;
  } cases[] = {
      {kFunc, "5", 0, ""},        {kFunc, "999", 0, ""},
      {kFunc, "1000", 12, range}, {kFunc, "0", 12, range},
      {kFunc, "-1", 12, range},   {kFunc, "two", 12, "\"two\" is no number: " + range},
      {noRange, "5", 12, none},   {noRange, "0", 0, ""},
      {noRange, "zero", 0, ""},
  };
  for (const auto& c : cases) {
    // Without this a later case would find the rc name file and the log of the one before.
    ResetSandbox();
    Install(c.func);
    const RunResult result = Run(Set({"-copy", c.copies}));
    EXPECT_EQ(result.status, c.status) << c.copies;
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
      const std::string saved = ReadFile(RcPath(kModel));
      const std::string copies = std::strcmp(c.copies, "zero") == 0 ? "0" : c.copies;
      EXPECT_EQ(saved, SavedRc(copies)) << c.copies;
    } else {
      EXPECT_EQ(result.err, "Error: -copy " + std::string(c.copies) +
                                " :out of setting range !!\n" + Hint(c.hint));
      EXPECT_EQ(ReadFile(RcPath(kModel)), kRc);
    }
  }
}

TEST_F(PrintSetTest, FailingPairsAreReportedAndNothingIsSaved) {
  // Status 2 stands for an unknown option or setting, 11 for a known setting that the func file
  // bars, 12 for a number out of range. So kxS36mm, a tape the tool knows, gives 11, while
  // "Nothing" gives 2. "-chain OFF" is barred although the rc file holds that very value. In the
  // last case "-copy 3" was already taken in memory when "-brit 21" ended the run; "bad pair" is
  // not reached.
  const struct {
    std::vector<std::string> pairs;
    int status;
    std::string err;
  } cases[] = {
      {{"-collate", "ON"},
       11,
       "Error: -collate ON :prohibited item is selected !!\n" +
           Hint("the func file does not allow -collate \"ON\"; -collate takes OFF")},
      {{"-chain", "OFF"},
       11,
       "Error: -chain OFF :prohibited item is selected !!\n" +
           Hint("the func file allows no setting of -chain on this model")},
      {{"-media", "kxS36mm"},
       11,
       "Error: -media kxS36mm :prohibited item is selected !!\n" +
           Hint("the func file does not allow -media \"kxS36mm\"; " + kMediaChoices)},
      {{"-bogus", "x"},
       2,
       "Error: -bogus x :invalid option !!\n" +
           Hint("-bogus is no option; the options are -collate, -copy, -chain, -brit, -cont, "
                "-half, -hcut, -nocut, -trimtape, -cut, -cutlabel, -mirro, -reso, -margin, "
                "-media and -rcfile")},
      {{"-mirror", "ON"},
       2,
       "Error: -mirror ON :invalid option !!\n" +
           Hint("-mirror is no option; the closest is -mirro")},
      {{"-coppy", "2"},
       2,
       "Error: -coppy 2 :invalid option !!\n" + Hint("-coppy is no option; the closest is -copy")},
      {{"-copy", "2", "-P", "office"},
       2,
       "Error: -P office :invalid option !!\n" + Hint("-P comes first, and only once")},
      {{"-half", "dither"},
       2,
       "Error: -half dither :invalid option !!\n" +
           Hint("-half takes ErrorDiffusion, Binary or Dither (case counts)")},
      {{"-hcut", "YES"},
       2,
       "Error: -hcut YES :invalid option !!\n" + Hint("-hcut takes OFF or ON")},
      {{"-copy", "3", "-media", "Nothing"},
       2,
       "Error: -media Nothing :invalid option !!\n" +
           Hint("no custom label or tape named \"Nothing\"; " + kMediaChoices)},
      {{"-media", "shelf"},
       2,
       "Error: -media shelf :invalid option !!\n" +
           Hint("no custom label or tape named \"shelf\" (case counts); " + kMediaChoices)},
      // A spec id is matched whole; a name or a medium is no spec id.
      {{"--media-spec-id", "KxL_kxS12mm__050A0327E24"},
       2,
       "Error: --media-spec-id KxL_kxS12mm__050A0327E24 :invalid option !!\n" +
           Hint("the func file has no custom label whose spec id is \"KxL_kxS12mm__050A0327E24\"; "
                "--media-spec-id "
                "takes a spec id as kxlabels gives it")},
      {{"--media-spec-id", "Shelf"},
       2,
       "Error: --media-spec-id Shelf :invalid option !!\n" +
           Hint("the func file has no custom label whose spec id is \"Shelf\"; --media-spec-id "
                "takes a spec id as kxlabels gives it")},
      {{"--media-spec-id", "kxS9mm"},
       2,
       "Error: --media-spec-id kxS9mm :invalid option !!\n" +
           Hint("the func file has no custom label whose spec id is \"kxS9mm\"; --media-spec-id "
                "takes a spec id as kxlabels gives it")},
      {{"-copy", "3", "-brit", "21", "-copy", "bad pair"},
       12,
       "Error: -brit 21 :out of setting range !!\n" +
           Hint("-brit takes a whole number from -20 to 20")},
  };
  for (const auto& c : cases) {
    ResetSandbox();
    Install();
    const RunResult result = Run(Set(c.pairs));
    EXPECT_EQ(result.status, c.status) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    // The first failing pair ends the run: no partial save, the rc name
    // file is written all the same.
    EXPECT_EQ(ReadFile(RcPath(kModel)), kRc) << c.err;
    EXPECT_EQ(ReadFile(kRcNameFile), RcPath(kModel));
    // Exactly the two installed files: a copy begun for a save would show up here as a third
    // entry.
    EXPECT_EQ(ListFolder(InfFolder()),
              (std::vector<std::string>{"kx" + std::string(kModel) + "func",
                                        "kx" + std::string(kModel) + "rc"}));
  }
}

// Copies is given twice, and the later 7 replaces the 3. The -20 is the lower end of the
// Brightness range, which counts as inside.
TEST_F(PrintSetTest, PairsAreAppliedInOrderAndSaved) {
  Install();
  const RunResult result =
      Run(Set({"-copy", "3", "-half", "Binary", "-copy", "7", "-brit", "-20", "-hcut", "OFF"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  std::string expected = SavedRc("7");
  // The counts are the lengths of the old lines: 13 for "Brightness=-3", 15 for "Halftone=Dither",
  // 10 for "HalfCut=ON". If a line were not in the text, replace would throw on npos and the test
  // would fail instead of comparing a wrong text.
  expected.replace(expected.find("Brightness=-3"), 13, "Brightness=-20");
  expected.replace(expected.find("Halftone=Dither"), 15, "Halftone=Binary");
  expected.replace(expected.find("HalfCut=ON"), 10, "HalfCut=OFF");
  EXPECT_EQ(ReadFile(RcPath(kModel)), expected);
}

TEST_F(PrintSetTest, CustomLabelsAreMediaSettingsBySpecId) {
  // The rc file stores a custom label by spec id, so "Shelf" in a Media line is unknown and falls
  // back to kxHS18mm, as an unknown id does. In the last case the -media pair comes after the spec
  // id and clears the custom label chosen by it, so the tape is saved.
  const struct {
    const char* rcMedia;
    std::vector<std::string> pairs;
    std::string savedMedia;
  } cases[] = {
      {"kxS12mm", {"-media", "Shelf"}, kShelfSpecId},
      {"kxS12mm", {"-media", "Box  Small"}, kBoxSpecId},
      {kShelfSpecId, {"-copy", "2"}, kShelfSpecId},  // kept as read
      {kShelfSpecId, {"-media", "kxS9mm"}, "kxS9mm"},
      {kShelfSpecId, {"-media", "Box  Small"}, kBoxSpecId},
      {"KxL_kxS12mm__050A0327E24F", {"-copy", "2"}, "kxHS18mm"},  // unknown: fallback
      {"Shelf", {"-copy", "2"}, "kxHS18mm"},
      {"kxS36mm", {"-copy", "2"}, "kxS36mm"},  // read without the func file's check
      // By spec id, as a program that cannot pass the name's bytes does.
      {"kxS12mm", {"--media-spec-id", kBoxSpecId}, kBoxSpecId},
      {kBoxSpecId, {"--media-spec-id", kShelfSpecId}, kShelfSpecId},
      {"kxS12mm", {"--media-spec-id", kShelfSpecId, "-media", "kxS9mm"}, "kxS9mm"},
  };
  for (const auto& c : cases) {
    ResetSandbox();
    std::string rc = kRc;
    // Thirteen is the length of "Media=kxS12mm", the last line of kRc.
    rc.replace(rc.find("Media=kxS12mm"), 13, std::string("Media=") + c.rcMedia);
    Install(kFunc, rc);
    const RunResult result = Run(Set(c.pairs));
    ASSERT_EQ(result.status, 0) << c.rcMedia << ": " << result.err;
    EXPECT_EQ(ReadFile(RcPath(kModel)), SavedRc("2", c.savedMedia)) << c.rcMedia;
  }
}

// --- Rc file ---

TEST_F(PrintSetTest, RcFileIsReadLeniently) {
  // Blanks, comments, unknown keys and out-of-range numbers are read; the
  // save writes the header and the fifteen options only.
  Install(kFunc,
          "\n# leading comment\n"
          " [ office ] trailing\n"
          "  Copies =  70000 \n"
          "Brightness=500\n"
          "Contrast=12abc\n"
          "CutLabel=abc\n"
          "Margin=-3\n"
          "Margin=4\n"
          "Halftone=Binary\n"
          "Halftone=Bogus\n"
          "MediaSize=29X1\n"
          "NoCut\n"
          "# trailing comment\n");
  // The pair itself asks for what is already the default: a run needs at least one pair to get as
  // far as the save.
  const RunResult result = Run(Set({"-collate", "OFF"}));
  ASSERT_EQ(result.status, 0) << result.err;
  // Copies is kept in 16 bits: 70000 - 65536 = 4464. Brightness 500 stays, since loading does not
  // enforce the range. "12abc" is read up to the letters and "abc" as 0. Of the two Margin lines
  // the later counts, but the unknown "Bogus" leaves Halftone at Binary. Settings without a usable
  // line get their defaults, and a missing Media line gives kxS9mm, unlike an unknown medium,
  // which gives kxHS18mm.
  EXPECT_EQ(ReadFile(RcPath(kModel)),
            "[office]\n"
            "Collate=OFF\n"
            "Copies=4464\n"
            "Chain=OFF\n"
            "Brightness=500\n"
            "Contrast=12\n"
            "Halftone=Binary\n"
            "HalfCut=ON\n"
            "NoCut=ON\n"
            "TrimTape=OFF\n"
            "AutoTypeCut=OFF\n"
            "CutLabel=0\n"
            "Mirror=OFF\n"
            "Resolution=360\n"
            "Margin=4\n"
            "Media=kxS9mm\n");
}

TEST_F(PrintSetTest, MalformedRcHeadersChangeNothing) {
  // 31 characters is the longest section name taken, and 32 the first one refused.
  const std::string name31(31, 'p');
  const std::string name32(32, 'p');
  // The section name becomes part of a path in /var/tmp, so a name with a slash could lead to
  // another folder. A setting before the first header, a second header and an empty name are
  // refused as well.
  const struct {
    std::string rc;
    int status;
  } cases[] = {
      {"Collate=OFF\n[office]\n", 5},
      {"[office]\n[office]\n", 5},
      {"[" + name32 + "]\nCollate=OFF\n", 5},
      {"[of/fice]\nCollate=OFF\n", 5},
      {"[../../etc]\n", 5},
      {"[]\nCollate=OFF\n", 5},
      {"[" + name31 + "]\nCollate=OFF\n", 0},
  };
  for (const auto& c : cases) {
    ResetSandbox();
    Install(kFunc, c.rc);
    const RunResult result = Run(Set({"-copy", "3"}));
    EXPECT_EQ(result.status, c.status) << c.rc;
    if (c.status == 5) {
      EXPECT_EQ(result.err,
                "Error: invalid printer name at rc-file !!\nkxprintset_lt7100: " + RcPath(kModel) +
                    ": its section header is missing, repeated or malformed\n");
      EXPECT_EQ(ReadFile(RcPath(kModel)), c.rc);
      // Loading fails before the rc name file is written, so nothing may appear in its folder.
      EXPECT_TRUE(ListFolder("/var/tmp").empty());
    } else {
      // The name in the path is the section's, although the run was given "-P office".
      EXPECT_EQ(ReadFile("/var/tmp/lprng_" + name31 + "_rcname"), RcPath(kModel));
    }
    // The listing stops at the same error.
    EXPECT_EQ(Run({"-P", "office"}).status, c.status);
  }
}

TEST_F(PrintSetTest, SaveReplacesTheRcFileKeepingItsModeAndLeavesNoCopy) {
  Install();
  // Set by chmod after the files are written, so that the mode is exactly 0600 whatever the umask
  // is.
  chmod(RcPath(kModel).c_str(), 0600);
  const RunResult result = Run(Set({"-copy", "9"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(RcPath(kModel)), SavedRc("9"));
  // A save puts a new file in the place of the old one, so the old mode has to be carried over to
  // it.
  EXPECT_EQ(ModeOf(RcPath(kModel)), 0600u);
  EXPECT_EQ(ListFolder(InfFolder()), (std::vector<std::string>{"kx" + std::string(kModel) + "func",
                                                               "kx" + std::string(kModel) + "rc"}));
}

TEST_F(PrintSetTest, RcNameFileHoldsTheRcPathWithoutNewline) {
  // Without a section the model id names the file and the next header.
  Install(kFunc, "# no section yet\n");
  WriteFile("/var/tmp/lprng_lt7100_rcname", "stale content that is longer\n");
  // The tool fills the printer name with the model id before it loads the rc file. With no header
  // to replace it, the id stays and is used for the rc name file and the saved header.
  const RunResult result = Run(Set({"-copy", "4"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile("/var/tmp/lprng_lt7100_rcname"), RcPath(kModel));
  EXPECT_EQ(ModeOf("/var/tmp/lprng_lt7100_rcname"), 0644u);
  const std::string saved = ReadFile(RcPath(kModel));
  // Cuts the text at its first newline, which leaves the header line.
  EXPECT_EQ(saved.substr(0, saved.find('\n')), "[lt7100]");
  EXPECT_NE(saved.find("\nCopies=4\n"), std::string::npos);
}

// The rc name file of the rc file's section: written when it is missing,
// names this rc file or is another user's, or when the run speaks for the
// section's queue (the section is the model's id, or -P names it); else,
// where a file of root's there names another rc file (another model's, or
// a queue's -rcfile), left as it is, with status 1 and nothing saved: the
// section may have been changed by anyone who may write the rc file.
TEST_F(PrintSetTest, RcNameFileOfAnotherRcFileIsTakenOverOnlyForItsQueue) {
  const std::string lr310_rc = RcPath("lr310");
  // `left` is true where the run must refuse: the earlier file is root's, names another rc file,
  // and neither the section nor -P entitles this run to the queue. Changing one of these
  // conditions, as the other rows do, lets the run take the name over.
  const struct {
    const char* what;
    const char* section;
    const char* printer;  // -P
    std::string earlier;  // "" for no file
    uid_t owner;
    bool left;
  } cases[] = {
      {"no file", "office", "front", "", 0, false},
      {"this rc file", "office", "front", RcPath(kModel), 0, false},
      {"another model's rc file, in a file of nobody's", "office", "front", lr310_rc, 65534, false},
      {"another model's rc file", "office", "front", lr310_rc, 0, true},
      {"a queue's -rcfile", "office", "front", "/etc/kelvox/office.rc", 0, true},
      {"another model's rc file, -P office", "office", "office", lr310_rc, 0, false},
      {"another model's rc file, the model's own section", kModel, "front", lr310_rc, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSandbox();
    const std::string header = "[" + std::string(c.section) + "]";
    // Takes its text by value because replace edits it. The same function makes the installed file
    // and the expected one, so the two differ only by what the run changes.
    const auto with_header = [&](std::string rc) {
      return rc.replace(rc.find("[office]"), 8, header);
    };
    Install(kFunc, with_header(kRc));
    const std::string rc_name_file = "/var/tmp/lprng_" + std::string(c.section) + "_rcname";
    if (!c.earlier.empty()) {
      WriteFile(rc_name_file, c.earlier, 0644);
      // Giving a file to another user needs root, so the test has to run as root. The user 65534
      // is the one called nobody in the table.
      ASSERT_EQ(chown(rc_name_file.c_str(), c.owner, c.owner), 0);
    }
    // Built without Set, because the -P argument differs from case to case.
    const RunResult result = Run({"-P", c.printer, "-copy", "3"});
    if (c.left) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "Error: " + rc_name_file +
                                " :cannot open file !!\nkxprintset_lt7100: " + rc_name_file +
                                " names " + c.earlier +
                                ", another rc file of queue office; left as it is (a run with -P "
                                "office takes the queue over)\n");
      EXPECT_EQ(ReadFile(rc_name_file), c.earlier);
      // The refusal comes before the pair is applied, so Copies is still 2.
      EXPECT_EQ(ReadFile(RcPath(kModel)), with_header(kRc));
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(ReadFile(rc_name_file), RcPath(kModel));
      EXPECT_EQ(ReadFile(RcPath(kModel)), with_header(SavedRc("3")));
    }
  }
}

// A section name that no CUPS or LPRng queue could have is a malformed
// header: it would name an rc name file of no queue.
TEST_F(PrintSetTest, SectionThatIsNoQueueNameIsMalformed) {
  // The names hold an escape sequence and a bell character. Both are short enough and have no
  // slash, so it is the control characters that must get them refused.
  for (const std::string section : {"off\x1b[2Jice", "lt7100\x07"}) {
    SCOPED_TRACE(section);
    ResetSandbox();
    const std::string rc = "[" + section + "]\nCopies=2\n";
    Install(kFunc, rc);
    const RunResult result = Run(Set({"-copy", "3"}));
    EXPECT_EQ(result.status, 5);
    // Only the first line is compared here; the wording of the second is checked with the other
    // malformed headers.
    EXPECT_TRUE(result.err.starts_with("Error: invalid printer name at rc-file !!\n"));
    EXPECT_EQ(ReadFile(RcPath(kModel)), rc);
    EXPECT_TRUE(ListFolder("/var/tmp").empty());
  }
}

TEST_F(PrintSetTest, RcfileNamesAnotherRcFile) {
  Install();
  // The blank in the path shows that the path is taken and stored whole, without quoting.
  const std::string first = "/tmp/queues/first rc";
  const std::string second = "/tmp/queues/second";
  WriteFile(first, kRc);
  WriteFile(second, kRc);
  // One -rcfile pair.
  RunResult result = Run(Set({"-rcfile", first, "-copy", "3"}));
  // The -rcfile pair is used before the rc file is loaded and skipped when the pairs are applied,
  // so it is not refused as an unknown option.
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(first), SavedRc("3"));
  EXPECT_EQ(ReadFile(kRcNameFile), first);
  // Two pairs: the later one counts, wherever it stands.
  result = Run(Set({"-rcfile", first, "-copy", "5", "-rcfile", second}));
  ASSERT_EQ(result.status, 0) << result.err;
  // The path is chosen from all pairs before any setting is applied, so "-copy 5" goes to the
  // second file although it stands before it on the command line.
  EXPECT_EQ(ReadFile(second), SavedRc("5"));
  EXPECT_EQ(ReadFile(first), SavedRc("3"));
  // The first run left the name of another rc file here. This run may replace it because -P names
  // the same queue, office, as the section.
  EXPECT_EQ(ReadFile(kRcNameFile), second);
  EXPECT_EQ(ReadFile(RcPath(kModel)), kRc);
  // The listing reads the named file too.
  WriteFile(first, "[other]\nCollate=ON\n[again]\n");
  // The argc is 5 here, so this is not the short listing form. The file has two sections, and
  // loading it stops the run with status 5 before anything is written.
  result = Run(Set({"-rcfile", first}));
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Run(Set({"-rcfile", "/tmp/queues/missing"})).err,
            "Error: /tmp/queues/missing :cannot open file !!\n" +
                FileLine("/tmp/queues/missing", ENOENT));
}

TEST_F(PrintSetTest, RcfilePathsLongerThan1020CharactersAreRefused) {
  Install();
  // Build an existing rc path of exactly 1020 characters.
  std::string folder = "/tmp";
  // Adds folders of 201 characters, slash included, and keeps room for a file name. From "/tmp"
  // the length goes 4, 205, 406, 607, 808, 1009; the name then gets 1020 - 1009 - 1 = 10
  // characters. No single part comes near the usual limit of 255.
  while (folder.size() + 201 < 1020 - 10) {
    folder += "/" + std::string(200, 'd');
  }
  const std::string longest = folder + "/" + std::string(1020 - folder.size() - 1, 'r');
  ASSERT_EQ(longest.size(), 1020u);
  WriteFile(longest, kRc);
  RunResult result = Run(Set({"-rcfile", longest, "-copy", "6"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(longest), SavedRc("6"));

  // One character more is refused, never cut to another path.
  const std::string tooLong = longest + "x";
  // The longer path exists with a good rc file, so the refusal can only be due to its length.
  WriteFile(tooLong, kRc);
  // The run before wrote this file. It has to go, or the last check could not tell whether a
  // refused run wrote it.
  std::remove(kRcNameFile);
  // The second case has a path of valid length after the long one: the first long path ends the
  // run, and a later pair does not make up for it.
  for (const std::vector<std::string>& pairs :
       {std::vector<std::string>{"-rcfile", tooLong, "-copy", "7"},
        {"-rcfile", tooLong, "-rcfile", longest, "-copy", "7"},
        {"-rcfile", tooLong}}) {
    result = Run(Set(pairs));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "Error: invalid option !!\n" + Hint("an -rcfile path has at most 1020 characters"));
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(ReadFile(longest), SavedRc("6"));
  // Neither the long path nor its first 1020 characters, which name the other file, was written.
  EXPECT_EQ(ReadFile(tooLong), kRc);
  EXPECT_FALSE(Exists(kRcNameFile));
}

TEST_F(PrintSetTest, OverlongPairIsReportedWithItsDetailCut) {
  Install();
  // "-media " takes 7 of the detail's 1024 characters, which leaves 1017 of the 3000 for the
  // setting. The hint has its own, shorter cut of 64 characters with dots after it.
  const std::string setting(3000, 'z');
  const RunResult result = Run(Set({"-media", setting}));
  EXPECT_EQ(result.status, 2);
  // The hint shows the start of the setting only.
  EXPECT_EQ(result.err, "Error: -media " + setting.substr(0, 1024 - 7) + " :invalid option !!\n" +
                            Hint("no custom label or tape named \"" + std::string(64, 'z') +
                                 "...\"; " + kMediaChoices));
  EXPECT_EQ(ReadFile(RcPath(kModel)), kRc);
}

// --- Debug log ---

TEST_F(PrintSetTest, DebugLogGetsALineForEveryNumberSet) {
  Install();
  // Written by root with mode 0600, so the tool takes it as its own log and appends to it.
  WriteFile(kDebugLog, "earlier run\n", 0600);
  ASSERT_EQ(Run(Set({"-copy", "5"})).status, 0);
  ASSERT_EQ(Run(Set({"-brit", "30"})).status, 12);
  // The lines for Brightness, Contrast, CutLabel and Margin, by their place in the list of fifteen
  // counted from 0. They are the same in both runs; Copies is kept apart because the first run
  // changes it. The settings without a range in kFunc show 0 for both ends.
  const std::string read =
      "SetNumericalParam: check(0) index(3) val(-3) min(-20) max(20) nResult(0)\n"
      "SetNumericalParam: check(0) index(4) val(0) min(0) max(0) nResult(0)\n"
      "SetNumericalParam: check(0) index(10) val(0) min(0) max(0) nResult(0)\n"
      "SetNumericalParam: check(0) index(13) val(0) min(0) max(0) nResult(0)\n";
  // check(0) marks a value read from the rc file and check(1) one given as a pair. The second run
  // reads back the 5 that the first one saved. Its own number, 30, is logged although it is
  // refused: the result -3 becomes status 12.
  EXPECT_EQ(ReadFile(kDebugLog),
            "earlier run\n"
            "SetNumericalParam: check(0) index(1) val(2) min(1) max(999) nResult(0)\n" +
                read + "SetNumericalParam: check(1) index(1) val(5) min(1) max(999) nResult(0)\n" +
                "SetNumericalParam: check(0) index(1) val(5) min(1) max(999) nResult(0)\n" + read +
                "SetNumericalParam: check(1) index(3) val(30) min(-20) max(20) nResult(-3)\n");
  EXPECT_EQ(ModeOf(kDebugLog), 0600u);
}

// An rc file of many numeric lines costs the log at most 64 KiB a run and
// one line saying the rest was left out; a log that one more run could take
// past 1 MiB is started afresh, one with room is appended to.
TEST_F(PrintSetTest, DebugLogIsBoundedInEachRunAndAcrossRuns) {
  // 65536 bytes for one run and 1048576 for the whole file.
  constexpr size_t kRunBound = 64 << 10;
  constexpr size_t kFileBound = 1 << 20;
  const std::string left_out = "kxprintset: the rest of this run's log lines were left out\n";
  std::string rc = kRc;
  // Each of these lines costs the log about 70 bytes, so 20000 of them would make some 1.4
  // million, far beyond what one run may write.
  for (int i = 0; i < 20000; ++i) {
    rc += "Margin=" + std::to_string(i % 10) + "\n";
  }
  // Half the file bound plus one run's 64 KiB stays below 1 MiB, so that log is kept. One that is
  // 1000 bytes short of the bound has no room for a full run and is dropped, although it has not
  // passed the bound yet.
  const struct {
    const char* what;
    std::string earlier;  // the log before the run
    bool kept;            // the run appends to it
  } cases[] = {
      {"no log", "", false},
      {"a short log", "earlier run\n", true},
      {"a log with room for one run", std::string(kFileBound / 2, 'e') + "\n", true},
      {"a log that one run could take past its bound", std::string(kFileBound - 1000, 'f') + "\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSandbox();
    Install(kFunc, rc);
    if (!c.earlier.empty()) {
      WriteFile(kDebugLog, c.earlier, 0600);
    }
    // A listing is enough, since loading the rc file writes the log lines.
    const RunResult result = Run({"-P", "office"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string log = ReadFile(kDebugLog);
    const std::string before = c.kept ? c.earlier : "";
    ASSERT_TRUE(log.starts_with(before + "SetNumericalParam: check(0) index(1) val(2)"))
        << log.substr(0, 200);
    EXPECT_TRUE(log.ends_with(left_out));
    EXPECT_EQ(Occurrences(log, left_out), 1);
    EXPECT_LE(log.size() - before.size(), kRunBound + left_out.size());
    // A line that would pass the bound is left out whole, so the log may end a little short of it.
    // A line of about 70 bytes fits within the 100 allowed here.
    EXPECT_GT(log.size() - before.size(), kRunBound - 100) << "the run logs up to its bound";
    EXPECT_LT(log.size(), kFileBound);
  }
}

// What another user may plant at the debug log's or the rc name file's
// name, made by nobody: each run still succeeds, in bounded time, with a
// new file of root's at the name, and what was planted keeps its content.
TEST_F(PrintSetTest, NothingPlantedInTmpStopsOrRedirectsARun) {
  const struct {
    const char* what;
    std::string script;  // run by nobody, "$1" is the name to plant at
    bool is_file;        // the planted entry is a file whose content must stay
  } plants[] = {
      {"a file owned by nobody", "printf 'planted\\n' > \"$1\"", true},
      {"a hard link to a root-owned 0666 file", "ln \"${1%/*}/model\" \"$1\"", true},
      {"a symbolic link to a root-owned file", "ln -s \"${1%/*}/model\" \"$1\"", false},
      {"a symbolic link to a missing file", "ln -s \"${1%/*}/absent\" \"$1\"", false},
      {"a FIFO", "mkfifo \"$1\"", false},
      {"an empty folder", "mkdir \"$1\"", false},
      {"a folder with a file of nobody's", "mkdir \"$1\" && printf 'kept\\n' > \"$1/inside\"",
       false},
  };
  const struct {
    std::string path;
    mode_t mode;
    std::string content;  // what the run leaves there ("" for: holds a log line)
  } names[] = {
      {kDebugLog, 0600, ""},
      {kRcNameFile, 0644, RcPath(kModel)},
  };
  const std::string model_content = "Copies = {\"1~999\"}\n";
  for (const auto& name : names) {
    for (const auto& plant : plants) {
      const std::string context = std::string(plant.what) + " at " + name.path;
      ResetSandbox();
      Install();
      const std::string folder = name.path.substr(0, name.path.rfind('/'));
      const std::string model = folder + "/model";
      // Mode 0666 is needed for the hard link: where Linux protects hard links, a user may link to
      // another's file only if he can read and write it.
      WriteFile(model, model_content, 0666);
      // setpriv gives up root's ids and groups, so the entry belongs to nobody. The "sh" after the
      // script becomes $0 and the path becomes $1.
      const RunResult planted = RunProgram("/usr/bin/setpriv",
                                           {"--reuid=65534", "--regid=65534", "--clear-groups",
                                            "/bin/sh", "-c", plant.script, "sh", name.path},
                                           "", 30);
      ASSERT_EQ(planted.status, 0) << context << ": " << planted.err;
      // The planted file, held open, shows whether the run wrote into it.
      const int planted_fd = plant.is_file ? open(name.path.c_str(), O_RDONLY) : -1;
      ASSERT_EQ(planted_fd >= 0, plant.is_file) << context;
      const std::string planted_content = plant.is_file ? ReadFile(name.path) : "";

      const RunResult result =
          RunProgram(ToolPath("kxprintset", kModel), Set({"-copy", "5"}), "", 30);
      EXPECT_FALSE(result.timed_out) << context;
      EXPECT_EQ(result.status, 0) << context << ": " << result.out << result.err;
      EXPECT_EQ(result.out, "") << context;
      EXPECT_EQ(result.err, "") << context;
      EXPECT_EQ(ReadFile(RcPath(kModel)), SavedRc("5")) << context;

      struct stat made {};
      // lstat and not stat, so that a symbolic link left at the name is seen as a link and fails
      // the next check.
      ASSERT_EQ(lstat(name.path.c_str(), &made), 0) << context;
      EXPECT_TRUE(S_ISREG(made.st_mode)) << context;
      EXPECT_EQ(made.st_uid, 0u) << context;
      // A hard link to "model" left in place would count 2.
      EXPECT_EQ(made.st_nlink, 1u) << context;
      EXPECT_EQ(made.st_mode & 07777, name.mode) << context;
      const std::string content = ReadFile(name.path);
      if (name.content.empty()) {
        // The pair is handled after the rc file is loaded, so its line must be the last: the place
        // where it is found is that of the last "Set" in the log.
        EXPECT_EQ(content.find("SetNumericalParam: check(1) index(1) val(5)"), content.rfind("Set"))
            << context << ": " << content;
      } else {
        EXPECT_EQ(content, name.content) << context;
      }

      EXPECT_EQ(ReadFile(model), model_content) << context;
      EXPECT_EQ(ModeOf(model), 0666u) << context;
      EXPECT_FALSE(Exists(folder + "/absent")) << context;
      if (planted_fd >= 0) {
        // 64 bytes longer than the planted text, so that anything the run had appended would be
        // read too and make the comparison fail.
        std::string after(planted_content.size() + 64, '\0');
        const ssize_t got = pread(planted_fd, after.data(), after.size(), 0);
        close(planted_fd);
        EXPECT_EQ(after.substr(0, got < 0 ? 0 : static_cast<size_t>(got)), planted_content)
            << context;
      }
      // A folder with entries is moved aside whole; nothing else is left.
      const std::string base = name.path.substr(folder.size() + 1);
      std::vector<std::string> left = ListFolder(folder);
      // Drops the folder that was moved aside, but only for the plant that may cause one. For the
      // other plants such an entry stays in the list and fails the comparison below, as a leftover
      // temporary file would.
      std::erase_if(left, [&](const std::string& entry) {
        if (!entry.starts_with(base + ".aside-")) {
          return false;
        }
        EXPECT_EQ(ReadFile(folder + "/" + entry + "/inside"), "kept\n") << context;
        return std::string(plant.what).starts_with("a folder with");
      });
      // The log and the rc name file lie in different folders, so each list has just the one name
      // under test and "model".
      EXPECT_EQ(left, (std::vector<std::string>{base, "model"})) << context;
    }
  }
}

TEST_F(PrintSetTest, DebugLogThatCannotBeMadeEndsTheRun) {
  Install();
  FolderMount read_only;
  // Root is not held back by mode bits, so a read-only mount is used to make the file impossible
  // to create.
  ASSERT_TRUE(read_only.MakeReadOnly("/tmp")) << std::strerror(errno);
  const RunResult result = Run(Set({"-copy", "5"}));
  EXPECT_EQ(result.status, 1);
  // This message goes to standard output, unlike the other errors, and the system's reason follows
  // on standard error.
  EXPECT_EQ(result.out, "\n!!! log file open error.!!! [" + std::string(kDebugLog) + "]\n");
  EXPECT_EQ(result.err, FileLine(kDebugLog, EROFS));
  EXPECT_EQ(ReadFile(RcPath(kModel)), kRc);
}

TEST_F(PrintSetTest, RcNameFileThatCannotBeMadeIsReported) {
  Install();
  // Has to be written before the folder becomes read-only.
  WriteFile(kRcNameFile, "/earlier/rc");
  FolderMount read_only;
  ASSERT_TRUE(read_only.MakeReadOnly("/var/tmp")) << std::strerror(errno);
  const RunResult result = Run(Set({"-copy", "5"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: " + std::string(kRcNameFile) + " :cannot open file !!\n" +
                            FileLine(kRcNameFile, EROFS));
  // The rc name file is written before the pairs are applied and the rc file is saved, so its
  // failure leaves the settings as they were.
  EXPECT_EQ(ReadFile(RcPath(kModel)), kRc);
  EXPECT_EQ(ReadFile(kRcNameFile), "/earlier/rc");
}

// --- Failed saves ---

TEST_F(PrintSetTest, SaveThatCannotMakeItsCopyKeepsTheOldFile) {
  Install();
  // The save writes its copy beside the rc file under this name. The "$$$" is literal text.
  const std::string copy = RcPath(kModel) + ".$$$";
  // The entry inside keeps the folder from being removed as an empty one, and shows afterwards
  // that it was left alone.
  WriteFile(copy + "/inside", "x");  // a folder where the copy should go
  const RunResult result = Run(Set({"-copy", "5"}));
  EXPECT_EQ(result.status, 1);
  // The message names the rc file, not the copy that could not be made.
  EXPECT_EQ(result.err, "Error: " + RcPath(kModel) + " :cannot open file !!\n" +
                            FileLine(RcPath(kModel), EISDIR));
  EXPECT_EQ(ReadFile(RcPath(kModel)), kRc);
  EXPECT_EQ(ReadFile(copy + "/inside"), "x");
}

TEST_F(PrintSetTest, SaveOnAFullDiskKeepsTheOldFileByteForByte) {
  Install();
  FolderMount full;
  mkdir("/tmp/full", 0755);
  ASSERT_TRUE(full.MountTmpfs("/tmp/full", 16 * 1024)) << std::strerror(errno);
  const std::string rc = "/tmp/full/rc";
  WriteFile(rc, kRc, 0640);
  // Comes after the rc file is written, or there would be no room for that file itself. The rc
  // name file and the log go to other folders, so the save is the first step to meet the full
  // disk.
  ASSERT_TRUE(full.FillUp());
  const RunResult result = Run(Set({"-rcfile", rc, "-copy", "5"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: " + rc + " :cannot open file !!\n" + FileLine(rc, ENOSPC));
  EXPECT_EQ(ReadFile(rc), kRc);
  EXPECT_EQ(ModeOf(rc), 0640u);
  // The unfinished copy must be removed after the failure; "filler" is what took up the space.
  EXPECT_EQ(ListFolder("/tmp/full"), (std::vector<std::string>{"filler", "rc"}));
}

TEST_F(PrintSetTest, ReadersSeeTheOldOrTheNewFileWhole) {
  Install();
  const std::string path = RcPath(kModel);
  const std::string three = SavedRc("3");
  const std::string four = SavedRc("4");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  // Reads without any lock while the tool saves. The flag and the counters are atomic because both
  // threads use them.
  std::thread reader([&] {
    while (!done) {
      const std::string seen = ReadFile(path);
      // kRc can be seen until the first save, then one of the two saved texts. An empty, missing
      // or half-written file matches none of the three and counts as torn.
      if (seen != kRc && seen != three && seen != four) {
        ++torn;
      }
      ++reads;
    }
  });
  for (int i = 0; i < 20; ++i) {
    // The value alternates so that each run really changes the file. EXPECT and not ASSERT:
    // leaving the function here would destroy a thread that is still running, which ends the whole
    // test program.
    EXPECT_EQ(Run(Set({"-copy", i % 2 == 0 ? "3" : "4"})).status, 0);
  }
  // Must be set before join, or the reader's loop would not end and join would wait forever.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

}  // namespace
}  // namespace kxtest
