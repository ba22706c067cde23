// Black-box tests of kxlabels: the real program on a table of file states of
// a tape model and its queue, inside the private sandbox.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/folder_lock.h"
#include "kxtest_samples.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

// Runs the built kxlabels program and compares its exit status, standard output and standard error
// with expected text, partly whole and partly by the pieces that matter. The fixture class plants
// agreeing files of one tape model and the PPD of its queue; a test then damages or extends those
// files with the helpers below, runs the program and reads what it printed. Expected messages and
// JSON come from shared builders, so one wording serves several tests. Tests that walk a table of
// damaged states reset the sandbox and plant the fixture again before a case, because the damage
// of one case would otherwise reach the next.
constexpr const char* kModel = "lt7100";
constexpr const char* kPrinter = "office";
// A second format named like the fixture's Shelf, on another tape.
constexpr const char* kOtherShelf = "KxL_kxS18mm__051003200001";

// KX_BIN must be set in the environment: a std::string cannot be made from the null pointer that
// getenv gives for a missing variable.
std::string Kxlabels() {
  return std::string(std::getenv("KX_BIN")) + "/kxlabels";
}

// Every line of `text` that does not hold `what`.
std::string WithoutLinesHolding(const std::string& text, const std::string& what) {
  std::string kept;
  size_t from = 0;
  // An empty text gives no line, and neither does the end of a text whose last character is a
  // newline.
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    // `end` goes one past the newline, so a kept line keeps its own. For "a\nb" the pieces are
    // "a\n" (0 to 2) and "b" (2 to 3): a last line without a newline is still looked at.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(from, end - from);
    if (line.find(what) == std::string::npos) {
      kept += line;
    }
    from = end;
  }
  return kept;
}

// Goes by the spec id and not by the name, so the line of another format that is also called Shelf
// would stay, and a file with several lines for the id loses them all.
void DropShelfFrom(const std::string& path) {
  WriteFile(path, WithoutLinesHolding(ReadFile(path), kFixtureShelfSpecId), 0666);
}

// Nothing is put between the old text and the new, so the file must end with a newline for `text`
// to start a line of its own.
void Append(const std::string& path, const std::string& text) {
  WriteFile(path, ReadFile(path) + text, 0666);
}

// A message as a JSON string: its quotes escaped.
std::string JsonQuoted(const std::string& text) {
  // Only double quotes are escaped. That is enough for messages that hold no backslash and no
  // control character; one that did would need more here.
  std::string json = "\"";
  for (char c : text) {
    json += c == '"' ? std::string("\\\"") : std::string(1, c);
  }
  return json + "\"";
}

// `file` is the report's word for the file ("func file", "PPD") and stands just before the path.
// No newline is added, because the same text serves both as a line of --check and as an item of
// the JSON list.
std::string MissingFrom(const std::string& file, const std::string& path) {
  return "format \"Shelf\" (" + std::string(kFixtureShelfSpecId) + ") is missing from the " + file +
         " " + path;
}

// `value` is the text as the rc file holds it. That is a spec id even where the report shows a
// name: the fixture's Shelf is chosen by its id.
std::string DanglingMedia(const std::string& value) {
  return "the rc file's Media value \"" + value +
         "\" names no format of the func file and no standard medium";
}

// The JSON of the fixture's Shelf with the presence of each file.
std::string ShelfJson(const std::string& files, bool selected = true) {
  // The blanks and line breaks are those of a whole report, so the result can be searched for as
  // it stands. In the spec id, 05 is the length of "Shelf" and 0A the width of 10 mm. Requests
  // from 10 to 12 mm all end as that width, since a request above the tape's printable width
  // becomes the printable width.
  return std::string("{\"name\": \"Shelf\", \"spec_id\": \"") + kFixtureShelfSpecId +
         "\", \"tape\": \"kxS12mm\", \"tape_width_mm\": 12, \"heat_shrink\": false,\n"
         "     \"width_mm\": 10, \"height_mm\": 50,\n"
         "     \"width_requests\": {\"min\": 10, \"max\": 12},\n"
         "     \"files\": {" +
         files + "}, \"selected\": " + (selected ? "true" : "false") + "}";
}

// Starts a test from files that agree, with Shelf in all of them and chosen as the medium. Tests
// of a roll-label model add that model's files beside these.
class KxlabelsTest : public SandboxTest {
 protected:
  void SetUp() override {
    // The base class goes first: the fixture's files are written into the sandbox that it sets up.
    SandboxTest::SetUp();
    WriteTapeFixture(kModel, kPrinter);
  }
};

