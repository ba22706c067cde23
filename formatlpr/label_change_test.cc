#include "formatlpr/label_change.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formatlpr/spec_id_delete.h"
#include "formatlpr/test_model_root.h"
#include "formatlpr/test_spec_id.h"

namespace kxtest {
namespace {

// Spec ids of Shelf, of Shelf2, and of another Shelf.
const std::string kShelf = "KxL_kxS12mm__050A0327E240";
// Shares its first part with kShelf, so a match on less than the whole id would take Shelf2's
// lines as well.
const std::string kShelf2 = "KxL_kxS12mm__060A0327E241";
// Equal to kShelf up to "050A032" and different only in the last five characters, as two formats
// of one name and size may be.
const std::string kOtherShelf = "KxL_kxS12mm__050A0329ABCD";

// Fixture for deletes, which touch four files. Files() returns the contents in the order
// WriteFiles() takes them (func, paperinf, rc, ImagingArea), so an expected vector lines up with
// the input.
class DeleteTest : public ModelRootTest {
 protected:
  // Writes the four files of a model.
  void WriteFiles(const std::string& model, const std::string& func, const std::string& paperinf,
                  const std::string& rc, const std::string& imaging) {
    Write(Path(ModelFile::kFunc, model), func);
    Write(Path(ModelFile::kPaperinf, model), paperinf);
    Write(Path(ModelFile::kRc, model), rc);
    Write(Path(ModelFile::kImagingArea, model), imaging);
  }
  // A file that does not exist reads as an empty string here, so a test that must tell a missing
  // file from an empty one has to ask for its existence too.
  std::vector<std::string> Files(const std::string& model) const {
    return {Read(Path(ModelFile::kFunc, model)), Read(Path(ModelFile::kPaperinf, model)),
            Read(Path(ModelFile::kRc, model)), Read(Path(ModelFile::kImagingArea, model))};
  }
};

TEST_F(DeleteTest, TakesOutEveryLineHoldingTheSpecId) {
  // Far longer than the other lines; it has to come back whole and must not hide the lines after
  // it.
  const std::string long_line(2000, 'x');
  // The explicit length of 4 keeps the zero byte in the string; without it the constructor would
  // stop after "nul" and the line would hold the id in plain sight.
  const std::string hidden = std::string("nul\0", 4) + kShelf + "\n";  // search stops at the zero
  // The input mixes "\n" and "\r\n" ends, an id in the middle of a line, and last lines without a
  // newline, so that each file checks both which lines go and that the others keep their own line
  // ends.
  WriteFiles("lt7100",
             "[CustomTape]\r\n" + long_line + "\n" + kShelf + "/Shelf\n" + kShelf2 + "/Shelf2\n" +
                 "# note on " + kShelf + "\n" + hidden + "last without newline",
             kShelf + "/Shelf:\t150\t707\r\n" + kShelf2 + "/Shelf2:\t150\t707\n" + "tail " + kShelf,
             "[lt7100]\nMedia=" + kShelf + "\r\nCopies=1\n" + long_line + "\nLast=" + kShelf,
             kShelf + "\t:\t0.00\t0.00\t30.00\t141.52\n" + kShelf2 +
                 "\t:\t0.00\t0.00\t30.00\t141.52\r\n" + "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00");
  InstallCupsTool("lt7100");

  EXPECT_EQ(Change(Request("lt7100", 3, "Shelf"), LabelAction::kDelete), 0);

  // The match is on the id anywhere in a line, so the "# note on" and "tail" lines go too. In the
  // rc file a matching line is replaced, not removed: the whole line becomes "Media=kxS12mm\n",
  // which is why "Last=" turns into "Media=", the "\r" disappears and the last line gains a
  // newline. The plain kxS12mm line of the ImagingArea file stays, as it does not hold the spec
  // id.
  EXPECT_EQ(
      Files("lt7100"),
      (std::vector<std::string>{
          "[CustomTape]\r\n" + long_line + "\n" + kShelf2 + "/Shelf2\n" + hidden +
              "last without newline",
          kShelf2 + "/Shelf2:\t150\t707\n",
          "[lt7100]\nMedia=kxS12mm\nCopies=1\n" + long_line + "\nMedia=kxS12mm\n",
          kShelf2 + "\t:\t0.00\t0.00\t30.00\t141.52\r\n" + "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00",
      }));
  for (ModelFile file :
       {ModelFile::kFunc, ModelFile::kPaperinf, ModelFile::kRc, ModelFile::kImagingArea}) {
    EXPECT_EQ(ModeOf(Path(file, "lt7100")), 0644u);  // the mode each file had
  }
  // An exact listing, so a temporary file left behind by the rewrite would fail the test.
  EXPECT_EQ(InfFolder("lt7100"), (std::vector<std::string>{"ImagingArea", "kxlt7100func",
                                                           "kxlt7100rc", "paperinflt7100"}));
  // The log starts each run with the tool's own path and closes it with "--". A delete is a single
  // run, and it passes the name but no spec id.
  EXPECT_EQ(ArgsLog(), (std::vector<std::string>{Path(ModelFile::kCupsTool, "lt7100"), "-P",
                                                 "office", "-d", "Shelf", "-show", "1", "--"}));
}

// A delete by spec id finds, in the change, the func file as it is then:
// unless the name it was resolved to is still that format's, and its
// alone, nothing runs and nothing changes.
TEST_F(DeleteTest, BySpecIdTakesThatFormatOrNothing) {
  // In the last case Shelf's own line is still there, yet the delete is refused: kxformatcups is
  // given only the name, and two formats now share it.
  const struct {
    const char* what;
    std::string func;
    int result;
  } cases[] = {
      {"still Shelf's", "[CustomTape]\n" + kShelf + "/Shelf\n" + kShelf2 + "/Shelf2\n", 0},
      {"renamed", "[CustomTape]\n" + kShelf + "/Shelv\n", kSpecIdNamesAnother},
      {"gone, another Shelf in its place", "[CustomTape]\n" + kOtherShelf + "/Shelf\n",
       kSpecIdNamesAnother},
      {"another Shelf beside it", "[CustomTape]\n" + kOtherShelf + "/Shelf\n" + kShelf + "/Shelf\n",
       kSpecIdNamesAnother},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string paperinf = kShelf + "/Shelf:\t150\t707\n";
    const std::string rc = "[lt7100]\nMedia=" + kShelf + "\n";
    const std::string imaging = kShelf + "\t:\t0.00\t0.00\t30.00\t141.52\n";
    WriteFiles("lt7100", c.func, paperinf, rc, imaging);
    // The log collects the runs one after another, so the log of the pass before must go or the
    // check for an empty log below would see it.
    std::filesystem::remove(ArgsLogPath());
    InstallCupsTool("lt7100");
    LprLabelRequest request = Request("lt7100", 3, "Shelf");
    // With a spec id set, the name alone no longer decides; both have to match the func file as
    // Change() finds it.
    request.szDeleteSpecId = kShelf;

    EXPECT_EQ(Change(request, LabelAction::kDelete), c.result);

    if (c.result == 0) {
      // The paperinf file held just the one line, so a delete that went through leaves it empty.
      EXPECT_EQ(Files("lt7100")[1], "");
    } else {
      EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{c.func, paperinf, rc, imaging}));
      EXPECT_TRUE(ArgsLog().empty());  // kxformatcups never started
    }
  }
}

