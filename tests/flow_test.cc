// The typical flow across all three programs, as an administrator runs them:
// add a custom label format for both spoolers, select it as the default
// media, delete it again.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {
namespace {

// Runs the label tools as separate processes inside a sandbox and compares the files they leave
// behind with expected text. The constants seed one consistent lt7100 setup in which kxS12mm
// appears in all five files, and the fixture writes them anew before each test. Each test then
// adds a label through kxformatlpr, looks up its spec id and follows that id through the func,
// paperinf, imaging area, PPD or rc file. The steps inside a test build on each other, so a
// failing setup step stops the test through ASSERT.
const char kFunc[] =
    "[SelectionItem]\n"
    "Copies = {\"1~999\"}\n"
    "Media = {kxS9mm,kxS12mm}\n"
    "[CustomTape]\n";
const char kRc[] =
    "[lt7100]\n"
    "Copies=1\n"
    "Media=kxS12mm\n";
const char kPaperinf[] = "kxS12mm/12 mm:\t150\t0\n";
const char kImagingArea[] = "kxS12mm\t:\t0.00\t0.00\t30.00\t0.00\n";
// PageSize and PageRegion sit in OpenUI/CloseUI groups, while ImageableArea and PaperDimension are
// bare lines. An added entry lands differently in the two shapes, so both are needed here.
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: kxS12mm\n"
    "*PageSize kxS12mm/12 mm: \"<</PageSize[34 283]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*DefaultPageRegion: kxS12mm\n"
    "*PageRegion kxS12mm/12 mm: \"<</PageSize[34 283]>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: kxS12mm\n"
    "*ImageableArea kxS12mm/12 mm: \"0 0 30 283\"\n"
    "*DefaultPaperDimension: kxS12mm\n"
    "*PaperDimension kxS12mm/12 mm: \"34 283\"\n";

// The rc file as the print-settings tool writes it, with `media` as Media.
std::string SavedRc(const std::string& media) {
  // The result is compared with the whole rc file, so the order of the keys matters and Media has
  // to stay last. kRc holds just Copies and Media; the other keys appear once a tool has saved the
  // file.
  return "[lt7100]\nCollate=OFF\nCopies=1\nChain=OFF\nBrightness=0\nContrast=0\n"
         "Halftone=ErrorDiffusion\nHalfCut=ON\nNoCut=ON\nTrimTape=OFF\nAutoTypeCut=OFF\n"
         "CutLabel=0\nMirror=OFF\nResolution=360\nMargin=0\nMedia=" +
         media + "\n";
}

class FlowTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    WriteFile(FuncPath("lt7100"), kFunc, 0666);
    WriteFile(RcPath("lt7100"), kRc, 0666);
    WriteFile(PaperinfPath("lt7100"), kPaperinf, 0666);
    WriteFile(ImagingAreaPath("lt7100"), kImagingArea, 0666);
    // Mode 0640 differs from the 0666 of the other files, so a rewrite of the PPD that loses its
    // mode shows up in the test.
    WriteFile(PpdPath("office"), kPpd, 0640);
  }

  static RunResult Lpr(const std::string& model, const std::vector<std::string>& args) {
    return RunProgram(ToolPath("kxformatlpr", model), args);
  }
};

