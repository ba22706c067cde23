#include "formatlpr/add_format.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formatlpr/remove_format.h"
#include "formatlpr/test_model_root.h"
#include "formatlpr/test_spec_id.h"

namespace kxtest {
namespace {

class AddLabelFormatTest : public ModelRootTest {
 protected:
  // Sets the starting contents of the files an add changes; Files() reads them back in the same
  // order, so the two can be compared as lists.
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
    const std::vector<std::string> log = ArgsLog();
    // Stops one short of the end because the id is the argument after "-specid". The first match
    // wins, so a test that adds several times clears the log in between.
    for (size_t i = 0; i + 1 < log.size(); ++i) {
      if (log[i] == "-specid") {
        return log[i + 1];
      }
    }
    return "";
  }
  // The request the driver makes for Shelf, 12 mm wide and 50 mm long.
  static LprLabelRequest ShelfRequest() {
    LprLabelRequest request = Request("lt7100", 3, "Shelf");
    request.szTapeTag = "_kxS12mm__";
    // The 10 shows up as "-w 10" and as 0A in the spec id. The paperinf and ImagingArea lines use
    // the 150 dots instead, as 150 and as 30.00 points.
    request.nWidthMm = 10;
    request.nHeightMm = 50;
    request.nWidthDots = 150;
    return request;
  }
};

TEST_F(AddLabelFormatTest, TapeLabel) {
  // An older label under the heading, to show that the new line goes above it.
  const std::string old = "KxL_kxS6mm___030432009999/Old\n";
  // The remark line also holds the anchor, so the label is expected twice. The paperinf text lacks
  // its last newline and must gain one before the appended line.
  WriteFiles("lt7100", "[SelectionItem]\n# see [CustomTape] below\n[CustomTape]\n" + old,
             "kxS12mm/12 mm:\t150\t0", "");
  Write(Path(ModelFile::kRc, "lt7100"), "Media=kxS12mm\n");
  InstallCupsTool("lt7100");

  ASSERT_EQ(AddLabelFormat(ShelfRequest(), root_), 0);

  const std::string id = GivenSpecId();
  // Only the leading fields are compared, because the digits after them change from one add to the
  // next. Here 05 is the length of "Shelf", 0A is 10 and 032 is 50.
  EXPECT_TRUE(IsSpecIdWithFields(id, "KxL_kxS12mm__050A032")) << id;
  EXPECT_EQ(ArgsLog(), (std::vector<std::string>{Path(ModelFile::kCupsTool, "lt7100"), "-P",
                                                 "office", "-n", "Shelf", "-w", "10", "-h", "50",
                                                 "-specid", id, "-show", "1", "--"}));
  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{
                                 "[SelectionItem]\n# see [CustomTape] below\n" + id +
                                     "/Shelf\n[CustomTape]\n" + id + "/Shelf\n" + old,
                                 "kxS12mm/12 mm:\t150\t0\n" + id + "/Shelf:\t150\t707\n",
                                 id + "\t:\t0.00\t0.00\t30.00\t141.52\n",
                             }));
  for (ModelFile file : {ModelFile::kFunc, ModelFile::kPaperinf, ModelFile::kImagingArea}) {
    EXPECT_EQ(ModeOf(Path(file, "lt7100")), 0644u);  // the mode each file had
  }
  // An add does not select the new label, so the rc file keeps its media.
  EXPECT_EQ(Read(Path(ModelFile::kRc, "lt7100")), "Media=kxS12mm\n");
  EXPECT_EQ(ModeOf(Path(ModelFile::kRc, "lt7100")), 0644u);
}

TEST_F(AddLabelFormatTest, RollLabel) {
  // 62 is 3E in the spec id. 300 does not fit two hex digits and is held at FF, while the paperinf
  // width still follows the full 300.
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
    // GivenSpecId takes the first id in the log, so the log of the round before must not be left.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(ArgsLogPath());
    InstallCupsTool("lr310");
    LprLabelRequest request = Request("lr310", 0, "Roll");
    request.nWidthMm = c.width;
    request.nHeightMm = 100;

    ASSERT_EQ(AddLabelFormat(request, root_), 0);

    const std::string id = GivenSpecId();
    EXPECT_TRUE(IsSpecIdWithFields(id, c.id_fields)) << id;
    // The request sets no width in dots, hence the 0.00 in the ImagingArea line; the 100 mm length
    // gives 283.03 points.
    EXPECT_EQ(Files("lr310"), (std::vector<std::string>{
                                  "[CustomTape]\n" + id + "/Roll\n",
                                  id + "/Roll:" + c.paperinf_values,
                                  id + "\t:\t0.00\t0.00\t0.00\t283.03\n",
                              }));
  }
}