// On these three models the fallback line has another key and value, "MediaSize=29X1" in place of
// "Media=" and a tape, and the lines around it stay as they were.
TEST_F(DeleteTest, RollLabelRcFallsBackToRollMedia) {
  const std::string id = "KxL_kxRoll___053E0641ABCD";
  const struct {
    const char* model;
    int32_t type;
  } models[] = {{"lr310", 0}, {"lr320", 1}, {"lr420ht", 2}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.model);
    WriteFiles(m.model, "[CustomTape]\n" + id + "/Shelf\n", id + "/Shelf:\t695\t1108\n",
               "[x]\nMediaSize=" + id + "\nCopies=1\n", id + "\t:\t0.00\t0.00\t0.00\t283.04\n");
    InstallCupsTool(m.model);

    EXPECT_EQ(Change(Request(m.model, m.type, "Shelf"), LabelAction::kDelete), 0);

    EXPECT_EQ(Files(m.model), (std::vector<std::string>{"[CustomTape]\n", "",
                                                        "[x]\nMediaSize=29X1\nCopies=1\n", ""}));
  }
}

// The func and paperinf files may name the format by different spec ids;
// the paperinf one decides for the paperinf, rc and ImagingArea files.
TEST_F(DeleteTest, PaperinfSpecIdRulesTheLaterFiles) {
  // Both files list Shelf twice, in opposite order, and the first match in each one counts: kShelf
  // in the func file, kOtherShelf in the paperinf file.
  WriteFiles("lt7100", kShelf + "/Shelf\n" + kOtherShelf + "/Shelf\n",
             kOtherShelf + "/Shelf:\t150\t707\n" + kShelf + "/Shelf:\t150\t707\n",
             "Media=" + kShelf + "\nMedia=" + kOtherShelf + "\n",
             kShelf + "\t:\tA\n" + kOtherShelf + "\t:\tB\n");
  InstallCupsTool("lt7100");

  EXPECT_EQ(Change(Request("lt7100", 3, "Shelf"), LabelAction::kDelete), 0);

  // Only the func file loses its kShelf line. The other three lose or replace kOtherShelf and keep
  // kShelf, so one delete takes one format from each file and not both.
  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{
                                 kOtherShelf + "/Shelf\n",
                                 kShelf + "/Shelf:\t150\t707\n",
                                 "Media=" + kShelf + "\nMedia=kxS12mm\n",
                                 kShelf + "\t:\tA\n",
                             }));
}

