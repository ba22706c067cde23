// Black-box tests of kxformatlpr: the real program under its per-model
// names, in the private sandbox, with a stand-in kxformatcups that logs its
// arguments and ends as each test wants.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formatlpr/test_spec_id.h"
#include "tests/sandbox.h"
#include "tests/stand_in_cups_tool.h"

namespace kxtest {
namespace {

// Runs the installed kxformatlpr as a user would and compares its exit status, both outputs, its
// calls of kxformatcups and the model's files with what each case expects. A typical test writes
// the files, keeps a copy, installs a script as kxformatcups, runs one command and reads
// everything again. The copy must be taken after the files are written and before the run, or the
// comparison proves nothing. The script adds every call to one log, so a test that wants a single
// run's calls removes the log first. The fixture with the PPD as fifth file uses the real
// kxformatcups instead.
const std::string kArgsLog = "/var/tmp/cups-args";
// After the tape tag a spec id holds the name's length, the width and the height in hexadecimal,
// then five digits from the clock. Here 05 is the length of "Shelf", 0A is 10 mm and 032 is 50 mm.
const std::string kShelf = "KxL_kxS12mm__050A0327E240";
const std::string kShelf2 = "KxL_kxS12mm__060A0327E241";

// The folder that holds the model's files and also the undo journal, so listing it after a run
// shows a journal or a copy left behind.
std::string InfFolder(const std::string& model) {
  return "/opt/kelvox/" + model + "/bin/inf";
}

class KxFormatLprTest : public SandboxTest {
 protected:
  // Puts a stand-in kxformatcups in place for `model`, logging to kArgsLog,
  // and the PPDs of the queues it serves, "office" and "q", which a run
  // looks for before it begins.
  static void InstallStandIn(const std::string& model, const std::string& then = "exit 0") {
    WriteFile(ToolPath("kxformatcups", model), StandInCupsToolScript(kArgsLog, then), 0755);
    for (const char* queue : {"office", "q"}) {
      if (!Exists(PpdPath(queue))) {
        WriteFile(PpdPath(queue), kStandInPpd);
      }
    }
  }
  static std::vector<std::string> ArgsLog() { return StandInCupsToolLog(kArgsLog); }

  // The model is chosen by the name the program is started under, not by an argument, so each
  // model is run through its own path.
  static RunResult Lpr(const std::string& model, const std::vector<std::string>& args) {
    return RunProgram(ToolPath("kxformatlpr", model), args);
  }

  // The parameters are all strings, so a swapped pair still compiles. Their order is the one in
  // which ModelFiles and ModelModes give their results.
  static void WriteModelFiles(const std::string& model, const std::string& func,
                              const std::string& paperinf, const std::string& rc,
                              const std::string& imaging) {
    WriteFile(FuncPath(model), func);
    WriteFile(PaperinfPath(model), paperinf);
    WriteFile(RcPath(model), rc);
    WriteFile(ImagingAreaPath(model), imaging);
  }
  // The order is fixed: func, paperinf, rc, ImagingArea. DeleteNameInFuncButNotPaperinf relies on
  // func being element 0.
  static std::vector<std::string> ModelFiles(const std::string& model) {
    return {ReadFile(FuncPath(model)), ReadFile(PaperinfPath(model)), ReadFile(RcPath(model)),
            ReadFile(ImagingAreaPath(model))};
  }
  // Compared with 0644 after a run, because a rewritten file must keep its mode as well as its
  // bytes; a file replaced by a new one could easily lose it.
  static std::vector<mode_t> ModelModes(const std::string& model) {
    return {ModeOf(FuncPath(model)), ModeOf(PaperinfPath(model)), ModeOf(RcPath(model)),
            ModeOf(ImagingAreaPath(model))};
  }