// Where the custom label line goes; "@" stands for it.
TEST_F(AddLabelFormatTest, CustomLabelLineFollowsEveryCustomTapeLine) {
  // The cases are a heading without a newline, a heading ending in CR LF, and a heading 3000
  // characters into its line. In each the label starts a line of its own, after the whole line
  // that holds the heading.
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

    ASSERT_EQ(AddLabelFormat(ShelfRequest(), root_), 0);

    std::string want = c.after;
    const std::string line = GivenSpecId() + "/Shelf\n";
    // The search resumes behind the inserted line, so the inserted text is never searched for "@"
    // itself.
    for (size_t at = want.find('@'); at != std::string::npos; at = want.find('@', at)) {
      want.replace(at, 1, line);
      at += line.size();
    }
    EXPECT_EQ(Read(Path(ModelFile::kFunc, "lt7100")), want);
  }
}

// A label that the func file would list nowhere stops the add there, the
// func file as it was; the PPD already holds it, for the caller to undo.
TEST_F(AddLabelFormatTest, FuncFileWithoutCustomTapeLine) {
  // The string with the zero byte needs its length, 15, spelled out; built from the bare literal
  // it would end after "x".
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

    EXPECT_EQ(AddLabelFormat(ShelfRequest(), root_), kNoCustomTapeSection);

    // A logged id proves that the PPD step ran before the add stopped.
    EXPECT_FALSE(GivenSpecId().empty());
    EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{func, "P\n", "I\n"}));
    // Only func, paperinf and ImagingArea are there, so the abandoned copy of the func file is
    // gone.
    EXPECT_EQ(InfFolder("lt7100").size(), 3u);
  }
}

// Add A, add B, delete B, delete A on files whose last lines lack their
// newlines: every line that was there stays, whole.
TEST_F(AddLabelFormatTest, AddsAndDeletesKeepLastLinesWithoutNewline) {
  const std::vector<std::string> before = {"[SelectionItem]\n[CustomTape]",
                                           "kxS12mm/12 mm:\t150\t0",
                                           "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00"};
  WriteFiles("lt7100", before[0], before[1], before[2]);
  Write(Path(ModelFile::kRc, "lt7100"), "Copies=1");
  InstallCupsTool("lt7100");

  for (const char* name : {"A", "B"}) {
    LprLabelRequest request = ShelfRequest();
    request.szLabelName = name;
    ASSERT_EQ(AddLabelFormat(request, root_), 0) << name;
  }
  // Deleting needs only the name; the requests carry no sizes or spec id.
  for (const char* name : {"B", "A"}) {
    ASSERT_EQ(RemoveLabelFormat(Request("lt7100", 3, name), root_), 0) << name;
  }

  // The newline put in before the first added line stays after both deletes, so each file ends up
  // exactly one byte longer.
  const std::vector<std::string> after = Files("lt7100");
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i], before[i] + "\n");
  }
  // Neither label is named in the rc file, so it does not even gain a newline.
  EXPECT_EQ(Read(Path(ModelFile::kRc, "lt7100")), "Copies=1");
}

TEST_F(AddLabelFormatTest, MissingFileStopsWithErrno) {
  // The flags tell which files already hold the label when the add stops. Earlier steps are not
  // undone, so a missing ImagingArea file leaves both others changed.
  const struct {
    ModelFile missing;
    bool func_added;
    bool paperinf_added;
  } cases[] = {
      {ModelFile::kFunc, false, false},
      {ModelFile::kPaperinf, true, false},
      {ModelFile::kImagingArea, true, true},
  };
  for (const auto& c : cases) {
    WriteFiles("lt7100", "[CustomTape]\n", "P\n", "I\n");
    std::filesystem::remove(Path(c.missing, "lt7100"));
    std::filesystem::remove(ArgsLogPath());
    InstallCupsTool("lt7100");

    // Cleared so that the ENOENT of the round before cannot pass for this one's. It is checked
    // before the files are read again, which could change it.
    errno = 0;
    EXPECT_EQ(AddLabelFormat(ShelfRequest(), root_), -1);
    EXPECT_EQ(errno, ENOENT);

    const std::string id = GivenSpecId();
    const std::vector<std::string> files = Files("lt7100");
    if (c.missing != ModelFile::kFunc) {
      EXPECT_EQ(files[0], c.func_added ? "[CustomTape]\n" + id + "/Shelf\n" : "[CustomTape]\n");
    }
    if (c.missing != ModelFile::kPaperinf) {
      EXPECT_EQ(files[1], c.paperinf_added ? "P\n" + id + "/Shelf:\t150\t707\n" : "P\n");
    }
    // ImagingArea comes last, so a failure at either earlier file leaves it as it was.
    if (c.missing != ModelFile::kImagingArea) {
      EXPECT_EQ(files[2], "I\n");
    }
    // The two files that were not removed, and no half-written copy beside them.
    EXPECT_EQ(InfFolder("lt7100").size(), 2u);
  }
}

TEST_F(AddLabelFormatTest, FailedCupsToolTouchesNothing) {
  WriteFiles("lt7100", "[CustomTape]\n", "P\n", "I\n");
  InstallCupsTool("lt7100", "kill -KILL $$");

  EXPECT_EQ(AddLabelFormat(ShelfRequest(), root_), -2);

  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{"[CustomTape]\n", "P\n", "I\n"}));
  EXPECT_EQ(ModeOf(Path(ModelFile::kFunc, "lt7100")), 0644u);
}

}  // namespace
}  // namespace kxtest