TEST_F(DeleteTest, NotFound) {
  const std::string func = "[CustomTape]\n" + kShelf + "/Shelf\n" + kShelf2 + "/Shelf2\n";
  const std::string paperinf = kShelf2 + "/Shelf2:\t150\t707\n";
  const std::string rc = "Media=" + kShelf + "\n";
  const std::string imaging = kShelf + "\t:\tA\n";
  // The name must match whole and in the same case: "shelf" and "Shel" both miss "Shelf". A func
  // file that does not exist also counts as not found, even though the rc and ImagingArea files
  // still hold the id.
  const struct {
    const char* why;
    const char* name;
    bool func_missing;
    bool paperinf_missing;
    std::string func_after;
  } cases[] = {
      {"name in no func line", "shelf", false, false, func},
      {"a prefix of a name", "Shel", false, false, func},
      {"no func file", "Shelf", true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFiles("lt7100", func, paperinf, rc, imaging);
    if (c.func_missing) {
      std::filesystem::remove(Path(ModelFile::kFunc, "lt7100"));
    }
    if (c.paperinf_missing) {
      std::filesystem::remove(Path(ModelFile::kPaperinf, "lt7100"));
    }
    InstallCupsTool("lt7100");

    EXPECT_EQ(Change(Request("lt7100", 3, c.name), LabelAction::kDelete), 1);

    EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{
                                   c.func_after, c.paperinf_missing ? "" : paperinf, rc, imaging}));
  }
}