  // An lt7100 whose files hold Shelf and Shelf2, Shelf chosen as media.
  static void WriteShelfFiles() {
    // Both labels stand in func, paperinf and ImagingArea, but only Shelf is in the rc file. A
    // delete of Shelf therefore has work in all four files, while the lines of Shelf2 and of the
    // built-in kxS12mm show whether it took too much.
    WriteModelFiles("lt7100",
                    "[SelectionItem]\nMedia = {kxS12mm}\n[CustomTape]\n" + kShelf + "/Shelf\n" +
                        kShelf2 + "/Shelf2\n",
                    "kxS12mm/12 mm:\t150\t0\n" + kShelf + "/Shelf:\t150\t707\n" + kShelf2 +
                        "/Shelf2:\t150\t848\n",
                    "[lt7100]\nCopies=1\nMedia=" + kShelf + "\nMargin=0\n",
                    "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00\n" + kShelf +
                        "\t:\t0.00\t0.00\t30.00\t141.52\n" + kShelf2 +
                        "\t:\t0.00\t0.00\t30.00\t169.82\n");
  }
};

// What the program says on standard error, under its name.
std::string Said(const std::string& text) {
  // The model in the name is fixed, so this can only be compared with what runs of lt7100 say.
  return "kxformatlpr_lt7100: " + text + "\n";
}
// The note of the width 12 that most adds below ask for.
const std::string kFitNote = Said("-w 12: 10 mm, the printable width of the 12 mm tape");

// Compared as a whole with the folder's listing, so the order counts, and one extra name, such as
// the undo journal, makes the test fail.
const std::vector<std::string> kFileNames = {"ImagingArea", "kxlt7100func", "kxlt7100rc",
                                             "paperinflt7100"};

// An add starts kxformatcups twice: first with -d, even when no format has that name, then with
// -n. The second call gets the width already fitted to the tape, 10 for the 12 asked, and the spec
// id through -specid, so that the PPD and the model's files name the label alike. A delete makes
// the first call only, and "-Pqueue" is passed on as plain "-P".
TEST_F(KxFormatLprTest, CupsToolArguments) {
  WriteModelFiles("lt7100", "[CustomTape]\n", "", "", "");
  InstallStandIn("lt7100");
  const std::string tool = ToolPath("kxformatcups", "lt7100");

  const RunResult add =
      Lpr("lt7100", {"-P", "office", "-n", "Shelf Label", "-w", "12", "-h", "50"});
  EXPECT_EQ(add.status, 0);
  EXPECT_EQ(add.out, "");
  const std::string id = CustomLabelSpecId("lt7100", "Shelf Label");
  // 0B is 11, the length of "Shelf Label" with its blank; 0A is the fitted width of 10 mm and 032
  // the height of 50 mm. The digits after these depend on the clock, so only the fields before
  // them can be compared.
  EXPECT_TRUE(IsSpecIdWithFields(id, "KxL_kxS12mm__0B0A032")) << id;
  EXPECT_EQ(ArgsLog(),
            (std::vector<std::string>{
                tool,      "-P", "office", "-d", "Shelf Label", "-show", "1",  "--",        //
                tool,      "-P", "office", "-n", "Shelf Label", "-w",    "10", "-h", "50",  //
                "-specid", id,   "-show",  "1",  "--"}));

  // The log grows from run to run; without this the add's two calls would stand before the
  // delete's.
  std::filesystem::remove(kArgsLog);
  const RunResult del = Lpr("lt7100", {"-Pqueue", "office", "-d", "Shelf Label"});
  EXPECT_EQ(del.status, 0);
  EXPECT_EQ(del.out, "");
  EXPECT_EQ(ArgsLog(), (std::vector<std::string>{tool, "-P", "office", "-d", "Shelf Label", "-show",
                                                 "1", "--"}));
}

// Each installed name starts its own model's kxformatcups.
TEST_F(KxFormatLprTest, ModelFromProgramName) {
  for (const std::string& model : AllModels()) {
    SCOPED_TRACE(model);
    // Each turn compares the whole log with one call, so the call of the model before has to go.
    std::filesystem::remove(kArgsLog);
    InstallStandIn(model);
    const RunResult result = Lpr(model, {"-P", "q", "-d", "Gone"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Not found 'Gone'\n");
    EXPECT_EQ(ArgsLog(), (std::vector<std::string>{ToolPath("kxformatcups", model), "-P", "q", "-d",
                                                   "Gone", "-show", "1", "--"}));
  }
  // The third argument replaces argv[0]. The file started is still lt7100's, yet the run is
  // refused with status 0, which shows that the model is read from argv[0] and not from the file's
  // path.
  const RunResult invalid =
      RunProgram(ToolPath("kxformatlpr", "lt7100"), {"-P", "q", "-d", "A"}, "/usr/bin/kxformat");
  EXPECT_EQ(invalid.status, 0);
  EXPECT_EQ(invalid.out, "/usr/bin/kxformat is invalid.\n\n");
}

// kxformatcups is started before the model's files are rewritten, so when it fails or cannot start
// at all, the run must end with 255 and leave the four files, their modes and the folder's names
// as they were.
TEST_F(KxFormatLprTest, FailingCupsToolTouchesNothing) {
  const std::string tool = ToolPath("kxformatcups", "lt7100");
  // The first two kinds start and then fail, by exit status or by signal; the last two cannot be
  // started. Standard error must tell the four apart, naming the tool's path each time.
  const struct {
    const char* why;
    const char* then;
    mode_t mode;
    bool present;
    std::string said;
  } kinds[] = {
      {"exit 1", "exit 1", 0755, true, Said(tool + ": ended with status 1")},
      {"killed", "kill -KILL $$", 0755, true, Said(tool + ": killed by signal 9 (Killed)")},
      {"not executable", "exit 0", 0644, true, Said(tool + ": Permission denied")},
      {"missing", "", 0, false, Said(tool + ": No such file or directory")},
  };
  // The third word is the operation, -d or -n. The checks below use it to tell which command ran.
  const std::vector<std::vector<std::string>> commands = {
      {"-P", "office", "-d", "Shelf"},
      {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"},
  };
  for (const auto& kind : kinds) {
    for (const auto& command : commands) {
      SCOPED_TRACE(testing::Message() << kind.why << " " << command[2]);
      WriteShelfFiles();
      const std::vector<std::string> before = ModelFiles("lt7100");
      InstallStandIn("lt7100", kind.then);
      if (kind.present) {
        // Without any execute bit the start fails with "Permission denied", even for root.
        chmod(ToolPath("kxformatcups", "lt7100").c_str(), kind.mode);
      } else {
        std::filesystem::remove(ToolPath("kxformatcups", "lt7100"));
      }

      const RunResult result = Lpr("lt7100", command);

      EXPECT_EQ(result.status, 255);
      EXPECT_EQ(result.out, "");  // a failed kxformatcups has no message of its own
      // An add tells of the fitted width before it starts kxformatcups, so the note comes first
      // even though the add then fails. A delete gives no width and has no such note.
      EXPECT_EQ(result.err, (command[2] == "-n" ? kFitNote : "") + kind.said);
      EXPECT_EQ(ModelFiles("lt7100"), before);
      EXPECT_EQ(ModelModes("lt7100"), (std::vector<mode_t>{0644, 0644, 0644, 0644}));
      // The same names as before: neither the undo journal nor a copy of a file may outlive a
      // failed run.
      EXPECT_EQ(ListFolder(InfFolder("lt7100")), kFileNames);
    }
  }
}

// The unit tests of the add and the delete own the bytes of the files; these
// check what a run says and its end, through the real command line.
TEST_F(KxFormatLprTest, DeleteFormatInAllFiles) {
  WriteShelfFiles();
  InstallStandIn("lt7100");

  const RunResult result = Lpr("lt7100", {"-P", "office", "-d", "Shelf"});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  for (const std::string& file : ModelFiles("lt7100")) {
    // The rc file is among these, so its Media line must have let go of the id too. The id of
    // Shelf2 differs from the seventh digit pair on and cannot match by accident: its length field
    // is 06, not 05.
    EXPECT_EQ(file.find(kShelf), std::string::npos) << file;
  }
  EXPECT_EQ(CustomLabelSpecId("lt7100", "Shelf2"), kShelf2);
  EXPECT_EQ(ListFolder(InfFolder("lt7100")), kFileNames);
}

// Names are compared with regard to case, so "shelf" does not find "Shelf". A name that is not
// there is no failure: the status is 0, the answer goes to standard output and no file changes.
TEST_F(KxFormatLprTest, DeleteMissingName) {
  WriteShelfFiles();
  const std::vector<std::string> before = ModelFiles("lt7100");
  InstallStandIn("lt7100");

  const RunResult result = Lpr("lt7100", {"-P", "office", "-d", "shelf"});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Not found 'shelf'\n");
  EXPECT_EQ(ModelFiles("lt7100"), before);
  EXPECT_EQ(ModelModes("lt7100"), (std::vector<mode_t>{0644, 0644, 0644, 0644}));
}

// A format that the func file holds and the paperinf file does not (no
// line of it, or no paperinf file at all) goes all the same, by the func
// file's spec id, from every file: the rc file selects it no longer. A
// paperinf file that cannot be read fails the delete, which changes
// nothing.
TEST_F(KxFormatLprTest, DeleteOfHalfAFormatFinishes) {
  const std::string paperinf = "kxS12mm/12 mm:\t150\t0\n";
  const std::string func_after =
      "[SelectionItem]\nMedia = {kxS12mm}\n[CustomTape]\n" + kShelf2 + "/Shelf2\n";
  const std::string rc_after = "[lt7100]\nCopies=1\nMedia=kxS12mm\nMargin=0\n";
  const std::string imaging_after =
      "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00\n" + kShelf2 + "\t:\t0.00\t0.00\t30.00\t169.82\n";
  const struct {
    const char* why;
    std::function<void()> paperinf_state;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"no line of it", [&] { WriteFile(PaperinfPath("lt7100"), paperinf); }, 0, "",
       Said(PaperinfPath("lt7100") +
            " holds no line of \"Shelf\"; it goes by the func file's "
            "spec id " +
            kShelf)},
      {"no paperinf file", [&] { std::filesystem::remove(PaperinfPath("lt7100")); }, 0, "",
       Said(PaperinfPath("lt7100") +
            " holds no line of \"Shelf\"; it goes by the func file's "
            "spec id " +
            kShelf)},
      {"an unreadable paperinf file",
       [&] {
         std::filesystem::remove(PaperinfPath("lt7100"));
         std::filesystem::create_directory(PaperinfPath("lt7100"));
       },
       // The journal, which keeps every file before the change, reads it first.
       255, "Is a directory\n", Said(InfFolder("lt7100") + "/kxformatlpr.undo: Is a directory")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(PaperinfPath("lt7100"));
    WriteShelfFiles();
    c.paperinf_state();
    const std::vector<std::string> before = ModelFiles("lt7100");
    InstallStandIn("lt7100");

    const RunResult result = Lpr("lt7100", {"-P", "office", "-d", "Shelf"});

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    const std::vector<std::string> after = ModelFiles("lt7100");
    if (c.status == 0) {
      EXPECT_EQ(after, (std::vector<std::string>{func_after, before[1], rc_after, imaging_after}));
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

// The func file names [CustomTape] in a comment before the real line, and the paperinf file ends
// without a newline. The add has to cope with both, next to a custom label that is already there.
TEST_F(KxFormatLprTest, AddOnTapeModel) {
  WriteModelFiles("lt7100",
                  "# Custom labels follow [CustomTape].\n[CustomTape]\n" + kShelf2 + "/Shelf2\n",
                  "kxS12mm/12 mm:\t150\t0", "[lt7100]\nMedia=kxS12mm\n",
                  "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00\n");
  InstallStandIn("lt7100");

  const RunResult result = Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"});

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // The width is fitted to the 12 mm tape: 10 mm, 150 dots.
  const std::string id = CustomLabelSpecId("lt7100", "Shelf");
  EXPECT_TRUE(IsSpecIdWithFields(id, "KxL_kxS12mm__050A032")) << id;
  // The new line is the last of the file: 150 dots across for the fitted 10 mm and 707 along for
  // 50 mm.
  EXPECT_TRUE(ReadFile(PaperinfPath("lt7100")).ends_with(id + "/Shelf:\t150\t707\n"));
  // The rc file selects a built-in tape, not a format that the add replaces, so it stays as it is.
  EXPECT_EQ(ReadFile(RcPath("lt7100")), "[lt7100]\nMedia=kxS12mm\n");
}

// On a roll-label model the width is not fitted to a tape: 62 mm stays 62, both in the spec id
// (3E) and in what kxformatcups is given. 04 is the length of "Roll" and 064 the height of 100 mm.
TEST_F(KxFormatLprTest, AddOnRollLabelModel) {
  WriteModelFiles("lr310", "[CustomTape]\n", "", "[lr310]\n", "");
  InstallStandIn("lr310");

  const RunResult result = Lpr("lr310", {"-P", "office", "-n", "Roll", "-w", "62", "-h", "100"});

  EXPECT_EQ(result.status, 0);
  const std::string id = CustomLabelSpecId("lr310", "Roll");
  EXPECT_TRUE(IsSpecIdWithFields(id, "KxL_kxRoll___043E064")) << id;
  const std::vector<std::string> log = ArgsLog();
  // 8 entries for the delete's call and 14 for the add's. The check must stop the test, as the
  // next one reads from the list at fixed places.
  ASSERT_EQ(log.size(), 22u);
  // The add's call begins at entry 8 with the tool, -P, office and -n, so the name stands at entry
  // 12 and the sizes follow it.
  EXPECT_EQ(std::vector<std::string>(log.begin() + 12, log.begin() + 17),
            (std::vector<std::string>{"Roll", "-w", "62", "-h", "100"}));
}

// A second add under the same name removes the older format first, so the files end with one
// Shelf, not two, even though tape, width and height all changed.
TEST_F(KxFormatLprTest, AddReplacesFormatOfSameName) {
  WriteShelfFiles();
  InstallStandIn("lt7100");

  const RunResult result = Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "24", "-h", "80"});

  EXPECT_EQ(result.status, 0);
  const std::string id = CustomLabelSpecId("lt7100", "Shelf");
  // 16 is 22 mm, the printable width of the 24 mm tape, and 050 is 80 mm.
  EXPECT_TRUE(IsSpecIdWithFields(id, "KxL_kxS24mm__0516050")) << id;
  // The new line goes directly under [CustomTape] in func, ahead of Shelf2, but to the end of
  // paperinf and ImagingArea. The rc file's Media follows to the new id. The width of 320 dots in
  // paperinf is 64.00 in ImagingArea, a fifth of it, as 150 dots are 30.00.
  EXPECT_EQ(ModelFiles("lt7100"),
            (std::vector<std::string>{
                "[SelectionItem]\nMedia = {kxS12mm}\n[CustomTape]\n" + id + "/Shelf\n" + kShelf2 +
                    "/Shelf2\n",
                "kxS12mm/12 mm:\t150\t0\n" + kShelf2 + "/Shelf2:\t150\t848\n" + id +
                    "/Shelf:\t320\t1132\n",
                "[lt7100]\nCopies=1\nMedia=" + id + "\nMargin=0\n",
                "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00\n" + kShelf2 +
                    "\t:\t0.00\t0.00\t30.00\t169.82\n" + id + "\t:\t0.00\t0.00\t64.00\t226.43\n",
            }));
  EXPECT_EQ(result.err, Said("-w 24: 22 mm, the printable width of the 24 mm tape") +
                            Said(RcPath("lt7100") + ": Media keeps \"Shelf\" selected, under its " +
                                 "new spec id " + id));
}

// An add that replaces the format the rc file selects keeps it selected
// under the new spec id, as kxprintset reads the Media line; any other rc
// line holding the old spec id falls back to the default media, as for a
// delete, and nothing is said of it.
TEST_F(KxFormatLprTest, AddKeepsTheReplacedFormatSelected) {
  const std::string kNew = "@";  // stands for the new spec id
  // Blanks around "=" and at the line's end do not hide a selection, and the line is written back
  // without them. A carriage return at the end does: that line counts as any other line with the
  // old id and becomes the default media. So do the commented line and MediaSize, which are
  // replaced whole, "#" and key included.
  const struct {
    std::string rc;
    std::string after;
    bool said;
  } cases[] = {
      {"Media=" + kShelf + "\n", "Media=@\n", true},
      {"Media = " + kShelf + "\t\n", "Media=@\n", true},
      {"Copies=1\nMedia=" + kShelf, "Copies=1\nMedia=@\n", true},
      {"Media=" + kShelf2 + "\n", "Media=" + kShelf2 + "\n", false},
      {"#Media=" + kShelf + "\nMedia=" + kShelf2 + "\n", "Media=kxS12mm\nMedia=" + kShelf2 + "\n",
       false},
      {"Media=" + kShelf + "\r\n", "Media=kxS12mm\n", false},
      {"MediaSize=" + kShelf + "\n", "Media=kxS12mm\n", false},
      {"", "", false},
  };
  InstallStandIn("lt7100");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rc);
    WriteShelfFiles();
    // Written after WriteShelfFiles, which puts its own rc file there, so that the case's text is
    // the one the run finds.
    WriteFile(RcPath("lt7100"), "[lt7100]\n" + c.rc);
    const RunResult result = Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "60"});
    EXPECT_EQ(result.status, 0);
    const std::string id = CustomLabelSpecId("lt7100", "Shelf");
    std::string after = "[lt7100]\n" + c.after;
    // The new id holds digits of the clock and is known only after the run, so it is put in for
    // "@" here. No case has more than one "@".
    if (const size_t at = after.find(kNew); at != std::string::npos) {
      after.replace(at, kNew.size(), id);
    }
    EXPECT_EQ(ReadFile(RcPath("lt7100")), after);
    const std::string note = Said(RcPath("lt7100") + ": Media keeps \"Shelf\" selected, under " +
                                  "its new spec id " + id);
    EXPECT_EQ(result.err, kFitNote + (c.said ? note : ""));
  }
}

// An add that fails after the remove moved the selection puts the rc file
// back with the rest: the older format stays, and stays selected.
TEST_F(KxFormatLprTest, FailedAddLeavesTheOlderFormatSelected) {
  WriteShelfFiles();
  const std::vector<std::string> before = ModelFiles("lt7100");
  // Only the add's own call carries -specid. The delete's call before it ends well, so the older
  // format is already gone and the rc file already moved when the second call fails.
  InstallStandIn("lt7100", "case \"$*\" in *-specid*) exit 1;; esac");

  const RunResult result = Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "60"});

  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(ModelFiles("lt7100"), before);
  // The note was printed before the failure and cannot be taken back, so it is there although the
  // rc file has been restored.
  EXPECT_NE(result.err.find("Media keeps \"Shelf\" selected"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(": ended with status 1\n"), std::string::npos) << result.err;
}

// An add that fails half-way says why, and puts back the files it had
// changed before the failing one.
TEST_F(KxFormatLprTest, AddWithoutPaperinfFile) {
  WriteShelfFiles();
  std::filesystem::remove(PaperinfPath("lt7100"));
  // ModelFiles is no use here, as it would also read the paperinf file that was just removed.
  const std::vector<std::string> files = {FuncPath("lt7100"), RcPath("lt7100"),
                                          ImagingAreaPath("lt7100")};
  std::vector<std::string> before;
  for (const std::string& path : files) {
    before.push_back(ReadFile(path));
  }
  InstallStandIn("lt7100");

  const RunResult result = Lpr("lt7100", {"-P", "office", "-n", "New", "-w", "12", "-h", "50"});

  EXPECT_EQ(result.status, 255);
  // The system's error goes to standard output by itself; the line with the file's path goes to
  // standard error.
  EXPECT_EQ(result.out, "No such file or directory\n");
  EXPECT_EQ(result.err, kFitNote + Said(PaperinfPath("lt7100") + ": No such file or directory"));
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ReadFile(files[i]), before[i]) << files[i];
  }
  // The paperinf file must not have been created on the way, and the undo journal must be gone.
  EXPECT_EQ(ListFolder(InfFolder("lt7100")),
            (std::vector<std::string>{"ImagingArea", "kxlt7100func", "kxlt7100rc"}));
}