TEST_F(KxlabelsTest, ReportsAgreeingFilesAsATableAndAsJsonAndChangesNothing) {
  // The files whose state the report gives, the PPD included; their bytes are compared after all
  // three runs, so a write by any of the output forms would show.
  const std::vector<std::string> files = {FuncPath(kModel), RcPath(kModel), PaperinfPath(kModel),
                                          ImagingAreaPath(kModel), PpdPath(kPrinter)};
  std::vector<std::string> before;
  for (const std::string& file : files) {
    before.push_back(ReadFile(file));
  }

  const RunResult table = RunProgram(Kxlabels(), {kModel, kPrinter});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "");
  // Compared whole, so the layout counts too: a column is as wide as its widest cell and two
  // blanks part it from the next, which gives NAME three blanks beside "Shelf". The media row
  // shows the format's name, though the rc file holds its spec id.
  EXPECT_EQ(table.out,
            "Custom label formats of lt7100 and the PPD of office:\n"
            "NAME   SPEC ID                    TAPE     WIDTH  HEIGHT  FUNC  PAPERINF  IMAGINGAREA"
            "  PPD  MEDIA\n"
            "Shelf  KxL_kxS12mm__050A0327E240  kxS12mm  10 mm  50 mm   yes   yes       yes        "
            "  yes  selected\n"
            "\n"
            "Print settings of lt7100:\n"
            "OPTION     RC KEY       SETTING\n"
            "-collate   Collate      OFF\n"
            "-copy      Copies       1\n"
            "-chain     Chain        OFF\n"
            "-brit      Brightness   0\n"
            "-cont      Contrast     0\n"
            "-half      Halftone     ErrorDiffusion\n"
            "-hcut      HalfCut      ON\n"
            "-nocut     NoCut        ON\n"
            "-trimtape  TrimTape     OFF\n"
            "-cut       AutoTypeCut  OFF\n"
            "-cutlabel  CutLabel     0\n"
            "-mirro     Mirror       OFF\n"
            "-reso      Resolution   360\n"
            "-margin    Margin       0\n"
            "-media     Media        Shelf\n");

  const RunResult json = RunProgram(Kxlabels(), {"--json", kModel, kPrinter});
  EXPECT_EQ(json.status, 0) << json.err;
  // Settings with a range are JSON numbers, and settings with a list of items are strings.
  // Resolution is one of the latter, so it is "360" in quotes and its allowed values are strings
  // too.
  EXPECT_EQ(json.out,
            "{\n"
            "  \"version\": 1,\n"
            "  \"model\": \"lt7100\",\n"
            "  \"model_name\": \"LT-7100\",\n"
            "  \"tape_model\": true,\n"
            "  \"printer\": \"office\",\n"
            "  \"ppd_used\": true,\n"
            "  \"formats\": [\n    " +
                ShelfJson("\"func\": true, \"paperinf\": true, \"imaging_area\": true, "
                          "\"ppd\": true") +
                "\n  ],\n"
                "  \"settings\": {\n"
                "    \"collate\": \"OFF\",\n    \"copy\": 1,\n    \"chain\": \"OFF\",\n"
                "    \"brit\": 0,\n    \"cont\": 0,\n    \"half\": \"ErrorDiffusion\",\n"
                "    \"hcut\": \"ON\",\n    \"nocut\": \"ON\",\n    \"trimtape\": \"OFF\",\n"
                "    \"cut\": \"OFF\",\n    \"cutlabel\": 0,\n    \"mirro\": \"OFF\",\n"
                "    \"reso\": \"360\",\n    \"margin\": 0,\n    \"media\": \"Shelf\"\n"
                "  },\n"
                "  \"media_key\": \"Media\",\n"
                "  \"allowed\": {\n"
                "    \"collate\": [\"OFF\", \"ON\"],\n    \"copy\": {\"min\": 1, \"max\": 999},\n"
                "    \"chain\": [\"OFF\", \"ON\"],\n    \"brit\": {\"min\": -20, \"max\": 20},\n"
                "    \"cont\": {\"min\": -20, \"max\": 20},\n"
                "    \"half\": [\"ErrorDiffusion\", \"Binary\", \"Dither\"],\n"
                "    \"hcut\": [\"OFF\", \"ON\"],\n    \"nocut\": [\"OFF\", \"ON\"],\n"
                "    \"trimtape\": [\"OFF\", \"ON\"],\n    \"cut\": [\"OFF\", \"ON\"],\n"
                "    \"cutlabel\": {\"min\": 0, \"max\": 99},\n    \"mirro\": [\"OFF\", \"ON\"],\n"
                "    \"reso\": [\"360\", \"720\"],\n    \"margin\": {\"min\": 0, \"max\": 50},\n"
                "    \"media\": [\"kxS3.5mm\", \"kxS6mm\", \"kxS9mm\", \"kxS12mm\", \"kxS18mm\", "
                "\"kxS24mm\", \"kxS36mm\", \"kxHS6mm\", \"kxHS9mm\", \"kxHS12mm\", \"kxHS18mm\", "
                "\"kxHS24mm\"]\n"
                "  },\n"
                "  \"disagreements\": []\n"
                "}\n");

  // Without the printer the PPD is not read.
  const RunResult no_ppd = RunProgram(Kxlabels(), {"--json", "--check", kModel});
  // With both options given, --json decides the form of the output and --check still decides the
  // status, which is 0 here because nothing disagrees.
  EXPECT_EQ(no_ppd.status, 0) << no_ppd.err;
  EXPECT_NE(no_ppd.out.find("\"printer\": null,\n  \"ppd_used\": false"), std::string::npos);
  // null says that the PPD was not looked at; false would say that it was read and lacks the
  // format.
  EXPECT_NE(no_ppd.out.find("\"ppd\": null"), std::string::npos);

  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ReadFile(files[i]), before[i]) << files[i];
  }
  EXPECT_EQ(ListFolder("/tmp"), std::vector<std::string>{});      // no debug log
  EXPECT_EQ(ListFolder("/var/tmp"), std::vector<std::string>{});  // no rc name file
}