// A format that the func file holds and the paperinf file does not (it
// has no line of it, or it does not exist) still goes from every file, by
// the func file's spec id: no rc line keeps selecting it.
TEST_F(DeleteTest, HalfAFormatGoesFromEveryFile) {
  const std::string func = "[CustomTape]\n" + kShelf + "/Shelf\n" + kShelf2 + "/Shelf2\n";
  const std::string paperinf = kShelf2 + "/Shelf2:\t150\t707\n";
  // The first pass has a paperinf file without a Shelf line, the second has no paperinf file at
  // all; both must end the same way in the other three files.
  for (const bool paperinf_missing : {false, true}) {
    SCOPED_TRACE(paperinf_missing);
    WriteFiles("lt7100", func, paperinf, "Media=" + kShelf + "\n",
               kShelf + "\t:\tA\n" + kShelf2 + "\t:\tB\n");
    if (paperinf_missing) {
      std::filesystem::remove(Path(ModelFile::kPaperinf, "lt7100"));
    }
    InstallCupsTool("lt7100");
    ChangeReport report;

    EXPECT_EQ(
        Change(Request("lt7100", 3, "Shelf"), LabelAction::kDelete, RewriteMode::kReplace, &report),
        0);

    EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{"[CustomTape]\n" + kShelf2 + "/Shelf2\n",
                                                         paperinf_missing ? "" : paperinf,
                                                         "Media=kxS12mm\n", kShelf2 + "\t:\tB\n"}));
    // Nothing was taken out of the paperinf file, so the report must not list it as changed.
    EXPECT_FALSE(report.changed[Index(RunFile::kPaperinf)]);
    // Files() gives an empty string for a missing file and an empty one alike; this line proves
    // that the delete did not create the paperinf file.
    EXPECT_EQ(std::filesystem::exists(Path(ModelFile::kPaperinf, "lt7100")), !paperinf_missing);
  }
}

// A file that fails stops the change before any file is put in place.
TEST_F(DeleteTest, MissingLaterFileStopsWithErrno) {
  const std::string func = kShelf + "/Shelf\n";
  const std::string paperinf = kShelf + "/Shelf:\t150\t707\n";
  const std::string rc = "Media=" + kShelf + "\n";
  const std::string imaging = kShelf + "\t:\tA\n";
  // The func and paperinf files come before the missing one and would both lose their line, yet
  // they are expected unchanged: new contents may go into place only once each file has been read.
  const struct {
    ModelFile missing;
    std::vector<std::string> after;
  } cases[] = {
      {ModelFile::kRc, {func, paperinf, "", imaging}},
      {ModelFile::kImagingArea, {func, paperinf, rc, ""}},
  };
  for (const auto& c : cases) {
    WriteFiles("lt7100", func, paperinf, rc, imaging);
    std::filesystem::remove(Path(c.missing, "lt7100"));
    InstallCupsTool("lt7100");

    // Cleared first, so that an ENOENT left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(Change(Request("lt7100", 3, "Shelf"), LabelAction::kDelete), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Files("lt7100"), c.after);
    // Three of the four files remain: the missing one was not created, and no temporary file is
    // left.
    EXPECT_EQ(InfFolder("lt7100").size(), 3u);
  }
}

// A func or paperinf file that cannot be read may hold the name: that is a
// failure, never "not found".
TEST_F(DeleteTest, UnreadableLookupFileIsAFailure) {
  const std::string func = kShelf + "/Shelf\n";
  const std::string paperinf = kShelf + "/Shelf:\t150\t707\n";
  const std::string rc = "Media=" + kShelf + "\n";
  const std::string imaging = kShelf + "\t:\tA\n";
  // Contrast with NotFound, where a func file that does not exist gives 1. Here the path exists
  // but cannot be read, so the answer is -1 with the errno of the read.
  for (ModelFile unreadable : {ModelFile::kFunc, ModelFile::kPaperinf}) {
    WriteFiles("lt7100", func, paperinf, rc, imaging);
    const std::string path = Path(unreadable, "lt7100");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // opens, but every read fails
    InstallCupsTool("lt7100");

    errno = 0;
    EXPECT_EQ(Change(Request("lt7100", 3, "Shelf"), LabelAction::kDelete), -1);
    EXPECT_EQ(errno, EISDIR);
    // The directory has to go before the next pass, which writes a regular file at the same path.
    std::filesystem::remove(path);
  }
}