// With no room left the undo journal cannot be written, so the run has to stop there, before it
// changes anything it could not put back.
TEST_F(KxFormatLprTest, FullDisk) {
  FolderMount small;
  // Mounted before the files are written, as the mount covers whatever stood in the folder.
  ASSERT_TRUE(small.MountTmpfs(InfFolder("lt7100"), 64 * 1024)) << std::strerror(errno);
  WriteShelfFiles();
  const std::vector<std::string> before = ModelFiles("lt7100");
  // Filled only once the files are in place, or they would not fit themselves.
  ASSERT_TRUE(small.FillUp());
  InstallStandIn("lt7100");
  // Listed after the filling, so that anything the filling leaves in the folder is in both lists.
  const std::vector<std::string> names = ListFolder(InfFolder("lt7100"));

  const std::vector<std::vector<std::string>> commands = {
      {"-P", "office", "-n", "New", "-w", "12", "-h", "50"},
      {"-P", "office", "-d", "Shelf"},
  };
  // The files are not written anew between the commands; the second runs on what the first left,
  // which the checks have just shown to be unchanged.
  for (const auto& command : commands) {
    SCOPED_TRACE(command[2]);
    const RunResult result = Lpr("lt7100", command);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, "No space left on device\n");
    EXPECT_EQ(result.err,
              (command[2] == "-n" ? kFitNote : "") +
                  Said(InfFolder("lt7100") + "/kxformatlpr.undo: No space left on device"));
    EXPECT_EQ(ModelFiles("lt7100"), before);
    EXPECT_EQ(ModelModes("lt7100"), (std::vector<mode_t>{0644, 0644, 0644, 0644}));
    EXPECT_EQ(ListFolder(InfFolder("lt7100")), names);
  }
}