TEST_F(FlowTest, AddSelectAndDeleteKeepOneSpecIdEverywhere) {
  RunResult add = Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  EXPECT_EQ(add.out, "");

  const std::string id = CustomLabelSpecId("lt7100", "Shelf");
  // After the tape tag come the name length, width and height in hex: 05 for "Shelf", 0A for 10 mm
  // and 032 for 50 mm. The requested 12 mm has become 10 mm here. The last five of the 25
  // characters are left out of the check.
  ASSERT_EQ(id.substr(0, 20), "KxL_kxS12mm__050A032");
  EXPECT_EQ(ReadFile(FuncPath("lt7100")), std::string(kFunc) + id + "/Shelf\n");
  // 150 and 707 match the 30.00 and 141.52 points of the imaging area at five dots per point:
  // 141.52 * 5 = 707.6, cut to 707.
  EXPECT_EQ(ReadFile(PaperinfPath("lt7100")), std::string(kPaperinf) + id + "/Shelf:\t150\t707\n");
  EXPECT_EQ(ReadFile(ImagingAreaPath("lt7100")),
            std::string(kImagingArea) + id + "\t:\t0.00\t0.00\t30.00\t141.52\n");
  const std::string ppd = ReadFile(PpdPath("office"));
  // Each expected string includes the line after the new entry, which pins its place: last before
  // CloseUI in the two groups, but ahead of the kxS12mm entry for ImageableArea and
  // PaperDimension.
  for (const std::string& entry : {
           "*PageSize " + id + "/Shelf:\t\"          \"\n*CloseUI: *PageSize\n",
           "*PageRegion " + id + "/Shelf:\t\t\"          \"\n*CloseUI: *PageRegion\n",
           "*ImageableArea " + id + "/Shelf:\t\"0.00 0.00 30.00 141.52\"\n*ImageableArea kxS12mm",
           "*PaperDimension " + id + "/Shelf:\t\"34.00 141.52\"\n*PaperDimension kxS12mm",
       }) {
    EXPECT_NE(ppd.find(entry), std::string::npos) << entry;
  }
  EXPECT_EQ(ModeOf(PpdPath("office")), 0640u);

  RunResult listing = RunProgram(ToolPath("kxprintset", "lt7100"), {"-P", "office"});
  EXPECT_EQ(listing.status, 0);
  // Ending the text with " -rcfile" requires Shelf to be the last media listed. The listing shows
  // the label's name in both columns, not its spec id.
  EXPECT_NE(listing.out.find("   kxSAV2067 : AV2067\n   Shelf     : Shelf\n -rcfile"),
            std::string::npos)
      << listing.out;

  RunResult select =
      RunProgram(ToolPath("kxprintset", "lt7100"), {"-P", "office", "-media", "Shelf"});
  ASSERT_EQ(select.status, 0) << select.err;
  // The tool is given the name "Shelf", but the rc file must hold the spec id.
  EXPECT_EQ(ReadFile(RcPath("lt7100")), SavedRc(id));

  RunResult remove = Lpr("lt7100", {"-P", "office", "-d", "Shelf"});
  ASSERT_EQ(remove.status, 0) << remove.out;
  EXPECT_EQ(remove.out, "");
  // Delete has to undo the add byte for byte, so the files are compared with their seeds as a
  // whole.
  EXPECT_EQ(ReadFile(FuncPath("lt7100")), kFunc);
  EXPECT_EQ(ReadFile(PaperinfPath("lt7100")), kPaperinf);
  EXPECT_EQ(ReadFile(ImagingAreaPath("lt7100")), kImagingArea);
  EXPECT_EQ(ReadFile(PpdPath("office")), kPpd);
  // Deleting the selected format must also move Media off the removed id. It goes to kxS12mm,
  // although kFunc lists kxS9mm first; the other saved settings stay.
  EXPECT_EQ(ReadFile(RcPath("lt7100")), SavedRc("kxS12mm"));
  // These two folders hold the edited files, and no name containing ".$$$" may remain in them once
  // the tools are done.
  for (const std::string& folder :
       {std::string("/opt/kelvox/lt7100/bin/inf"), std::string("/etc/cups/ppd")}) {
    for (const std::string& name : ListFolder(folder)) {
      EXPECT_EQ(name.find(".$$$"), std::string::npos) << folder << "/" << name;
    }
  }

  RunResult again = Lpr("lt7100", {"-P", "office", "-d", "Shelf"});
  // Deleting an unknown name is reported on standard output but still exits with 0.
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Not found 'Shelf'\n");
}