// The rc file falls back to the default media of the request's own model,
// and one that holds no line of the format keeps its bytes and its inode.
TEST_F(DeleteTest, RcFallsBackToTheModelsOwnDefaultAndIsLeftAloneWhenUntouched) {
  // Its default media, kxS18mm, differs from the kxS12mm that the lt7100 tests expect, so a
  // fallback that ignored the request's model would show. It is static because the request keeps
  // only a pointer to it.
  static const ModelInfo kEighth = {"lt9000", "lt9000", 3, true, "LT-9000", "Media", "kxS18mm"};
  LprLabelRequest request = Request("lt9000", 3, "Shelf");
  request.pModel = &kEighth;
  // In the second pass the rc file selects kxS12mm and does not hold the spec id, so the delete
  // has nothing to replace there.
  for (const bool selected : {true, false}) {
    const std::string rc = selected ? "Media=" + kShelf + "\n" : "Media=kxS12mm\n";
    WriteFiles("lt9000", kShelf + "/Shelf\n", kShelf + "/Shelf:\t1\t2\n", rc, "");
    InstallCupsTool("lt9000");
    struct stat before {};
    ASSERT_EQ(stat(Path(ModelFile::kRc, "lt9000").c_str(), &before), 0);

    EXPECT_EQ(Change(request, LabelAction::kDelete), 0);

    struct stat after {};
    ASSERT_EQ(stat(Path(ModelFile::kRc, "lt9000").c_str(), &after), 0);
    EXPECT_EQ(Read(Path(ModelFile::kRc, "lt9000")), selected ? "Media=kxS18mm\n" : rc);
    // A rewrite puts a new file in the old one's place, which shows as a new inode. Equal content
    // alone would not prove that an untouched file was left alone, so one comparison covers both
    // passes: a new inode when selected, the same one when not.
    EXPECT_EQ(after.st_ino == before.st_ino, !selected);
  }
}

TEST_F(DeleteTest, FailedCupsToolTouchesNothing) {
  const std::string func = kShelf + "/Shelf\n";
  // All four files hold the spec id, so a change to one of them despite the failed tool would
  // show.
  WriteFiles("lt7100", func, func, func, func);
  InstallCupsTool("lt7100", "exit 1");

  EXPECT_EQ(Change(Request("lt7100", 3, "Shelf"), LabelAction::kDelete), -2);

  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{func, func, func, func}));
  EXPECT_EQ(ModeOf(Path(ModelFile::kFunc, "lt7100")), 0644u);
}

// Fixture for adds, which write three files. The rc file is not among them, so a test that needs
// one writes it itself, and index 2 of Files() is the ImagingArea file here, not the rc file as in
// DeleteTest.
class AddTest : public ModelRootTest {
 protected:
  void WriteFiles(const std::string& model, const std::string& func, const std::string& paperinf,
                  const std::string& imaging) {
    Write(Path(ModelFile::kFunc, model), func);
    Write(Path(ModelFile::kPaperinf, model), paperinf);
    Write(Path(ModelFile::kImagingArea, model), imaging);
  }
  std::vector<std::string> Files(const std::string& model) const {
    return {Read(Path(ModelFile::kFunc, model)), Read(Path(ModelFile::kPaperinf, model)),
            Read(Path(ModelFile::kImagingArea, model))};
  }
  // The spec id the stand-in kxformatcups was given.
  std::string GivenSpecId() const {
    // Returns the value after the first "-specid" in the log, or an empty string when there is
    // none, which the failure tests use as proof that the add run never started. After several
    // adds it would still give the first id, so loops that use it remove the log on each pass.
    // Writing the bound as i + 1 keeps an empty log from wrapping the unsigned size.
    const std::vector<std::string> log = ArgsLog();
    for (size_t i = 0; i + 1 < log.size(); ++i) {
      if (log[i] == "-specid") {
        return log[i + 1];
      }
    }
    return "";
  }
  // The request the driver makes for Shelf, 12 mm wide and 50 mm long.
  static LprLabelRequest ShelfRequest() {
    // The values are those of a command line already fitted to a tape: the tag names the 12 mm
    // tape, while nWidthMm is its printable width of 10 mm.
    LprLabelRequest request = Request("lt7100", 3, "Shelf");
    request.szTapeTag = "_kxS12mm__";
    request.nWidthMm = 10;
    request.nHeightMm = 50;
    request.nWidthDots = 150;
    return request;
  }
};