// Every fault gives the usage listing and status 0, after a line on
// standard error that says why.
TEST_F(KxFormatLprTest, CommandLineFaultsTouchNothing) {
  const struct {
    std::vector<std::string> command;
    std::string why;
  } faults[] = {
      {{"-P", "office", "-n", "Tab\tName", "-w", "12", "-h", "50"},
       "a label name may hold no control character"},
      {{"-P", "office", "-d", "Line\nBreak"}, "a label name may hold no control character"},
      {{"-P", "office", "-n", "Shelf", "-w", "37", "-h", "50"},
       "-w 37: no tape of this model is that wide (widest 36 mm)"},
      {{"-P", "office", "-n", "Shelf HS", "-w", "25", "-h", "50"},
       "-w 25: no heat-shrink tube is that wide (widest 24 mm)"},
      {{"-P", "office", "-n", "Shelf", "-w", "99999999999999999999", "-h", "50"},
       "-w 99999999999999999999: not a width in whole millimetres above 0"},
      {{"-P", "office", "-n", "Shelf", "-w", "10", "-h", "0"},
       "-h 0: not a height in whole millimetres above 0"},
      {{"-P", "office", "-n", "Shelf", "-d", "Shelf", "-w", "10", "-h", "50"},
       "-n and -d given together"},
      {{"-P", "office", "-n", "Box", "A", "-w", "12", "-h", "50"},
       "9 arguments: each switch takes one value (quote a value that holds blanks)"},
      {{"-P", "office", "-x", "Shelf"}, "-x: no such switch"},
      {{"-P", "office", "-x"}, "-x: no such switch"},  // named, not counted
      {{"--bogus"}, "--bogus: no such switch"},
      {{"-P", "office", "-n", std::string(33, 'n'), "-w", "12", "-h", "50"},
       "-n: a value of 33 bytes, more than 32"},
      {{"-P", "office", "-n", "Shelf", "-w", "10"}, "-n without a -h height"},
      // The one note says why; what a tape made of a size is no news then.
      {{"-P", "office", "-n", "Shelf", "-w", "12"}, "-n without a -h height"},
      {{"-P", "office", "-n", "Shelf HS", "-w", "12", "-h", "2000", "-d", "Shelf"},
       "-n and -d given together"},
      {{"-P", "office", "-n"}, "-n: no value given"},
      {{"-P"}, "-P: no value given"},
      {{"-P", "office", "-d", "Shelf", "-w", "12", "-h"}, "-h: no value given"},
      {{"-n", "Shelf", "-w", "10", "-h", "50"}, "no -P printer given"},
      {{}, "no arguments given"},
  };
  for (const auto& [command, why] : faults) {
    SCOPED_TRACE(why);
    WriteShelfFiles();
    const std::vector<std::string> before = ModelFiles("lt7100");
    std::filesystem::remove(kArgsLog);
    InstallStandIn("lt7100");

    const RunResult result = Lpr("lt7100", command);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("===========================\n LPRng Paper Size Tool (v 0.2)\t", 0),
              0u);
    EXPECT_EQ(result.err, Said(why));
    EXPECT_FALSE(Exists(kArgsLog));
    EXPECT_EQ(ModelFiles("lt7100"), before);
    EXPECT_EQ(ModelModes("lt7100"), (std::vector<mode_t>{0644, 0644, 0644, 0644}));
  }
}

