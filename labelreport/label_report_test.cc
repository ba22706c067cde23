// Reading and printing a report, on model files in a scratch folder.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/diagnostics.h"
#include "labelreport/label_report.h"
#include "labelreport/report_format.h"

namespace {

// Checks that a report read from model files gives the right formats, settings and messages, and
// that the aligned table counts characters. The fixture makes a scratch folder for a test and
// points `paths_` into it; a test writes files there, then changes a path or a file's content and
// reads the report again. Messages on standard error are caught with Said(), so that their exact
// text can be compared. The one test outside the fixture needs no files.
const ModelInfo& Lt7100() {
  return *FindModelById("lt7100");
}

// The lines that `body` says on standard error.
std::vector<std::string> Said(const std::function<void()>& body) {
  std::vector<std::string> lines;
  // CopyDiagnostics is given the address of a local vector, so it gets null again before that
  // vector goes out of scope.
  CopyDiagnostics(&lines);
  body();
  CopyDiagnostics(nullptr);
  return lines;
}

class LabelReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char scratch[] = "/tmp/label_report_test.XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    root_ = scratch;
    paths_ = PathsOfReport(Lt7100(), "office", root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Write(const std::string& path, const std::string& content) {
    // The folder must exist before the file is opened. A second Write to the same path replaces
    // the content, and the stream closes at the end of its statement, so a reader sees the whole
    // file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << content;
  }

  // Two formats in every file, the first selected as Media.
  void WriteAgreeingFiles() {
    Write(paths_.func, "[SelectionItem]\nCopies = {\"1~9\"}\n[CustomTape]\n" + kBox +
                           "/Box A: 1/2\n" + kTube + "/HS tube\n");
    Write(paths_.paperinf, kBox + "/Box A: 1/2:\t320\t1415\n" + kTube + "/HS tube:\t132\t707\n");
    Write(paths_.imaging_area,
          kBox + "\t:\t0.00\t0.00\t64.00\t283.03\n" + kTube + "\t:\t0.00\t0.00\t26.40\t141.52\n");
    Write(paths_.rc, "[office]\nCopies = 3\nHalftone=Dither\nMedia=" + kBox + "\n");
    // The PPD spells the colon of the name as "<3A>". The format still has to be reported as "Box
    // A: 1/2", the name in the func file.
    Write(paths_.ppd, "*PageSize " + kBox + "/Box A<3A> 1/2:\t\"          \"\n*PageSize " + kTube +
                          "/HS tube:\t\"          \"\n");
  }

  // Characters 15 and 16, counted from 0, are the width in hexadecimal and the next three the
  // height: "16" and "064" give 22 and 100 mm here, "09" and "032" give 9 and 50 mm for kTube.
  const std::string kBox = "KxL_kxS24mm__0A16064DC319";
  const std::string kTube = "KxL_kxHS12mm_07090327E240";
  std::string root_;
  ReportPaths paths_;
};

TEST_F(LabelReportTest, ReadsFormatsAndSettingsOfAgreeingFiles) {
  WriteAgreeingFiles();
  LabelReport report;
  ASSERT_TRUE(ReadLabelReport(Lt7100(), "office", paths_, &report));
  EXPECT_TRUE(report.disagreements.empty());
  ASSERT_EQ(report.formats.size(), 2u);
  const LabelFormat& box = report.formats[0];
  EXPECT_EQ(box.name, "Box A: 1/2");
  EXPECT_EQ(box.tape, "kxS24mm");
  EXPECT_EQ(box.width_mm, 22);
  EXPECT_EQ(box.height_mm, 100);
  // Requests of 22 to 24 mm land on the 24 mm tape at its printable 22 mm.
  EXPECT_EQ(box.min_width_request, 22);
  EXPECT_EQ(box.max_width_request, 24);
  EXPECT_TRUE(box.selected);
  for (bool in_file : box.in_file) {
    EXPECT_TRUE(in_file);
  }
  // Heat-shrink 12 mm tube: requests 10 to 12 become its 9 mm.
  EXPECT_EQ(report.formats[1].tape, "kxHS12mm");
  EXPECT_EQ(report.formats[1].min_width_request, 10);
  EXPECT_EQ(report.formats[1].max_width_request, 12);
  EXPECT_FALSE(report.formats[1].selected);

  // Settings follow the order of kxprintset's table and not that of the rc file, which is why
  // fixed positions can be checked although the file sets only three keys.
  ASSERT_EQ(report.settings.size(), 15u);
  EXPECT_EQ(report.settings[1].option, "-copy");
  EXPECT_EQ(report.settings[1].value, "3");
  EXPECT_TRUE(report.settings[1].numeric);
  EXPECT_EQ(report.settings[5].value, "Dither");
  EXPECT_EQ(report.settings[14].option, "-media");
  EXPECT_EQ(report.settings[14].value, "Box A: 1/2");  // as kxprintset -media takes it
}

TEST_F(LabelReportTest, FilesThatCannotBeReadAreErrorsWithTheSystemsText) {
  WriteAgreeingFiles();
  struct Case {
    // Points into `paths_`, so changing the string changes what ReadLabelReport is given. The file
    // itself stays on disk under its old name, and restoring the string is enough for the next
    // case.
    std::string* path;
    bool is_error;  // else the format is simply missing from it
  };
  for (const Case& test :
       {Case{&paths_.func, true}, Case{&paths_.rc, true}, Case{&paths_.ppd, true},
        Case{&paths_.paperinf, false}, Case{&paths_.imaging_area, false}}) {
    SCOPED_TRACE(*test.path);
    const std::string kept = *test.path;
    *test.path += ".gone";
    LabelReport report;
    const std::vector<std::string> said = Said(
        [&] { EXPECT_EQ(ReadLabelReport(Lt7100(), "office", paths_, &report), !test.is_error); });
    if (test.is_error) {
      EXPECT_EQ(said, std::vector<std::string>{*test.path + ": No such file or directory"});
    } else {
      // One for each of the two formats, since neither has a line in the missing file.
      EXPECT_EQ(report.disagreements.size(), 2u);
    }
    *test.path = kept;
  }
}

// A report holds at most kMaxReportFormats formats, and keeps at most as
// many format lines of each file: one more, in any file or across them, is
// refused with a message that names the file.
TEST_F(LabelReportTest, MoreFormatsThanAReportHoldsAreRefused) {
  // Lines of `count` formats from number `from` on, each named by its
  // number; `kind` "func", "paperinf" or "imaging".
  const auto lines = [](size_t from, size_t count, const std::string& kind) {
    std::string text;
    for (size_t n = from; n < from + count; ++n) {
      char key[32];
      // Five hexadecimal digits keep the ids distinct up to the number 100000, which becomes
      // "186A0" and the name "L186A0". The id is 25 characters long, so it fits `key` with its
      // ending zero.
      std::snprintf(key, sizeof key, "KxL_kxS12mm__060A032%05zX", n);
      const std::string spec_id = key;
      const std::string name = "L" + spec_id.substr(20);
      const std::string line = kind == "func"       ? spec_id + "/" + name + "\n"
                               : kind == "paperinf" ? spec_id + "/" + name + ":\t150\t707\n"
                                                    : spec_id + "\t:\t0\t0\t30\t141\n";
      text += line;
    }
    return text;
  };
  const std::string too_many_lines =
      ": more than 100000 label format lines; a report reads at most 100000";
  const std::string too_many_formats =
      ": more than 100000 label formats in the files; a report holds at most 100000";
  // The first case repeats the same ids in three files, which must merge into 100000 formats. In
  // the last case no file has too many lines, but the id numbered 100000 is not in the func file
  // and makes one format too many.
  const struct {
    const char* what;
    std::string func, paperinf, imaging_area;
    std::string refused;  // what is said, or "" when the report is read
  } cases[] = {
      {"as many as it holds, in every file", lines(0, kMaxReportFormats, "func"),
       lines(0, kMaxReportFormats, "paperinf"), lines(0, kMaxReportFormats, "imaging"), ""},
      {"one line more in the func file", lines(0, kMaxReportFormats + 1, "func"), "", "",
       paths_.func + too_many_lines},
      {"one line more in the ImagingArea file", "", "", lines(0, kMaxReportFormats + 1, "imaging"),
       paths_.imaging_area + too_many_lines},
      {"one format more across two files", lines(0, kMaxReportFormats, "func"), "",
       lines(kMaxReportFormats, 1, "imaging"), paths_.imaging_area + too_many_formats},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAgreeingFiles();
    Write(paths_.func, "[CustomTape]\n" + c.func);
    Write(paths_.paperinf, c.paperinf);
    Write(paths_.imaging_area, c.imaging_area);
    // `paths_` still names a PPD although no printer is passed, so it is emptied: its two formats
    // would otherwise add to the count.
    Write(paths_.ppd, "");
    LabelReport report;
    bool read = false;
    const std::vector<std::string> said =
        Said([&] { read = ReadLabelReport(Lt7100(), "", paths_, &report); });
    if (c.refused.empty()) {
      EXPECT_TRUE(read);
      EXPECT_EQ(report.formats.size(), kMaxReportFormats);
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(said, std::vector<std::string>{c.refused});
    }
  }
}

TEST(AlignColumnsTest, AlignsByCharactersNotBytes) {
  // The accented cell has 5 bytes but 3 characters, so it gets 1 blank to reach the width of
  // "NAME" and 2 between the columns.
  EXPECT_EQ(AlignColumns({{"NAME", "X"}, {"\xC3\x89t\xC3\xA9", "1"}, {"ab", "2"}}),
            "NAME  X\n"
            "\xC3\x89t\xC3\xA9   1\n"
            "ab    2\n");
}

}  // namespace
