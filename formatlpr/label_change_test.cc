#include "formatlpr/remove_format.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formatlpr/test_model_root.h"

namespace kxtest {
namespace {

// Spec ids of Shelf, of Shelf2, and of another Shelf.
const std::string kShelf = "KxL_kxS12mm__050A0327E240";
const std::string kShelf2 = "KxL_kxS12mm__060A0327E241";
const std::string kOtherShelf = "KxL_kxS12mm__050A0329ABCD";

class RemoveLabelFormatTest : public ModelRootTest {
 protected:
  // Writes the four files of a model.
  void WriteFiles(const std::string& model, const std::string& func, const std::string& paperinf,
                  const std::string& rc, const std::string& imaging) {
    Write(Path(ModelFile::kFunc, model), func);
    Write(Path(ModelFile::kPaperinf, model), paperinf);
    Write(Path(ModelFile::kRc, model), rc);
    Write(Path(ModelFile::kImagingArea, model), imaging);
  }
  std::vector<std::string> Files(const std::string& model) const {
    return {Read(Path(ModelFile::kFunc, model)), Read(Path(ModelFile::kPaperinf, model)),
            Read(Path(ModelFile::kRc, model)), Read(Path(ModelFile::kImagingArea, model))};
  }
};

TEST_F(RemoveLabelFormatTest, TakesOutEveryLineHoldingTheSpecId) {
  const std::string long_line(2000, 'x');
  const std::string hidden = std::string("nul\0", 4) + kShelf + "\n";  // search stops at the zero
  WriteFiles("lt7100",
             "[CustomTape]\r\n" + long_line + "\n" + kShelf + "/Shelf\n" + kShelf2 + "/Shelf2\n" +
                 "# note on " + kShelf + "\n" + hidden + "last without newline",
             kShelf + "/Shelf:\t150\t707\r\n" + kShelf2 + "/Shelf2:\t150\t707\n" + "tail " + kShelf,
             "[lt7100]\nMedia=" + kShelf + "\r\nCopies=1\n" + long_line + "\nLast=" + kShelf,
             kShelf + "\t:\t0.00\t0.00\t30.00\t141.52\n" + kShelf2 +
                 "\t:\t0.00\t0.00\t30.00\t141.52\r\n" + "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00");
  InstallCupsTool("lt7100");

  EXPECT_EQ(RemoveLabelFormat(Request("lt7100", 3, "Shelf"), root_), 0);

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
  EXPECT_EQ(InfFolder("lt7100"), (std::vector<std::string>{"ImagingArea", "kxlt7100func",
                                                           "kxlt7100rc", "paperinflt7100"}));
  EXPECT_EQ(ArgsLog(), (std::vector<std::string>{Path(ModelFile::kCupsTool, "lt7100"), "-P",
                                                 "office", "-d", "Shelf", "-show", "1", "--"}));
}

TEST_F(RemoveLabelFormatTest, RollLabelRcFallsBackToRollMedia) {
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

    EXPECT_EQ(RemoveLabelFormat(Request(m.model, m.type, "Shelf"), root_), 0);

    EXPECT_EQ(Files(m.model), (std::vector<std::string>{"[CustomTape]\n", "",
                                                        "[x]\nMediaSize=29X1\nCopies=1\n", ""}));
  }
}

// The func and paperinf files may name the format by different spec ids;
// the paperinf one decides for the paperinf, rc and ImagingArea files.
TEST_F(RemoveLabelFormatTest, PaperinfSpecIdRulesTheLaterFiles) {
  WriteFiles("lt7100", kShelf + "/Shelf\n" + kOtherShelf + "/Shelf\n",
             kOtherShelf + "/Shelf:\t150\t707\n" + kShelf + "/Shelf:\t150\t707\n",
             "Media=" + kShelf + "\nMedia=" + kOtherShelf + "\n",
             kShelf + "\t:\tA\n" + kOtherShelf + "\t:\tB\n");
  InstallCupsTool("lt7100");

  EXPECT_EQ(RemoveLabelFormat(Request("lt7100", 3, "Shelf"), root_), 0);

  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{
                                 kOtherShelf + "/Shelf\n",
                                 kShelf + "/Shelf:\t150\t707\n",
                                 "Media=" + kShelf + "\nMedia=kxS12mm\n",
                                 kShelf + "\t:\tA\n",
                             }));
}