// The real kxformatcups from here on: the PPD is the fifth file.
class KxFormatLprWithCupsTest : public KxFormatLprTest {
 protected:
  // The PPD comes last here, after the model's files. The model and the printer are fixed, so
  // tests that use this must write their files for lt7100 and office.
  static std::vector<std::string> FiveFiles() {
    std::vector<std::string> files = ModelFiles("lt7100");
    files.push_back(ReadFile(PpdPath("office")));
    return files;
  }
};

// Each value that one label tool takes and the other refuses is a fault of
// kxformatlpr's command line: its usage listing, status 0, and none of the
// five files changed. Were it not, kxformatcups would refuse it with status
// 0 and the model's files would change without the PPD.
TEST_F(KxFormatLprWithCupsTest, ValuesEitherToolRefusesChangeNothing) {
  // The first length that is refused. A name of 1005 bytes with "/etc/cups/ppd/" (14) and ".ppd"
  // (4) makes a path of 1023 bytes, or 1024 with its closing null; one byte more no longer fits.
  const std::string printer1006(1006, 'p');
  const std::string printer1024(1024, 'p');
  const std::string slash = "a printer name holds no \"/\", for kxformatcups";
  const std::string too_long = "a printer name longer than its PPD's path can take";
  const struct {
    std::vector<std::string> command;
    std::string said;  // on standard error
  } cases[] = {
      // kxformatlpr's own rule takes these; kxformatcups' does not.
      {{"-P", "a/b", "-n", "Shelf", "-w", "10", "-h", "50"}, Said("-P a/b: " + slash)},
      {{"-P", "a/b", "-d", "Shelf"}, Said("-P a/b: " + slash)},
      {{"-P", "../ppd/office", "-d", "Shelf"}, Said("-P ../ppd/office: " + slash)},
      {{"-P", printer1006, "-d", "Shelf"},
       Said("-P: " + too_long + " (1006 bytes, kxformatcups takes 1005)")},
      {{"-P", printer1024, "-n", "Shelf", "-w", "10", "-h", "50"},
       Said("-P: " + too_long + " (1024 bytes, kxformatcups takes 1005)")},
      // kxformatcups takes these; kxformatlpr does not.
      {{"-P", "office", "-n", "Shelf", "-w", "37", "-h", "50"},
       Said("-w 37: no tape of this model is that wide (widest 36 mm)")},
      {{"-P", "office", "-n", "HS tube", "-w", "30", "-h", "50"},
       Said("-w 30: no heat-shrink tube is that wide (widest 24 mm)")},
      {{"-P", "office", "-d", "Shelf", "-w", "40"},
       Said("-w 40: no tape of this model is that wide (widest 36 mm)")},
  };
  for (const auto& [command, said] : cases) {
    // The printer's name is cut to 20 bytes, or the long ones would flood a failure's message.
    SCOPED_TRACE(command[1].substr(0, 20) + " " + command[2] + " " + command[3]);
    WriteTapeFixture("lt7100", "office");
    const std::vector<std::string> before = FiveFiles();

    const RunResult result = Lpr("lt7100", command);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("===========================\n LPRng Paper Size Tool (v 0.2)\t", 0),
              0u)
        << result.out;
    EXPECT_EQ(result.err, said);
    EXPECT_EQ(FiveFiles(), before);
    EXPECT_EQ(ListFolder(InfFolder("lt7100")), kFileNames);
    // "../ppd/office" would lead back to office's own PPD if it were joined to the folder, so the
    // PPD's bytes and the folder's names are both checked.
    EXPECT_EQ(ListFolder("/etc/cups/ppd"), std::vector<std::string>{"office.ppd"});
  }
}