// What the JSON allows of an option is what kxprintset would take: the func
// file's enabled items and ranges, read by kxprintset's rules.
TEST_F(KxlabelsTest, GivesWhatTheFuncFileAllowsOfEachOption) {
  // The first case gives its range backwards, and "999~1" still reads as 1 to 999; options that
  // the section does not name allow only 0 or nothing. In the second, "~5" has no lower end and
  // starts at 0. In the third, the header differs only in its capitals and is not taken for the
  // section.
  const struct {
    const char* selection_lines;  // the func file's [SelectionItem] section
    std::vector<std::string> expected;
  } cases[] = {
      {"[SelectionItem]\nCollate = {ON}\nCopies = {\"999~1\"}\n",
       {"\"collate\": [\"ON\"]", "\"copy\": {\"min\": 1, \"max\": 999}",
        "\"brit\": {\"min\": 0, \"max\": 0}", "\"media\": []"}},
      // Blanks go before the header is looked at; an unclosed list drops its last piece.
      {"[Selection Item]\nHalftone = {ErrorDiffusion,Dither\nCopies = {\"~5\"}\n",
       {"\"half\": [\"ErrorDiffusion\"]", "\"copy\": {\"min\": 0, \"max\": 5}"}},
      // Not the selection section: nothing is allowed but 0.
      {"[selectionitem]\nCollate = {OFF,ON}\nCopies = {\"1~999\"}\n",
       {"\"collate\": []", "\"copy\": {\"min\": 0, \"max\": 0}"}},
  };
  for (const auto& test : cases) {
    // The func file is written anew in full, so nothing of the case before is left and no reset is
    // needed. The Shelf line stays in place, so only what the options allow varies.
    WriteFile(
        FuncPath(kModel),
        std::string(test.selection_lines) + "[CustomTape]\n" + kFixtureShelfSpecId + "/Shelf\n",
        0666);
    const RunResult json = RunProgram(Kxlabels(), {"--json", kModel});
    ASSERT_EQ(json.status, 0) << json.err;
    // The search for the members starts here because the same keys stand earlier, under
    // "settings", with the current values.
    const size_t allowed = json.out.find("\"allowed\": {");
    ASSERT_NE(allowed, std::string::npos) << json.out;
    for (const std::string& member : test.expected) {
      EXPECT_NE(json.out.find(member, allowed), std::string::npos)
          << test.selection_lines << " gives no " << member << "\n"
          << json.out;
    }
  }
}