TEST_F(AddTest, TapeLabel) {
  // An entry that is already in the section; the new line must go above it and leave it whole.
  const std::string old = "KxL_kxS6mm___030432009999/Old\n";
  // "[CustomTape]" stands here both inside a note and as a line of its own. The paperinf file ends
  // without a newline, so an append that did not add one would join two entries.
  WriteFiles("lt7100", "[SelectionItem]\n# see [CustomTape] below\n[CustomTape]\n" + old,
             "kxS12mm/12 mm:\t150\t0", "");
  Write(Path(ModelFile::kRc, "lt7100"), "Media=kxS12mm\n");
  InstallCupsTool("lt7100");

  // An assertion that ends the test, since the spec id read next exists only if the add ran.
  ASSERT_EQ(Change(ShelfRequest(), LabelAction::kAdd), 0);

  const std::string id = GivenSpecId();
  // Only the leading fields can be foretold, so the rest of the id is taken from the log. The
  // width and height stand in it in hexadecimal: 10 mm is 0A and 50 mm is 032.
  EXPECT_TRUE(IsSpecIdWithFields(id, "KxL_kxS12mm__050A032")) << id;
  const std::string tool = Path(ModelFile::kCupsTool, "lt7100");
  // An add is two runs of kxformatcups: first a delete of the same name, so that an existing
  // format is replaced, then the add with the new spec id.
  EXPECT_EQ(ArgsLog(), (std::vector<std::string>{
                           tool, "-P",      "office", "-d",    "Shelf", "-show", "1",  "--",
                           tool, "-P",      "office", "-n",    "Shelf", "-w",    "10", "-h",
                           "50", "-specid", id,       "-show", "1",     "--"}));
  // The id given to kxformatcups is the one written to all three files. The new func line follows
  // both lines that hold "[CustomTape]", the note included, and the 150 in the paperinf line is
  // the request's nWidthDots.
  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{
                                 "[SelectionItem]\n# see [CustomTape] below\n" + id +
                                     "/Shelf\n[CustomTape]\n" + id + "/Shelf\n" + old,
                                 "kxS12mm/12 mm:\t150\t0\n" + id + "/Shelf:\t150\t707\n",
                                 id + "\t:\t0.00\t0.00\t30.00\t141.52\n",
                             }));
  for (ModelFile file : {ModelFile::kFunc, ModelFile::kPaperinf, ModelFile::kImagingArea}) {
    EXPECT_EQ(ModeOf(Path(file, "lt7100")), 0644u);  // the mode each file had
  }
  // An add leaves the media selection alone, in content and in mode.
  EXPECT_EQ(Read(Path(ModelFile::kRc, "lt7100")), "Media=kxS12mm\n");
  EXPECT_EQ(ModeOf(Path(ModelFile::kRc, "lt7100")), 0644u);
}