TEST_F(FlowTest, AddingANameAgainReplacesTheOlderFormat) {
  ASSERT_EQ(Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"}).status, 0);
  const std::string first = CustomLabelSpecId("lt7100", "Shelf");
  ASSERT_EQ(Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "24", "-h", "80"}).status, 0);
  const std::string second = CustomLabelSpecId("lt7100", "Shelf");
  // Width 24 is stored as hex 16, which is 22 mm, and height 80 as 050. kxS24mm stands in none of
  // the seed files, yet the add accepts it.
  ASSERT_EQ(second.substr(0, 20), "KxL_kxS24mm__0516050");
  for (const std::string& path :
       {FuncPath("lt7100"), PaperinfPath("lt7100"), ImagingAreaPath("lt7100"), PpdPath("office")}) {
    const std::string text = ReadFile(path);
    // The old id must be gone from all four files, since a leftover in one would leave two formats
    // with the same name.
    EXPECT_EQ(text.find(first), std::string::npos) << path;
    EXPECT_NE(text.find(second), std::string::npos) << path;
  }
}

// Replacing the format that the rc file selects, with a new size, keeps it
// selected: kxprintset and the rc file name the new spec id.
TEST_F(FlowTest, ReplacingTheSelectedFormatKeepsItSelected) {
  ASSERT_EQ(Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"}).status, 0);
  ASSERT_EQ(
      RunProgram(ToolPath("kxprintset", "lt7100"), {"-P", "office", "-media", "Shelf"}).status, 0);

  const RunResult add = Lpr("lt7100", {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "60"});
  ASSERT_EQ(add.status, 0) << add.err;
  const std::string id = CustomLabelSpecId("lt7100", "Shelf");
  // The new height of 60 mm gives 03C in place of 032, so the id differs from the selected one and
  // the rc file has to follow.
  ASSERT_EQ(id.substr(0, 20), "KxL_kxS12mm__050A03C");
  // kxprintset isn't run again after the second add, so the add itself must have rewritten Media.
  EXPECT_EQ(ReadFile(RcPath("lt7100")), SavedRc(id));
  const std::string kept = ": Media keeps \"Shelf\" selected, under its new spec id ";
  EXPECT_NE(add.err.find(RcPath("lt7100") + kept + id + "\n"), std::string::npos) << add.err;
  // The files agree: the Media value is the spec id of a format they hold.
  const RunResult check =
      RunProgram(std::string(std::getenv("KX_BIN")) + "/kxlabels", {"--check", "lt7100", "office"});
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(FlowTest, RollLabelModelGoesOnAfterTheCupsSideRefusesIt) {
  for (const char* file : {"kxlr310func", "paperinflr310", "ImagingArea"}) {
    // The comparison goes through std::string because `file` is a char pointer, and comparing it
    // directly with a literal would compare addresses. Only the func file gets content, the
    // section header.
    WriteFile(std::string("/opt/kelvox/lr310/bin/inf/") + file,
              file == std::string("kxlr310func") ? "[CustomTape]\n" : "", 0666);
  }
  RunResult add = Lpr("lr310", {"-P", "office", "-n", "Roll", "-w", "62", "-h", "100"});
  ASSERT_EQ(add.status, 0) << add.out;
  // The refusal is expected twice in the output, while the add as a whole still succeeds.
  EXPECT_EQ(add.out, ToolPath("kxformatcups", "lr310") + " is invalid.\n\n" +
                         ToolPath("kxformatcups", "lr310") + " is invalid.\n\n");
  const std::string paperinf = ReadFile(PaperinfPath("lr310"));
  // The file started empty, so it holds just one line: a 25-character spec id and the 16
  // characters of "/Roll:", the two values, their tabs and the newline.
  ASSERT_EQ(paperinf.size(), 25u + 16u);
  // Offset 13 skips the prefix and tag. 04 is the length of "Roll", 3E is 62 mm and 064 is 100 mm;
  // the last five characters of the id are taken from the file itself, so they match whatever they
  // are.
  EXPECT_EQ(paperinf.substr(13), "043E064" + paperinf.substr(20, 5) + "/Roll:\t695\t1108\n");
  EXPECT_EQ(ReadFile(PpdPath("office")), kPpd);
}

}  // namespace
}  // namespace kxtest