// Each state of the files, with what --check says, the presence that the
// JSON gives the fixture's Shelf, and the status of --check.
TEST_F(KxlabelsTest, NamesEachDisagreementAndEndsWithStatusOne) {
  // `make` damages the files after the fixture is written. `disagreements` is in the order in
  // which the report gives them, without newlines. `selected` is false when Shelf has no func file
  // line, even though Media still holds its spec id. The expected paths are worked out once,
  // before any reset, so a reset must not change them.
  const struct {
    const char* state;
    std::function<void()> make;
    std::vector<std::string> disagreements;
    std::string shelf_files;
    bool selected;
  } kCases[] = {
      {"agreeing files",
       [] {},
       {},
       "\"func\": true, \"paperinf\": true, \"imaging_area\": true, \"ppd\": true",
       true},
      // kxprintset knows no format of the Media value then.
      {"no func line",
       [] { DropShelfFrom(FuncPath(kModel)); },
       {MissingFrom("func file", FuncPath(kModel)), DanglingMedia(kFixtureShelfSpecId)},
       "\"func\": false, \"paperinf\": true, \"imaging_area\": true, \"ppd\": true",
       false},
      {"no paperinf line",
       [] { DropShelfFrom(PaperinfPath(kModel)); },
       {MissingFrom("paperinf file", PaperinfPath(kModel))},
       "\"func\": true, \"paperinf\": false, \"imaging_area\": true, \"ppd\": true",
       true},
      {"no ImagingArea line",
       [] { DropShelfFrom(ImagingAreaPath(kModel)); },
       {MissingFrom("ImagingArea file", ImagingAreaPath(kModel))},
       "\"func\": true, \"paperinf\": true, \"imaging_area\": false, \"ppd\": true",
       true},
      {"no PPD entries",
       [] { DropShelfFrom(PpdPath(kPrinter)); },
       {MissingFrom("PPD", PpdPath(kPrinter))},
       "\"func\": true, \"paperinf\": true, \"imaging_area\": true, \"ppd\": false",
       true},
      {"a dangling Media value",
       [] {
         // The old Media line goes first, so the file ends up with one. The new id differs from
         // Shelf's only in its last four characters, which shows that the whole id is compared. A
         // MediaSize line would stay, since it does not hold "Media=".
         WriteFile(RcPath(kModel),
                   WithoutLinesHolding(ReadFile(RcPath(kModel)), "Media=") +
                       "Media=KxL_kxS12mm__050A0327FFFF\n",
                   0666);
       },
       {DanglingMedia("KxL_kxS12mm__050A0327FFFF")},
       "\"func\": true, \"paperinf\": true, \"imaging_area\": true, \"ppd\": true",
       false},
      // kxprintset offers the first line of a name; the report tells of the
      // other, and of nothing else the other format's lines lack.
      {"two func file lines of one name",
       [] {
         // The other format gets its lines in all four files; were one left out, a missing line
         // would be reported as well and the expected list would no longer be one message.
         Append(FuncPath(kModel), std::string(kOtherShelf) + "/Shelf\n");
         // 707 is the length of a 50 mm label at 360 dpi: 50 x 360 / 25.43859649 is 707.59, cut to
         // a whole number.
         Append(PaperinfPath(kModel), std::string(kOtherShelf) + "/Shelf:\t234\t707\n");
         // The same label in points: 234 dots x 72 / 360 is 46.80, and 50 mm x 72 / 25.43859649 is
         // 141.52.
         Append(ImagingAreaPath(kModel),
                std::string(kOtherShelf) + "\t:\t0.00\t0.00\t46.80\t141.52\n");
         Append(PpdPath(kPrinter), "*PageSize " + std::string(kOtherShelf) + "/Shelf:\t\"  \"\n");
       },
       {"the func file's line for \"Shelf\" (" + std::string(kOtherShelf) +
        ") repeats the name or spec id of an earlier line, and kxprintset passes it over"},
       "\"func\": true, \"paperinf\": true, \"imaging_area\": true, \"ppd\": true",
       true},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.state);
    // The reset, the fixture and the damage must come in this order: a file that an earlier case
    // changed or added to would otherwise bring its disagreement into this one.
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    test.make();

    const RunResult check = RunProgram(Kxlabels(), {"--check", kModel, kPrinter});
    std::string lines;
    std::string json_list;
    for (const std::string& disagreement : test.disagreements) {
      lines += disagreement + "\n";
      // Builds the list as the JSON lays it out: the first item after a line break, later ones
      // after a comma and a line break, each indented by four blanks.
      json_list += (json_list.empty() ? "\n    " : ",\n    ") + JsonQuoted(disagreement);
    }
    // An empty list is "[]" on one line; one with items has its closing bracket on a line of its
    // own.
    json_list = test.disagreements.empty() ? "[]" : "[" + json_list + "\n  ]";
    EXPECT_EQ(check.status, test.disagreements.empty() ? 0 : 1);
    EXPECT_EQ(check.out, test.disagreements.empty()
                             ? "The files of lt7100 and the PPD of office agree.\n"
                             : lines);
    // Disagreements are the result of --check and not errors, so they go to standard output and
    // leave this stream empty.
    EXPECT_EQ(check.err, "");

    const RunResult json = RunProgram(Kxlabels(), {"--json", kModel, kPrinter});
    EXPECT_EQ(json.status, 0);  // only --check reports a disagreement by status
    EXPECT_NE(json.out.find(ShelfJson(test.shelf_files, test.selected)), std::string::npos)
        << json.out;
    // The closing brace and the end of the document are part of the search, so a further
    // disagreement after the expected ones makes it fail.
    EXPECT_NE(json.out.find("\"disagreements\": " + json_list + "\n}\n"), std::string::npos)
        << json.out;

    const RunResult table = RunProgram(Kxlabels(), {kModel, kPrinter});
    EXPECT_EQ(table.status, 0);
    // Compares two truths: the heading with these lines right below it is found exactly when
    // disagreements are expected. For agreeing files `lines` is empty, so the heading alone must
    // be absent.
    EXPECT_EQ(table.out.find("\nDisagreements:\n" + lines) != std::string::npos,
              !test.disagreements.empty())
        << table.out;
  }
}