// An add whose func file has no "[CustomTape]" line would give a label that
// kxprintset never offers: it fails as a file does, says why on standard
// error, and every file is put back, the PPD too.
TEST_F(KxFormatLprWithCupsTest, AddWithoutCustomTapeLineIsUndone) {
  WriteTapeFixture("lt7100", "office");
  // Without the section line the add fails at func. The real kxformatcups has been started by
  // then, so the PPD has to be restored as well.
  WriteFile(FuncPath("lt7100"), "[SelectionItem]\nMedia = {kxS12mm}\n");
  const std::vector<std::string> before = FiveFiles();

  const RunResult result = Lpr("lt7100", {"-P", "office", "-n", "Box", "-w", "12", "-h", "50"});

  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            kFitNote +
                "kxformatlpr_lt7100: /opt/kelvox/lt7100/bin/inf/kxlt7100func: no [CustomTape] line "
                "to list the label under\n");
  EXPECT_EQ(FiveFiles(), before);
  EXPECT_EQ(ListFolder(InfFolder("lt7100")), kFileNames);
  EXPECT_EQ(ListFolder("/etc/cups/ppd"), std::vector<std::string>{"office.ppd"});
}

// Every width fitted to a tape, height bounded or name that switches to
// heat-shrink tube is told on standard error, one line each; the files get
// the fitted sizes as before.
TEST_F(KxFormatLprTest, FittedSizesAreTold) {
  // The first row asks for a printable width and gets no note; asking for 12 gives the same 10 mm
  // and the same dots. "Months" turns to heat-shrink tube because "hs" is looked for in either
  // case and anywhere in the name. Dots along are cut, not rounded: 1000 mm give 14151, so 50 mm
  // would be 707.55 and are written as 707, and 4 mm as 56.
  const struct {
    std::vector<std::string> sizes;
    std::string name;
    std::string said;
    std::string paperinf;  // the line's values: dots across, dots along
  } cases[] = {
      {{"-w", "10", "-h", "50"}, "Shelf", "", "150\t707"},
      {{"-w", "12", "-h", "50"}, "Shelf", kFitNote, "150\t707"},
      {{"-w", "24", "-h", "800"},
       "Months",
       Said("-w 24: heat-shrink tube, as the name \"Months\" holds \"hs\"") +
           Said("-w 24: 18 mm, the printable width of the 24 mm heat-shrink tube") +
           Said("-h 800: cut to 500 mm, the longest label on heat-shrink tube"),
       "256\t7075"},
      {{"-w", "9", "-h", "2000"},
       "Year",
       Said("-w 9: 7 mm, the printable width of the 9 mm tape") +
           Said("-h 2000: cut to 1000 mm, the longest label on tape"),
       "106\t14151"},
      {{"-w", "6", "-h", "2"},
       "HS6",
       Said("-w 6: heat-shrink tube, as the name \"HS6\" holds \"HS\"") +
           Said("-w 6: 4 mm, the printable width of the 6 mm heat-shrink tube") +
           Said("-h 2: raised to 4 mm, the shortest label"),
       "56\t56"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The paperinf file starts empty, so the check at the end can compare it whole with the one
    // new line.
    WriteModelFiles("lt7100", "[CustomTape]\n", "", "[lt7100]\n", "");
    InstallStandIn("lt7100");
    std::vector<std::string> command = {"-P", "office", "-n", c.name};
    command.insert(command.end(), c.sizes.begin(), c.sizes.end());
    const RunResult result = Lpr("lt7100", command);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.said);
    const std::string id = CustomLabelSpecId("lt7100", c.name);
    EXPECT_EQ(ReadFile(PaperinfPath("lt7100")), id + "/" + c.name + ":\t" + c.paperinf + "\n");
  }
}