TEST_F(AddTest, RollLabel) {
  // 62 mm is 3E and 100 mm is 064 in the id. 300 mm would be 12C, which does not fit the two
  // digits for the width, so the id holds FF while the paperinf line is still worked out from the
  // full 300.
  const struct {
    int64_t width;
    const char* id_fields;
    const char* paperinf_values;
  } cases[] = {
      {62, "KxL_kxRoll___043E064", "\t695\t1108\n"},
      {300, "KxL_kxRoll___04FF064", "\t3502\t1108\n"},  // width field too small
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    WriteFiles("lr310", "[CustomTape]\n", "", "");
    std::filesystem::remove(ArgsLogPath());
    InstallCupsTool("lr310");
    // No tape tag and no width in dots are set: for a roll label the two sizes in millimetres are
    // enough.
    LprLabelRequest request = Request("lr310", 0, "Roll");
    request.nWidthMm = c.width;
    request.nHeightMm = 100;

    ASSERT_EQ(Change(request, LabelAction::kAdd), 0);

    const std::string id = GivenSpecId();
    EXPECT_TRUE(IsSpecIdWithFields(id, c.id_fields)) << id;
    EXPECT_EQ(Files("lr310"), (std::vector<std::string>{
                                  "[CustomTape]\n" + id + "/Roll\n",
                                  id + "/Roll:" + c.paperinf_values,
                                  id + "\t:\t0.00\t0.00\t0.00\t283.03\n",
                              }));
  }
}

// Where the custom label line goes; "@" stands for it.
TEST_F(AddTest, CustomLabelLineFollowsEveryCustomTapeLine) {
  // In the last case "[CustomTape]" ends a line that starts with 3000 other bytes; it counts as
  // well, so the label is listed twice. The "\r\n" case shows that the marker line keeps its own
  // end while the new line ends in "\n".
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"x\n[CustomTape]", "x\n[CustomTape]\n@"},  // never joined to a last line
      {"[CustomTape]\r\nA\n", "[CustomTape]\r\n@A\n"},
      {"[CustomTape]\n" + std::string(3000, 'y') + "[CustomTape]\n",
       "[CustomTape]\n@" + std::string(3000, 'y') + "[CustomTape]\n@"},
  };
  for (const auto& c : cases) {
    WriteFiles("lt7100", c.before, "", "");
    std::filesystem::remove(ArgsLogPath());
    InstallCupsTool("lt7100");

    ASSERT_EQ(Change(ShelfRequest(), LabelAction::kAdd), 0);

    std::string want = c.after;
    const std::string line = GivenSpecId() + "/Shelf\n";
    for (size_t at = want.find('@'); at != std::string::npos; at = want.find('@', at)) {
      want.replace(at, 1, line);
      // Steps past the text just put in, so the search goes on in the rest of the template and
      // never inside a replaced line.
      at += line.size();
    }
    EXPECT_EQ(Read(Path(ModelFile::kFunc, "lt7100")), want);
  }
}

// A label that the func file would list nowhere stops the add before
// kxformatcups is asked to add it, every model file as it was.
TEST_F(AddTest, FuncFileWithoutCustomTapeLine) {
  // The third text needs its length of 15 (x, the zero byte, twelve characters of "[CustomTape]"
  // and the newline), or the string would end after "x". The last one shows that the marker is
  // matched with its case.
  const std::string funcs[] = {
      "[SelectionItem]\nMedia = {kxS12mm}\n",
      "",
      std::string("x\0[CustomTape]\n", 15),  // text searches stop at the zero byte
      "[customtape]\n",
  };
  for (const std::string& func : funcs) {
    SCOPED_TRACE(func);
    WriteFiles("lt7100", func, "P\n", "I\n");
    std::filesystem::remove(ArgsLogPath());
    InstallCupsTool("lt7100");

    EXPECT_EQ(Change(ShelfRequest(), LabelAction::kAdd), kNoCustomTapeSection);

    // Rules out the add run only; the log itself is not required to be empty.
    EXPECT_TRUE(GivenSpecId().empty());
    EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{func, "P\n", "I\n"}));
    EXPECT_EQ(InfFolder("lt7100").size(), 3u);
  }
}