TEST_F(KxlabelsTest, ErrorsEndWithStatusTwoAndTheSystemsText) {
  // `err` is the whole of standard error. The last case has no names at all and gets the bare
  // usage line, without the "kxlabels: " that the other messages start with.
  const struct {
    const char* state;
    std::function<void()> make;
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {"an unknown model",
       [] {},
       {"lt9999"},
       "kxlabels: unknown model 'lt9999' (the models are lr310, lr320, lr420ht, lt5500us, "
       "lt7100n, lt7100, lt7300wf)\n"},
      {"no func file",
       [] { std::remove(FuncPath(kModel).c_str()); },
       {kModel},
       "kxlabels: " + FuncPath(kModel) + ": No such file or directory\n"},
      {"an rc file that is a folder",
       [] {
         // The file has to go before a folder can take its name; writing "x" below that path then
         // makes the folder.
         std::remove(RcPath(kModel).c_str());
         WriteFile(RcPath(kModel) + "/x", "");
       },
       {kModel},
       "kxlabels: " + RcPath(kModel) + ": Is a directory\n"},
      {"no PPD for the printer",
       [] {},
       {kModel, "nosuch"},
       "kxlabels: " + PpdPath("nosuch") + ": No such file or directory\n"},
      {"a section header after the settings",
       [] { Append(RcPath(kModel), "[again]\n"); },
       {kModel},
       "kxlabels: " + RcPath(kModel) + ": invalid printer name at rc-file\n"},
      {"no model", [] {}, {}, "usage: kxlabels [--json] [--check] MODEL [PRINTER]\n"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.state);
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    test.make();
    // The output form is chosen only after the files have been read, so both options must give the
    // same error.
    for (const char* option : {"--check", "--json"}) {
      // The option goes before the names. For the case without a model it is the only argument,
      // which leaves no operand.
      std::vector<std::string> args = {option};
      args.insert(args.end(), test.args.begin(), test.args.end());
      const RunResult run = RunProgram(Kxlabels(), args);
      EXPECT_EQ(run.status, 2);
      // The report is printed only once it is complete, so a failed run leaves no part of one
      // behind.
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, test.err);
    }
  }
}