// --help and --version alone answer on standard output and read no file.
TEST_F(KxFormatLprTest, HelpAndVersionAloneAnswerOnStandardOutput) {
  InstallStandIn("lt7100");
  const RunResult help = Lpr("lt7100", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kxformatlpr_lt7100 -P PRINTER -n NAME -w WIDTH -h HEIGHT\n", 0),
            0u)
      << help.out;
  EXPECT_EQ(help.err, "");
  // The usage listing is what a fault of the command line prints.
  const RunResult fault = Lpr("lt7100", {"-P", "office"});
  EXPECT_EQ(fault.out.rfind("===========================\n LPRng Paper Size Tool (v 0.2)\t", 0),
            0u);
  EXPECT_EQ(help.out.find("==========================="), std::string::npos);
  const RunResult version = Lpr("lt7100n", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kxformatlpr_lt7100n (kx-label-tools) " KX_VERSION "\n");
  EXPECT_EQ(version.err, "");
  // A program name without a model is refused before --version is looked at.
  const RunResult invalid =
      RunProgram(ToolPath("kxformatlpr", "lt7100"), {"--version"}, "/usr/bin/kxformat");
  EXPECT_EQ(invalid.out, "/usr/bin/kxformat is invalid.\n\n");
  // Among other words --help is no longer a request but an unknown switch, and is refused like
  // one.
  const RunResult more = Lpr("lt7100", {"-P", "office", "--help", "x"});
  EXPECT_EQ(more.status, 0);
  EXPECT_EQ(more.err, Said("--help: no such switch"));
  EXPECT_FALSE(Exists(kArgsLog));
}

// An unfinished change left by a killed run is told of before this run
// undoes it; a usage listing says nothing of it.
TEST_F(KxFormatLprTest, UnfinishedChangeIsToldOfBeforeItIsUndone) {
  WriteShelfFiles();
  InstallStandIn("lt7100");
  const std::string journal = InfFolder("lt7100") + "/kxformatlpr.undo";
  WriteFile(journal, "kxformatlpr undo journal 1\n.\n", 0600);
  // A refused command line neither tells of the journal nor undoes it. Were the journal gone after
  // this run, the next one would have nothing to tell.
  const RunResult listing = Lpr("lt7100", {"-P", "office"});
  EXPECT_EQ(listing.err, Said("neither -n to add nor -d to delete given"));
  const RunResult result = Lpr("lt7100", {"-P", "office", "-d", "Shelf"});
  // Only the beginning is compared: the notice must come before anything else the run says.
  EXPECT_EQ(
      result.err.rfind(Said(journal + ": a kxformatlpr change was left unfinished; this run undoes "
                                      "it before it changes anything"),
                       0),
      0u)
      << result.err;
}

}  // namespace
}  // namespace kxtest