TEST_F(RemoveLabelFormatTest, NotFound) {
  const std::string func = "[CustomTape]\n" + kShelf + "/Shelf\n" + kShelf2 + "/Shelf2\n";
  const std::string paperinf = kShelf2 + "/Shelf2:\t150\t707\n";
  const std::string rc = "Media=" + kShelf + "\n";
  const std::string imaging = kShelf + "\t:\tA\n";
  const std::string func_without_shelf = "[CustomTape]\n" + kShelf2 + "/Shelf2\n";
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
      {"name in func but not in paperinf", "Shelf", false, false, func_without_shelf},
      {"no paperinf file", "Shelf", false, true, func_without_shelf},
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

    EXPECT_EQ(RemoveLabelFormat(Request("lt7100", 3, c.name), root_), 1);

    EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{
                                   c.func_after, c.paperinf_missing ? "" : paperinf, rc, imaging}));
  }
}

TEST_F(RemoveLabelFormatTest, MissingLaterFileStopsWithErrno) {
  const std::string func = kShelf + "/Shelf\n";
  const std::string paperinf = kShelf + "/Shelf:\t150\t707\n";
  const std::string rc = "Media=" + kShelf + "\n";
  const std::string imaging = kShelf + "\t:\tA\n";
  const struct {
    ModelFile missing;
    std::vector<std::string> after;
  } cases[] = {
      {ModelFile::kRc, {"", "", "", imaging}},
      {ModelFile::kImagingArea, {"", "", "Media=kxS12mm\n", ""}},
  };
  for (const auto& c : cases) {
    WriteFiles("lt7100", func, paperinf, rc, imaging);
    std::filesystem::remove(Path(c.missing, "lt7100"));
    InstallCupsTool("lt7100");

    errno = 0;
    EXPECT_EQ(RemoveLabelFormat(Request("lt7100", 3, "Shelf"), root_), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Files("lt7100"), c.after);
    EXPECT_EQ(InfFolder("lt7100").size(), 3u);
  }
}

// A func or paperinf file that cannot be read may hold the name: that is a
// failure, never "not found".
TEST_F(RemoveLabelFormatTest, UnreadableLookupFileIsAFailure) {
  const std::string func = kShelf + "/Shelf\n";
  const std::string paperinf = kShelf + "/Shelf:\t150\t707\n";
  const std::string rc = "Media=" + kShelf + "\n";
  const std::string imaging = kShelf + "\t:\tA\n";
  for (ModelFile unreadable : {ModelFile::kFunc, ModelFile::kPaperinf}) {
    WriteFiles("lt7100", func, paperinf, rc, imaging);
    const std::string path = Path(unreadable, "lt7100");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // opens, but every read fails
    InstallCupsTool("lt7100");

    errno = 0;
    EXPECT_EQ(RemoveLabelFormat(Request("lt7100", 3, "Shelf"), root_), -1);
    EXPECT_EQ(errno, EISDIR);
    std::filesystem::remove(path);
  }
}

TEST_F(RemoveLabelFormatTest, FailedCupsToolTouchesNothing) {
  const std::string func = kShelf + "/Shelf\n";
  WriteFiles("lt7100", func, func, func, func);
  InstallCupsTool("lt7100", "exit 1");

  EXPECT_EQ(RemoveLabelFormat(Request("lt7100", 3, "Shelf"), root_), -2);

  EXPECT_EQ(Files("lt7100"), (std::vector<std::string>{func, func, func, func}));
  EXPECT_EQ(ModeOf(Path(ModelFile::kFunc, "lt7100")), 0644u);
}

}  // namespace
}  // namespace kxtest