// kxformatcups leaves the PPD of a roll-label model alone: with its queue
// given, the formats that kxformatlpr made are not looked for in that PPD,
// which is not read at all, and the report says so.
TEST_F(KxlabelsTest, ExpectsNoFormatInThePpdOfARollLabelModel) {
  // These files are planted beside the tape fixture, which has nothing for this model.
  for (const SampleFile& file : kLr310ModelFiles) {
    WriteFile("/opt/kelvox/lr310/bin/inf/" + std::string(file.name), file.content, 0666);
  }
  // The real tool makes the format, so the lines in the three model files are as users have them.
  const RunResult add = RunProgram(ToolPath("kxformatlpr", "lr310"),
                                   {"-P", kPrinter, "-n", "Roll", "-w", "62", "-h", "100"});
  ASSERT_EQ(add.status, 0) << add.err;
  // The spec id is read back from the files because it holds a reading of the clock and differs
  // from run to run.
  const std::string spec_id = CustomLabelSpecId("lr310", "Roll");

  const RunResult check = RunProgram(Kxlabels(), {"--check", "lr310", kPrinter});
  EXPECT_EQ(check.status, 0) << check.out;
  // The sentence leaves out the PPD although a printer was given, since that PPD had no part in
  // the check.
  EXPECT_EQ(check.out, "The files of lr310 agree.\n");
  const RunResult table = RunProgram(Kxlabels(), {"lr310", kPrinter});
  // rfind from position 0 that gives 0 means "starts with": the title and the formats are
  // compared, and the settings below them are left open. The PPD cell is "-", neither yes nor no.
  EXPECT_EQ(
      table.out.rfind("Custom label formats of lr310 (kxformatcups leaves the PPD of office "
                      "alone):\n"
                      "NAME  SPEC ID                    TAPE    WIDTH  HEIGHT  FUNC  PAPERINF"
                      "  IMAGINGAREA  PPD  MEDIA\n"
                      "Roll  " +
                          spec_id + "  kxRoll  62 mm  100 mm  yes   yes       yes          -    \n",
                      0),
      0u)
      << table.out;
  const RunResult json = RunProgram(Kxlabels(), {"--json", "lr310", kPrinter});
  EXPECT_NE(json.out.find("  \"model_name\": \"LR-310\",\n  \"tape_model\": false,\n"
                          "  \"printer\": \"office\",\n  \"ppd_used\": false,\n"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"imaging_area\": true, \"ppd\": null}"), std::string::npos) << json.out;

  // The PPD is not read: a queue without one is no error.
  EXPECT_EQ(RunProgram(Kxlabels(), {"--check", "lr310", "nosuch"}).status, 0);
}

// Plants, beside each line of the fixture's Shelf, a twin whose name is
// `name` (its length in the spec id's length field) and whose spec id is
// `spec_id`: what another user may write into the 0666 model files.
void PlantTwinOfShelf(const std::string& name, const std::string& spec_id) {
  // The PPD is left out, so a test that uses the twins must run the report without a printer, or
  // they would be missing from it.
  for (const std::string& path :
       {FuncPath(kModel), PaperinfPath(kModel), ImagingAreaPath(kModel)}) {
    std::string text = ReadFile(path);
    std::string planted;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      end = end == std::string::npos ? text.size() : end + 1;
      std::string line = text.substr(from, end - from);
      // The line itself is kept before its twin, so Shelf remains the earlier of the two.
      planted += line;
      if (const size_t at = line.find(kFixtureShelfSpecId); at != std::string::npos) {
        // Replaces as many characters as the new id has, so it must be as long as Shelf's, 25
        // characters; a shorter one would leave the end of the old id behind.
        line.replace(at, spec_id.size(), spec_id);
        // An ImagingArea line holds the spec id and no name, so there may be nothing to replace
        // here.
        if (const size_t shelf = line.find("Shelf"); shelf != std::string::npos) {
          line.replace(shelf, 5, name);
        }
        planted += line;
      }
      from = end;
    }
    WriteFile(path, planted, 0666);
  }
}