// Add A, add B, delete B, delete A on files whose last lines lack their
// newlines: every line that was there stays, whole.
TEST_F(AddTest, AddsAndDeletesKeepLastLinesWithoutNewline) {
  // None of the three ends in a newline, so the first add has to close each last line before or
  // while it puts in its own.
  const std::vector<std::string> before = {"[SelectionItem]\n[CustomTape]",
                                           "kxS12mm/12 mm:\t150\t0",
                                           "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00"};
  WriteFiles("lt7100", before[0], before[1], before[2]);
  Write(Path(ModelFile::kRc, "lt7100"), "Copies=1");
  InstallCupsTool("lt7100");

  for (const char* name : {"A", "B"}) {
    LprLabelRequest request = ShelfRequest();
    request.szLabelName = name;
    ASSERT_EQ(Change(request, LabelAction::kAdd), 0) << name;
  }
  // Deletes in the reverse order and with the plain request: the name is enough to find the
  // format, without tape tag or sizes.
  for (const char* name : {"B", "A"}) {
    ASSERT_EQ(Change(Request("lt7100", 3, name), LabelAction::kDelete), 0) << name;
  }

  const std::vector<std::string> after = Files("lt7100");
  // The newline that the adds gave each last line is all that remains of the four changes. The rc
  // file below does not get even that, since it never held one of the ids.
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i], before[i] + "\n");
  }
  EXPECT_EQ(Read(Path(ModelFile::kRc, "lt7100")), "Copies=1");
}

// A file that fails stops the add before kxformatcups adds the format and
// before any model file is put in place.
TEST_F(AddTest, MissingFileStopsWithErrno) {
  for (ModelFile missing : {ModelFile::kFunc, ModelFile::kPaperinf, ModelFile::kImagingArea}) {
    WriteFiles("lt7100", "[CustomTape]\n", "P\n", "I\n");
    std::filesystem::remove(Path(missing, "lt7100"));
    std::filesystem::remove(ArgsLogPath());
    InstallCupsTool("lt7100");

    errno = 0;
    EXPECT_EQ(Change(ShelfRequest(), LabelAction::kAdd), -1);
    EXPECT_EQ(errno, ENOENT);

    EXPECT_TRUE(GivenSpecId().empty());
    std::vector<std::string> want = {"[CustomTape]\n", "P\n", "I\n"};
    // Turns the missing file into its index in Files(): 0 for func, 1 for paperinf, 2 for
    // ImagingArea. Its text is expected empty because a missing file reads as that.
    want[missing == ModelFile::kFunc ? 0 : missing == ModelFile::kPaperinf ? 1 : 2] = "";
    EXPECT_EQ(Files("lt7100"), want);
    EXPECT_EQ(InfFolder("lt7100").size(), 2u);
  }
}

// The preview of an add says which files change, and changes none.
TEST_F(AddTest, PreviewChangesNothing) {
  WriteFiles("lt7100", "[CustomTape]\n", "P\n", "I\n");
  Write(Path(ModelFile::kRc, "lt7100"), "Media=kxS12mm\n");
  ChangeReport report;

  // The preview still returns 0, so callers have to look at the report to learn what would change.
  EXPECT_EQ(Change(ShelfRequest(), LabelAction::kAdd, RewriteMode::kPreview, &report), 0);

  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{"[CustomTape]\n", "P\n", "I\n"}));
  // The three files and the rc file, with no temporary file beside them.
  EXPECT_EQ(InfFolder("lt7100").size(), 4u);
  EXPECT_TRUE(report.changed[Index(RunFile::kFunc)]);
  EXPECT_FALSE(report.changed[Index(RunFile::kRc)]);
  EXPECT_TRUE(report.changed[Index(RunFile::kImagingArea)]);
}

TEST_F(AddTest, FailedCupsToolTouchesNothing) {
  WriteFiles("lt7100", "[CustomTape]\n", "P\n", "I\n");
  // The shell kills itself, so the tool ends by a signal and has no exit status; that must give
  // the same -2 as the "exit 1" of the delete test.
  InstallCupsTool("lt7100", "kill -KILL $$");

  EXPECT_EQ(Change(ShelfRequest(), LabelAction::kAdd), -2);

  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{"[CustomTape]\n", "P\n", "I\n"}));
  EXPECT_EQ(ModeOf(Path(ModelFile::kFunc, "lt7100")), 0644u);
}

}  // namespace
}  // namespace kxtest