// A name that is not UTF-8 keeps its bytes in the JSON beside a display
// text; a UTF-8 name, however unusual, gets neither field.
TEST_F(KxlabelsTest, GivesTheBytesOfANameThatIsNotUtf8) {
  // The length field counts bytes, not characters: these names have 4, 6 and 8 bytes, hence 04, 06
  // and 08. The ids also differ in their last digit, as a repeated id would make the report tell
  // of a line passed over.
  PlantTwinOfShelf("\xC9lan", "KxL_kxS12mm__040A0327E241");
  PlantTwinOfShelf("\xC3\x89lan\xFF", "KxL_kxS12mm__060A0327E242");
  PlantTwinOfShelf("Shelf\xE2\x80\xAE", "KxL_kxS12mm__080A0327E243");
  const RunResult json = RunProgram(Kxlabels(), {"--json", kModel});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(
      json.out.find("{\"name\": \"\\u00c9lan\", \"name_hex\": \"c96c616e\", "
                    "\"name_text\": \"\\\\xc9lan\", \"spec_id\": \"KxL_kxS12mm__040A0327E241\""),
      std::string::npos)
      << json.out;
  // Only the stray FF is changed: the valid pair C3 89 before it stays as it is in both texts.
  EXPECT_NE(json.out.find("{\"name\": \"\xC3\x89lan\\u00ff\", \"name_hex\": \"c3896c616eff\", "
                          "\"name_text\": \"\xC3\x89lan\\\\xff\", "),
            std::string::npos)
      << json.out;
  // E2 80 AE is the valid UTF-8 form of U+202E, a control that turns the direction of text.
  // "spec_id" right after the name shows that neither extra field was written.
  EXPECT_NE(json.out.find("{\"name\": \"Shelf\xE2\x80\xAE\", \"spec_id\": "), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"name\": \"Shelf\", \"spec_id\": "), std::string::npos) << json.out;
}

// --json and --check count wherever they stand before "--"; after it they
// are names, and a refusal says so.
TEST_F(KxlabelsTest, TakesItsOptionsWhereverTheyStand) {
  // The output with the option in front is the measure for the other orders.
  const std::string json = RunProgram(Kxlabels(), {"--json", kModel, kPrinter}).out;
  const std::string check = RunProgram(Kxlabels(), {"--check", kModel, kPrinter}).out;
  const struct {
    std::vector<std::string> args;
    // Refers to one of the two strings above, which must outlive the table.
    const std::string& out;
  } taken[] = {
      {{kModel, "--json", kPrinter}, json},       {{kModel, kPrinter, "--json"}, json},
      {{kModel, kPrinter, "--check"}, check},     {{"--check", kModel, kPrinter, "--json"}, json},
      {{kModel, "--json", "--", kPrinter}, json},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.args.back());
    const RunResult run = RunProgram(Kxlabels(), c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  const std::string usage = "usage: kxlabels [--json] [--check] MODEL [PRINTER]\n";
  // The first line has three names, one too many, so the hint about "--" comes before the usage.
  // The second has two, a count that is allowed, so it gets as far as the search for the model and
  // fails there without the hint.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--", kModel, kPrinter, "--json"},
       "kxlabels: --json after -- reads as a name: put it before --\n" + usage},
      // A model named so after "--" is taken at its word.
      {{"--", "--check", kModel},
       "kxlabels: unknown model '--check' (the models are lr310, lr320, lr420ht, lt5500us, "
       "lt7100n, lt7100, lt7300wf)\n"},
  };
  for (const auto& c : refused) {
    const RunResult run = RunProgram(Kxlabels(), c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// The table's media row, its blanks made one.
std::string MediaRow(const std::string& table) {
  // The newline and the blank tie the match to the start of the row and to the whole option name.
  // Without such a row, `at + 1` wraps to 0 and the table's first line comes back, which equals no
  // expected row.
  const size_t at = table.find("\n-media ");
  std::string row;
  for (const char c : table.substr(at + 1, table.find('\n', at + 1) - at - 1)) {
    // A blank is added only when the row does not already end in one, so "-media     Media
    // Shelf" becomes "-media Media Shelf" and the expected rows do not depend on column widths.
    if (c != ' ' || !row.ends_with(' ')) {
      row += c;
    }
  }
  return row;
}

// The media as the rc file names it, by the model's own key first: a
// roll-label model's MediaSize (which kxformatlpr writes when it deletes the
// format that Media named), else Media, else none; never a medium that no
// line names.
TEST_F(KxlabelsTest, GivesTheMediaAsTheRcFileNamesIt) {
  for (const SampleFile& file : kLr310ModelFiles) {
    WriteFile("/opt/kelvox/lr310/bin/inf/" + std::string(file.name), file.content, 0666);
  }
  const auto expect_media = [](const std::string& model, const std::string& row,
                               const std::string& json) {
    SCOPED_TRACE(model + ": " + row);
    const RunResult table = RunProgram(Kxlabels(), {model});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(MediaRow(table.out), row) << table.out;
    const RunResult report = RunProgram(Kxlabels(), {"--json", model});
    // The text that follows is part of the search, so the media must be the last setting and
    // "media_key" must stand right before "allowed".
    EXPECT_NE(report.out.find(json + "\n  \"allowed\""), std::string::npos) << report.out;
  };
  // `key` comes as finished JSON, a name in its quotes or null, while `value` gets its quotes
  // here.
  const auto json = [](const std::string& value, const std::string& key) {
    return "    \"media\": \"" + value + "\"\n  },\n  \"media_key\": " + key + ",";
  };
  // The sample rc file of the LR-310, then a custom label chosen and deleted.
  expect_media("lr310", "-media MediaSize 29X1", json("29X1", "\"MediaSize\""));
  ASSERT_EQ(RunProgram(ToolPath("kxformatlpr", "lr310"),
                       {"-P", kPrinter, "-n", "Roll", "-w", "62", "-h", "100"})
                .status,
            0);
  ASSERT_EQ(RunProgram(ToolPath("kxprintset", "lr310"), {"-P", kPrinter, "-media", "Roll"}).status,
            0);
  // MediaSize would win if it still had a line, so this row also shows that choosing a custom
  // label leaves none in the rc file.
  expect_media("lr310", "-media Media Roll", json("Roll", "\"Media\""));
  ASSERT_EQ(RunProgram(ToolPath("kxformatlpr", "lr310"), {"-P", kPrinter, "-d", "Roll"}).status, 0);
  expect_media("lr310", "-media MediaSize 29X1", json("29X1", "\"MediaSize\""));

  // The first case shows that the model's own key wins wherever its line stands, the second that
  // the last of two lines of one key counts. The last two show that a tape model takes no notice
  // of MediaSize, even when no Media line is there.
  const struct {
    const char* model;
    const char* media_lines;
    std::string row;
    std::string json;
  } cases[] = {
      {"lr310", "Media=kxS9mm\nMediaSize=38X1\n", "-media MediaSize 38X1",
       json("38X1", "\"MediaSize\"")},
      {"lr310", "MediaSize=38X1\nMediaSize=62X1\n", "-media MediaSize 62X1",
       json("62X1", "\"MediaSize\"")},
      {"lr310", "", "-media - (no line in the rc file)", json("", "null")},
      {"lt7100", "MediaSize=29X1\nMedia=kxS24mm\n", "-media Media kxS24mm",
       json("kxS24mm", "\"Media\"")},
      {"lt7100", "MediaSize=29X1\n", "-media - (no line in the rc file)", json("", "null")},
  };
  for (const auto& c : cases) {
    // The rc file is written whole, so no media line of an earlier case or of the tools is left in
    // it.
    WriteFile(RcPath(c.model), "[queue]\nCopies=2\n" + std::string(c.media_lines), 0666);
    expect_media(c.model, c.row, c.json);
  }
}

// A run of the tools holds the model folder's lock: the report waits for it.
TEST_F(KxlabelsTest, WaitsForARunThatHoldsTheModelFoldersLock) {
  FolderLock lock;
  ASSERT_TRUE(lock.LockFolderOf(FuncPath(kModel)));
  // The last argument limits how long the program may run.
  const RunResult waiting = RunProgram(Kxlabels(), {"--check", kModel, kPrinter}, "", 1);
  // Running out of time is the success here: a report that ignored the lock, or gave up on it,
  // would have ended by itself.
  EXPECT_TRUE(waiting.timed_out);
  // The lock must go before the next run, which would otherwise wait as well.
  lock.Unlock();
  EXPECT_EQ(RunProgram(Kxlabels(), {"--check", kModel, kPrinter}).status, 0);
}

// --help and --version answer on standard output and end with status 0.
TEST_F(KxlabelsTest, AnswersHelpAndVersion) {
  const RunResult help = RunProgram(Kxlabels(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kxlabels [--json] [--check] [--] MODEL [PRINTER]\n", 0), 0u)
      << help.out;
  // The models stand in the same order as in the message for an unknown model, since both take
  // them from one list.
  EXPECT_NE(help.out.find("MODEL is one of lr310, lr320, lr420ht, lt5500us, lt7100n, lt7100, "
                          "lt7300wf.\n"),
            std::string::npos)
      << help.out;
  EXPECT_EQ(help.err, "");
  const RunResult version = RunProgram(Kxlabels(), {"--version"});
  EXPECT_EQ(version.status, 0);
  // KX_VERSION is a string literal that the compiler joins to its neighbours, so the test and the
  // program must be built with the same value.
  EXPECT_EQ(version.out, "kxlabels (kx-label-tools) " KX_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace kxtest
