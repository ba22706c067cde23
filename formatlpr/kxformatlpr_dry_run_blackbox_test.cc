// Black-box tests of kxformatlpr --dry-run: the real program and the real
// kxformatcups, in the private sandbox. A dry run changes nothing, says
// what the run would change, and where the run would not be done it says
// and ends exactly as the run does.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxtest_samples.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

// Checks a dry run against the real run of the same command, in the same sandbox with the same
// files. Each test records the state of the five files and of the folders around them, does the
// dry runs, sees that the state is still the same, and in the tests that compare the two then lets
// the real run go. The real run has to come last, since it may change what a dry run would look
// at. Where the run would be done, the files it really changes must be those that the dry run
// named; where it would not, status and outputs must agree.
const std::string kLt7100Inf = "/opt/kelvox/lt7100/bin/inf";
const std::string kLr310Inf = "/opt/kelvox/lr310/bin/inf";

// The sample LR-310, as the driver package lays it out.
void WriteLr310Sample() {
  // Mode 0666 is how these files are laid out here, unlike the PPD, which is written as 0644. No
  // PPD is part of this sample; a test that needs one has to write it.
  for (const SampleFile& file : kLr310ModelFiles) {
    WriteFile(kLr310Inf + "/" + file.name, file.content, 0666);
  }
}

// The five files a run may change, in the order of the JSON document.
std::vector<std::string> RunFiles(const std::string& model) {
  // State and Changed depend on this order: a place in Changed's result stands for the file at the
  // same place here.
  return {PpdPath("office"), FuncPath(model), PaperinfPath(model), RcPath(model),
          ImagingAreaPath(model)};
}

// What stands at `path`: a file's bytes, or what else is there.
std::string Content(const std::string& path) {
  // symlink_status looks at the link itself, so a PPD that is a link is told apart from the file
  // it points to. With the error argument a missing path gives a status and not an exception.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  // The prefix keeps a file's bytes from being mistaken for one of the two fixed answers below.
  if (std::filesystem::is_regular_file(status)) {
    return "file:" + ReadFile(path);
  }
  return std::filesystem::exists(status) ? "no regular file" : "none";
}

// All that a run may leave behind: the five files, and the names in their
// folders (copies, the undo journal), in /tmp and in /var/tmp.
std::vector<std::string> State(const std::string& model) {
  // The five files come first, one entry each, then one entry for each folder. Changed reads the
  // first five by number, so nothing may be put before them.
  std::vector<std::string> state;
  for (const std::string& path : RunFiles(model)) {
    state.push_back(path + ": " + Content(path));
  }
  // Listing the folders catches what the files' bytes cannot show: a journal, a temporary copy or
  // a file made under a new name.
  for (const std::string& folder :
       {"/opt/kelvox/" + model + "/bin/inf", std::string("/etc/cups/ppd"), std::string("/tmp"),
        std::string("/var/tmp")}) {
    std::string names = folder + ":";
    for (const std::string& name : ListFolder(folder)) {
      names += " " + name;
    }
    state.push_back(names);
  }
  return state;
}

RunResult Lpr(const std::string& model, std::vector<std::string> words,
              const std::vector<std::string>& switches, const std::string& argv0 = "") {
  // The options have to stand before the switches on the command line, so the switches are added
  // at the end of the words.
  words.insert(words.end(), switches.begin(), switches.end());
  return RunProgram(ToolPath("kxformatlpr", model), words, argv0);
}

// The status and the standard output a JSON document gives, read by
// Python's json module: the document must be JSON.
std::string StatusAndStdoutOf(const std::string& json) {
  // The document is passed as an argument, which the Python code reads as sys.argv[1]. It prints
  // the status, a newline and the decoded standard output, so the escapes in the document are
  // undone by a reader that kxformatlpr has no part in.
  const RunResult python =
      RunProgram("/usr/bin/python3", {"-c",
                                      "import json, sys\n"
                                      "d = json.loads(sys.argv[1])\n"
                                      "sys.stdout.write('%d\\n%s' % (d['status'], d['stdout']))\n",
                                      json});
  // A document that Python cannot read gives a text that no expected value equals, and the failure
  // then shows Python's own message.
  return python.status == 0 ? python.out : "not JSON: " + python.err;
}

// Which of the five files differ between two states.
std::vector<bool> Changed(const std::vector<std::string>& before,
                          const std::vector<std::string>& after) {
  std::vector<bool> changed;
  // Only the entries of the five files are compared; the folders' entries after them are left out.
  for (int file = 0; file < 5; ++file) {
    changed.push_back(before[file] != after[file]);
  }
  return changed;
}

// The undo journal of the lt7100, whose bound the JSON document gives.
std::string JournalPath() {
  return kLt7100Inf + "/kxformatlpr.undo";
}

// The clock fields a dry run leaves open ("?????") as MaskSpecIdClocks
// masks a made spec id's.
std::string SpecIdLayoutMasked(std::string text) {
  for (size_t at = text.find("?????"); at != std::string::npos; at = text.find("?????", at)) {
    text.replace(at, 5, "#####");
  }
  return text;
}

class DryRunTest : public SandboxTest {};

// On every path where the run would not make its change, the dry run gives
// its status and every byte it prints, on both outputs; with --json the
// document holds the same status and standard output. Neither dry run
// leaves a trace.
TEST_F(DryRunTest, SaysAndEndsAsTheRunWhereItWouldNotBeDone) {
  const std::string tool = ToolPath("kxformatcups", "lt7100");
  const std::vector<std::string> add = {"-P", "office", "-n", "Box", "-w", "12", "-h", "50"};
  const std::vector<std::string> del = {"-P", "office", "-d", "Shelf"};
  const struct {
    const char* what;
    std::string model;
    std::vector<std::string> command;
    std::function<void(FolderMount&)> set_up;
    int status;        // the run's
    std::string says;  // part of what the run prints, on either output
    std::string argv0 = "";
  } cases[] = {
      {"no switches", "lt7100", {}, nullptr, 0, "no arguments given"},
      {"a width no tape has",
       "lt7100",
       {"-P", "office", "-n", "Box", "-w", "40", "-h", "50"},
       nullptr,
       0,
       "-w 40: no tape of this model is that wide"},
      {"-n and -d",
       "lt7100",
       {"-P", "office", "-n", "Box", "-d", "Box", "-w", "12", "-h", "50"},
       nullptr,
       0,
       "-n and -d given together"},
      {"a printer kxformatcups refuses",
       "lt7100",
       {"-P", "a/b", "-d", "Shelf"},
       nullptr,
       0,
       "holds no \"/\""},
      {"a name holding no model", "lt7100", del, nullptr, 0, "kxformat is invalid",
       "/usr/bin/kxformat"},
      {"a name not there",
       "lt7100",
       {"-P", "office", "-d", "Nope"},
       nullptr,
       0,
       "Not found 'Nope'"},
      {"no PPD, delete",
       "lt7100",
       {"-P", "nosuch", "-d", "Shelf"},
       nullptr,
       255,
       "No such file or directory\nkxformatlpr_lt7100: queue nosuch has no PPD: "
       "/etc/cups/ppd/nosuch.ppd: No such file or directory\n"},
      {"no PPD, add",
       "lt7100",
       {"-P", "nosuch", "-n", "Box", "-w", "12", "-h", "50"},
       nullptr,
       255,
       "12 mm tape\nkxformatlpr_lt7100: queue nosuch has no PPD: /etc/cups/ppd/nosuch.ppd: No "
       "such file or directory\n"},
      {"no model folder, delete", "lt7100", del,
       [](FolderMount&) { std::filesystem::remove_all(kLt7100Inf); }, 255,
       "No such file or directory\nkxformatlpr_lt7100: /opt/kelvox/lt7100/bin/inf: no such "
       "folder: the lt7100's model files are not installed\n"},
      {"no func file, delete", "lt7100", del,
       [](FolderMount&) { std::filesystem::remove(FuncPath("lt7100")); }, 0,
       "Not found 'Shelf'\nkxformatlpr_lt7100: /opt/kelvox/lt7100/bin/inf/kxlt7100func: no such "
       "file: the func file, which lists the lt7100's formats, is missing\n"},
      {"a PPD that is a link", "lt7100", del,
       [](FolderMount&) {
         std::filesystem::rename(PpdPath("office"), PpdPath("other"));
         ASSERT_EQ(symlink("other.ppd", PpdPath("office").c_str()), 0);
       },
       255, "kxformatlpr.undo: Too many levels of symbolic links"},
      {"no rc file, delete", "lt7100", del,
       [](FolderMount&) { std::filesystem::remove(RcPath("lt7100")); }, 255,
       "kxlt7100rc: No such file or directory"},
      {"no ImagingArea file, delete", "lt7100", del,
       [](FolderMount&) { std::filesystem::remove(ImagingAreaPath("lt7100")); }, 255,
       "ImagingArea: No such file or directory"},
      {"no paperinf file, add", "lt7100", add,
       [](FolderMount&) { std::filesystem::remove(PaperinfPath("lt7100")); }, 255,
       "paperinflt7100: No such file or directory"},
      {"no func file, add", "lt7100", add,
       [](FolderMount&) { std::filesystem::remove(FuncPath("lt7100")); }, 255,
       "kxlt7100func: no such file: the func file, which lists the lt7100's formats, is "
       "missing"},
      {"no [CustomTape] line, add", "lt7100", add,
       [](FolderMount&) { WriteFile(FuncPath("lt7100"), "[SelectionItem]\n"); }, 255,
       "no [CustomTape] line to list the label under"},
      {"no kxformatcups", "lt7100", del,
       [](FolderMount&) { std::filesystem::remove(ToolPath("kxformatcups", "lt7100")); }, 255,
       "kxformatcups_lt7100: No such file or directory"},
      {"kxformatcups not executable", "lt7100", add,
       [](FolderMount&) { chmod(ToolPath("kxformatcups", "lt7100").c_str(), 0644); }, 255,
       "kxformatcups_lt7100: Permission denied"},
      {"a read-only model folder", "lt7100", add,
       [](FolderMount& mount) { ASSERT_TRUE(mount.MakeReadOnly(kLt7100Inf)); }, 255,
       "kxformatlpr.undo: Read-only file system"},
      {"a read-only PPD folder, delete", "lt7100", del,
       [](FolderMount& mount) { ASSERT_TRUE(mount.MakeReadOnly("/etc/cups/ppd")); }, 255,
       "kxformatcups_lt7100: /etc/cups/ppd/office.ppd: Read-only file system"},
      {"lr310, a name not there",
       "lr310",
       {"-P", "office", "-d", "Nope"},
       nullptr,
       0,
       "kxformatcups_lr310 is invalid.\n\nNot found 'Nope'\n"},
      {"lr310, no ImagingArea file, add",
       "lr310",
       {"-P", "office", "-n", "Roll", "-w", "62", "-h", "100"},
       [](FolderMount&) { std::filesystem::remove(ImagingAreaPath("lr310")); },
       255,
       "ImagingArea: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSandbox();
    if (c.model == "lr310") {
      WriteLr310Sample();
    } else {
      WriteTapeFixture("lt7100", "office");
    }
    FolderMount mount;
    if (c.set_up) {
      c.set_up(mount);
    }
    const std::vector<std::string> before = State(c.model);

    const RunResult dry = Lpr(c.model, {"--dry-run"}, c.command, c.argv0);
    EXPECT_EQ(State(c.model), before);
    const RunResult json = Lpr(c.model, {"--dry-run", "--json"}, c.command, c.argv0);
    EXPECT_EQ(State(c.model), before);
    const RunResult real = Lpr(c.model, {}, c.command, c.argv0);

    EXPECT_EQ(real.status, c.status);
    EXPECT_NE((real.out + real.err).find(c.says), std::string::npos) << real.out << real.err;
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_EQ(json.status, real.status);
    EXPECT_EQ(json.err, real.err);
    EXPECT_EQ(StatusAndStdoutOf(json.out), std::to_string(real.status) + "\n" + real.out);
  }
}

// An add on a tape model: the width fitted to the tape and the height
// bounded, said as the run says them; what the run then changes is what
// the dry run said.
TEST_F(DryRunTest, AddOnATapeModel) {
  WriteTapeFixture("lt7100", "office");
  const std::vector<std::string> command = {"-P", "office", "-n", "Box", "-w", "24", "-h", "1001"};
  const std::string notes =
      "kxformatlpr_lt7100: -w 24: 22 mm, the printable width of the 24 mm tape\n"
      "kxformatlpr_lt7100: -h 1001: cut to 1000 mm, the longest label on tape\n";
  const std::vector<std::string> before = State("lt7100");

  const RunResult json = Lpr("lt7100", {"--dry-run", "--json"}, command);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, notes);
  EXPECT_EQ(json.out,
            "{\n"
            "  \"version\": 1,\n"
            "  \"action\": \"add\",\n"
            "  \"outcome\": \"done\",\n"
            "  \"status\": 0,\n"
            "  \"model\": \"lt7100\",\n"
            "  \"printer\": \"office\",\n"
            "  \"name\": \"Box\",\n"
            "  \"requested\": {\"width_mm\": 24, \"height_mm\": 1001},\n"
            "  \"made\": {\"width_mm\": 22, \"height_mm\": 1000, \"tape\": \"kxS24mm\", "
            "\"tape_tag\": \"_kxS24mm__\", \"dots\": 320, \"tape_width_mm\": 24, \"heat_shrink\": "
            "false},\n"
            "  \"spec_id\": \"KxL_kxS24mm__03163E8?????\",\n"
            "  \"files\": {\n"
            "    \"ppd\": {\"path\": \"/etc/cups/ppd/office.ppd\", \"would_change\": true, "
            "\"left_alone\": false},\n"
            "    \"func\": {\"path\": \"/opt/kelvox/lt7100/bin/inf/kxlt7100func\", "
            "\"would_change\": true},\n"
            "    \"paperinf\": {\"path\": \"/opt/kelvox/lt7100/bin/inf/paperinflt7100\", "
            "\"would_change\": true},\n"
            "    \"rc\": {\"path\": \"/opt/kelvox/lt7100/bin/inf/kxlt7100rc\", "
            "\"would_change\": false},\n"
            "    \"imaging_area\": {\"path\": \"/opt/kelvox/lt7100/bin/inf/ImagingArea\", "
            "\"would_change\": true}\n"
            "  },\n"
            "  \"pending_change\": false,\n"
            "  \"journal\": {\"path\": \"" +
                JournalPath() +
                "\", \"max_bytes\": 1343266816},\n"
                "  \"notes\": [\n"
                "    \"-w 24: 22 mm, the printable width of the 24 mm tape\",\n"
                "    \"-h 1001: cut to 1000 mm, the longest label on tape\"\n"
                "  ],\n"
                "  \"stdout\": \"\"\n"
                "}\n");

  const RunResult summary = Lpr("lt7100", {"--dry-run"}, command);
  EXPECT_EQ(summary.status, 0);
  EXPECT_EQ(summary.err, notes);
  EXPECT_EQ(summary.out,
            "Dry run, nothing changed: an add of \"Box\" on lt7100, printer office\n"
            "Size: 22 x 1000 mm (asked 24 x 1001 mm), tape _kxS24mm__, 320 dots\n"
            "Spec id: KxL_kxS24mm__03163E8????? (\"?\": the clock's, when it is made)\n"
            "  would change  PPD          /etc/cups/ppd/office.ppd\n"
            "  would change  func         /opt/kelvox/lt7100/bin/inf/kxlt7100func\n"
            "  would change  paperinf     /opt/kelvox/lt7100/bin/inf/paperinflt7100\n"
            "  unchanged     rc           /opt/kelvox/lt7100/bin/inf/kxlt7100rc\n"
            "  would change  ImagingArea  /opt/kelvox/lt7100/bin/inf/ImagingArea\n"
            "Undo journal: /opt/kelvox/lt7100/bin/inf/kxformatlpr.undo, at most 1343266816 "
            "bytes\n");
  EXPECT_EQ(State("lt7100"), before);

  const RunResult real = Lpr("lt7100", {}, command);
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(real.err, notes);
  EXPECT_EQ(Changed(before, State("lt7100")), (std::vector<bool>{true, true, true, false, true}));
  EXPECT_EQ(CustomLabelSpecId("lt7100", "Box").substr(0, 20), "KxL_kxS24mm__03163E8");
}

// An add on a roll-label model: kxformatcups refuses the model, so the PPD
// is left alone, and the size is taken as asked.
TEST_F(DryRunTest, AddOnARollLabelModelLeavesThePpdAlone) {
  const std::string kRollPpdNote =
      "kxformatlpr_lr310: the PPD of office is left alone: kxformatcups serves the tape models "
      "only\n";
  WriteLr310Sample();
  WriteFile(PpdPath("office"), kOfficePpd, 0644);
  const std::vector<std::string> command = {"-P", "office", "-n", "Roll", "-w", "62", "-h", "100"};
  const std::string refused = ToolPath("kxformatcups", "lr310") + " is invalid.\\u000a\\u000a";
  const std::vector<std::string> before = State("lr310");

  const RunResult json = Lpr("lr310", {"--dry-run", "--json"}, command);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, kRollPpdNote);
  EXPECT_EQ(
      json.out,
      "{\n"
      "  \"version\": 1,\n"
      "  \"action\": \"add\",\n"
      "  \"outcome\": \"done\",\n"
      "  \"status\": 0,\n"
      "  \"model\": \"lr310\",\n"
      "  \"printer\": \"office\",\n"
      "  \"name\": \"Roll\",\n"
      "  \"requested\": {\"width_mm\": 62, \"height_mm\": 100},\n"
      "  \"made\": {\"width_mm\": 62, \"height_mm\": 100, \"tape\": \"kxRoll\", "
      "\"tape_tag\": \"_kxRoll___\", \"dots\": 0, \"tape_width_mm\": null, \"heat_shrink\": "
      "false},\n"
      "  \"spec_id\": \"KxL_kxRoll___043E064?????\",\n"
      "  \"files\": {\n"
      "    \"ppd\": {\"path\": \"/etc/cups/ppd/office.ppd\", \"would_change\": false, "
      "\"left_alone\": true},\n"
      "    \"func\": {\"path\": \"/opt/kelvox/lr310/bin/inf/kxlr310func\", "
      "\"would_change\": true},\n"
      "    \"paperinf\": {\"path\": \"/opt/kelvox/lr310/bin/inf/paperinflr310\", "
      "\"would_change\": true},\n"
      "    \"rc\": {\"path\": \"/opt/kelvox/lr310/bin/inf/kxlr310rc\", "
      "\"would_change\": false},\n"
      "    \"imaging_area\": {\"path\": \"/opt/kelvox/lr310/bin/inf/ImagingArea\", "
      "\"would_change\": true}\n"
      "  },\n"
      "  \"pending_change\": false,\n"
      "  \"journal\": {\"path\": \"" +
          kLr310Inf + "/kxformatlpr.undo" +
          "\", \"max_bytes\": 1343266816},\n"
          "  \"notes\": [\n"
          "    \"the PPD of office is left alone: kxformatcups serves the tape models only\"\n"
          "  ],\n"
          "  \"stdout\": \"" +
          refused + refused +
          "\"\n"
          "}\n");
  const RunResult summary = Lpr("lr310", {"--dry-run"}, command);
  EXPECT_NE(summary.out.find("Size: 62 x 100 mm, as asked (a roll-label model)\n"),
            std::string::npos)
      << summary.out;
  EXPECT_NE(summary.out.find("  left alone    PPD          /etc/cups/ppd/office.ppd\n"),
            std::string::npos)
      << summary.out;
  EXPECT_EQ(State("lr310"), before);

  // The real run says it once, for the delete and the add it makes.
  const RunResult real = Lpr("lr310", {}, command);
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(real.out,
            "/opt/kelvox/lr310/bin/lpd/kxformatcups_lr310 is invalid.\n\n"
            "/opt/kelvox/lr310/bin/lpd/kxformatcups_lr310 is invalid.\n\n");
  EXPECT_EQ(real.err, kRollPpdNote);
  EXPECT_EQ(Changed(before, State("lr310")), (std::vector<bool>{false, true, true, false, true}));
}

// A delete: the format's spec id, and the rc file that selects it falls
// back to the default media.
TEST_F(DryRunTest, DeleteOfAFormatTheRcFileSelects) {
  WriteTapeFixture("lt7100", "office");
  const std::vector<std::string> command = {"-P", "office", "-d", "Shelf"};
  const std::vector<std::string> before = State("lt7100");

  const RunResult json = Lpr("lt7100", {"--dry-run", "--json"}, command);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out,
            "{\n"
            "  \"version\": 1,\n"
            "  \"action\": \"delete\",\n"
            "  \"outcome\": \"done\",\n"
            "  \"status\": 0,\n"
            "  \"model\": \"lt7100\",\n"
            "  \"printer\": \"office\",\n"
            "  \"name\": \"Shelf\",\n"
            "  \"requested\": null,\n"
            "  \"made\": null,\n"
            "  \"spec_id\": \"" +
                std::string(kFixtureShelfSpecId) +
                "\",\n"
                "  \"files\": {\n"
                "    \"ppd\": {\"path\": \"/etc/cups/ppd/office.ppd\", \"would_change\": true, "
                "\"left_alone\": false},\n"
                "    \"func\": {\"path\": \"/opt/kelvox/lt7100/bin/inf/kxlt7100func\", "
                "\"would_change\": true},\n"
                "    \"paperinf\": {\"path\": \"/opt/kelvox/lt7100/bin/inf/paperinflt7100\", "
                "\"would_change\": true},\n"
                "    \"rc\": {\"path\": \"/opt/kelvox/lt7100/bin/inf/kxlt7100rc\", "
                "\"would_change\": true},\n"
                "    \"imaging_area\": {\"path\": \"/opt/kelvox/lt7100/bin/inf/ImagingArea\", "
                "\"would_change\": true}\n"
                "  },\n"
                "  \"pending_change\": false,\n"
                "  \"journal\": {\"path\": \"" +
                JournalPath() +
                "\", \"max_bytes\": 1343266816},\n"
                "  \"notes\": [],\n"
                "  \"stdout\": \"\"\n"
                "}\n");
  EXPECT_EQ(State("lt7100"), before);

  EXPECT_EQ(Lpr("lt7100", {}, command).status, 0);
  EXPECT_EQ(Changed(before, State("lt7100")), (std::vector<bool>{true, true, true, true, true}));
}

// An add that replaces the format the rc file selects: the dry run says,
// in the run's own line, that the rc file would select the new format,
// whose spec id it gives with the clock's fields open.
TEST_F(DryRunTest, AddThatReplacesTheSelectedFormat) {
  WriteTapeFixture("lt7100", "office");
  const std::vector<std::string> command = {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "60"};
  const std::string fitted =
      "kxformatlpr_lt7100: -w 12: 10 mm, the printable width of the 12 mm tape\n";
  // The line up to the spec id is the same in both runs. The dry run ends it with open digits, the
  // real run with the id it made.
  const std::string kept = "kxformatlpr_lt7100: " + RcPath("lt7100") +
                           ": Media keeps \"Shelf\" selected, under its new spec id ";
  const std::vector<std::string> before = State("lt7100");

  const RunResult summary = Lpr("lt7100", {"--dry-run"}, command);
  EXPECT_EQ(summary.status, 0);
  // 03C is the height of 60 mm. The width asked, 12, appears as the fitted 0A.
  EXPECT_EQ(summary.err, fitted + kept + "KxL_kxS12mm__050A03C?????\n");
  EXPECT_NE(summary.out.find("  would change  rc           " + RcPath("lt7100") + "\n"),
            std::string::npos)
      << summary.out;
  const RunResult json = Lpr("lt7100", {"--dry-run", "--json"}, command);
  // In the document the rc entry stands directly before imaging_area, so this text can only match
  // if it is the rc file that would change.
  EXPECT_NE(json.out.find("\"would_change\": true},\n    \"imaging_area\""), std::string::npos)
      << json.out;
  EXPECT_EQ(State("lt7100"), before);

  const RunResult real = Lpr("lt7100", {}, command);
  EXPECT_EQ(real.status, 0);
  const std::string id = CustomLabelSpecId("lt7100", "Shelf");
  EXPECT_EQ(real.err, fitted + kept + id + "\n");
  EXPECT_EQ(Changed(before, State("lt7100")), (std::vector<bool>{true, true, true, true, true}));
  // The newline in front makes sure that Media begins a line of its own and is not the tail of
  // some other key.
  EXPECT_NE(ReadFile(RcPath("lt7100")).find("\nMedia=" + id + "\n"), std::string::npos);
}

// A journal that a killed run left is the real run's to undo: the dry run
// tells of it and leaves it.
TEST_F(DryRunTest, LeavesTheJournalOfAnUnfinishedChange) {
  WriteTapeFixture("lt7100", "office");
  const std::string journal = kLt7100Inf + "/kxformatlpr.undo";
  // The journal holds one line and no more, and the dry run is expected to report it, not to act
  // on it.
  WriteFile(journal, "kxformatlpr undo journal 2\n", 0600);
  const std::vector<std::string> before = State("lt7100");

  const RunResult json = Lpr("lt7100", {"--dry-run", "--json"}, {"-P", "office", "-d", "Shelf"});

  EXPECT_EQ(json.status, 0);
  // The wording differs from that of a real run, which says that it undoes the change itself. Here
  // the reader is told that the answer rests on files that may still be half changed.
  EXPECT_EQ(json.err, "kxformatlpr_lt7100: " + journal +
                          ": a kxformatlpr change was left unfinished; a real run undoes it "
                          "first; this dry run looks at the files as they are\n");
  EXPECT_NE(json.out.find("  \"pending_change\": true,\n"), std::string::npos) << json.out;
  EXPECT_EQ(State("lt7100"), before);
  // The state lists the folder's names but not the journal's content, so the bytes are checked
  // apart from it.
  EXPECT_EQ(ReadFile(journal), "kxformatlpr undo journal 2\n");
}

// The options go before the switches, in either order; "--json" alone,
// or an option after a switch, is a switch that the command line refuses.
// The options stand wherever a switch may; a word in a value's place is a
// value, whatever it says.
TEST_F(DryRunTest, OptionsStandWhereverASwitchMay) {
  WriteTapeFixture("lt7100", "office");
  const std::vector<std::string> before = State("lt7100");
  const struct {
    std::vector<std::string> words;
    std::string refused;  // why the command line is refused; "" for a dry run
  } cases[] = {
      {{"--json", "--dry-run", "-P", "office", "-d", "Shelf"}, ""},
      {{"--dry-run", "--json", "-P", "office", "-d", "Shelf"}, ""},
      {{"-P", "office", "-d", "Shelf", "--dry-run", "--json"}, ""},
      {{"-P", "office", "--json", "-d", "Shelf", "--dry-run"}, ""},
      {{"--json", "-P", "office", "-d", "Shelf"}, "--json: no such switch"},
      // "--dry-run" as the name -n gives is no option.
      {{"--json", "-P", "office", "-n", "--dry-run", "-w", "12"}, "--json: no such switch"},
      {{"--dry-run", "--dry-run", "--json", "-P", "office", "-d", "Shelf"},
       "--dry-run: no such switch"},
      {{"--dry-run", "-P", "office", "--json", "-d"}, "-d: no value given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1] + " " + c.words[2]);
    const RunResult result = Lpr("lt7100", c.words, {});
    EXPECT_EQ(result.status, 0);
    if (c.refused.empty()) {
      EXPECT_EQ(result.out.rfind("{\n  \"version\": 1,\n  \"action\": \"delete\",\n", 0), 0u)
          << result.out;
    } else {
      // The usage listing, or a dry run's document that says so.
      const bool usage = result.out.rfind("===========================\n", 0) == 0 ||
                         result.out.find("\"outcome\": \"usage\"") != std::string::npos;
      EXPECT_TRUE(usage) << result.out;
      EXPECT_NE(result.err.find(c.refused), std::string::npos) << result.err;
    }
    EXPECT_EQ(State("lt7100"), before);
  }
}

// What a dry run's JSON document predicts: the status, which of the five
// files would change (1 or 0 each, in the document's order; "-----" when
// no files are known) and the standard output.
std::string PredictionOf(const std::string& json) {
  const RunResult python =
      RunProgram("/usr/bin/python3",
                 {"-c",
                  "import json, sys\n"
                  "d = json.loads(sys.argv[1])\n"
                  "keys = ['ppd', 'func', 'paperinf', 'rc', 'imaging_area']\n"
                  "files = ''.join('1' if d['files'][k]['would_change'] else '0' for k in keys) "
                  "if d['files'] else '-----'\n"
                  "sys.stdout.write('%d\\n%s\\n%s' % (d['status'], files, d['stdout']))\n",
                  json});
  return python.status == 0 ? python.out : "not JSON: " + python.err;
}

// The same of a real run, from what it did.
std::string EffectOf(const RunResult& run, const std::vector<std::string>& before,
                     const std::vector<std::string>& after, bool files_known) {
  std::string files;
  for (const bool changed : Changed(before, after)) {
    files += changed ? "1" : "0";
  }
  return std::to_string(run.status) + "\n" + (files_known ? files : "-----") + "\n" + run.out;
}

// Over many requests and file states, the dry run predicts the real run's
// effect: its status, which files it changes, its standard output and,
// the clock fields of a new spec id aside, its standard error.
TEST_F(DryRunTest, PredictsTheRunOverRequestsAndFileStates) {
  const std::string shelf = std::string("KxL_kxS12mm__050A0327E240");
  const struct {
    const char* what;
    std::function<void()> set_up;
  } states[] = {
      {"the fixture", [] {}},
      {"Shelf not in the paperinf file",
       [] { WriteFile(PaperinfPath("lt7100"), "kxS12mm/12 mm:\t150\t0\n"); }},
      {"no paperinf file", [] { std::filesystem::remove(PaperinfPath("lt7100")); }},
      {"an rc file that selects no format", [] { WriteFile(RcPath("lt7100"), "Copies=1\n"); }},
      {"no rc file", [] { std::filesystem::remove(RcPath("lt7100")); }},
      {"no ImagingArea file", [] { std::filesystem::remove(ImagingAreaPath("lt7100")); }},
      {"no [CustomTape] line",
       [] { WriteFile(FuncPath("lt7100"), "[SelectionItem]\nKxL_kxS12mm__050A0327E240/Shelf\n"); }},
      {"a PPD without Shelf", [] { WriteFile(PpdPath("office"), "*PPD-Adobe: \"4.3\"\n"); }},
      {"no PPD", [] { std::filesystem::remove(PpdPath("office")); }},
      {"a paperinf file that cannot be read",
       [] {
         std::filesystem::remove(PaperinfPath("lt7100"));
         std::filesystem::create_directory(PaperinfPath("lt7100"));
       }},
      {"no kxformatcups", [] { std::filesystem::remove(ToolPath("kxformatcups", "lt7100")); }},
      {"last lines without newlines",
       [] {
         for (const std::string& path : {PaperinfPath("lt7100"), ImagingAreaPath("lt7100")}) {
           std::string text = ReadFile(path);
           text.pop_back();
           WriteFile(path, text);
         }
       }},
  };
  const std::vector<std::vector<std::string>> requests = {
      {"-P", "office", "-d", "Shelf"},
      {"-P", "office", "-d", "Nope"},
      {"-P", "office", "-n", "Shelf", "-w", "12", "-h", "50"},
      {"-P", "office", "-n", "Box", "-w", "24", "-h", "1001"},
      {"-P", "office", "-n", "HS tube", "-w", "6", "-h", "2"},
      {"-P", "office", "-n", "Box", "-w", "40", "-h", "50"},
  };
  int compared = 0;
  int changing = 0;
  for (const auto& state : states) {
    for (const std::vector<std::string>& request : requests) {
      SCOPED_TRACE(std::string(state.what) + ": " + request[2] + " " + request[3]);
      ResetSandbox();
      WriteTapeFixture("lt7100", "office");
      state.set_up();
      const std::vector<std::string> before = State("lt7100");

      const RunResult dry = Lpr("lt7100", {"--dry-run"}, request);
      const RunResult json = Lpr("lt7100", {"--dry-run", "--json"}, request);
      ASSERT_EQ(State("lt7100"), before);
      const RunResult real = Lpr("lt7100", {}, request);
      const std::vector<std::string> after = State("lt7100");

      const std::string predicted = PredictionOf(json.out);
      const bool files_known = predicted.find("\n-----\n") == std::string::npos;
      EXPECT_EQ(predicted, EffectOf(real, before, after, files_known));
      EXPECT_EQ(MaskSpecIdClocks(SpecIdLayoutMasked(dry.err)), MaskSpecIdClocks(real.err));
      EXPECT_EQ(dry.status, real.status);
      ++compared;
      const std::vector<bool> changed = Changed(before, after);
      changing += std::count(changed.begin(), changed.end(), true) > 0 ? 1 : 0;
    }
  }
  std::printf("dry run against the run: %d requests and file states, %d of them changing files\n",
              compared, changing);
  // The table must reach the changes, not only the refusals.
  EXPECT_GE(changing, 20);
}

}  // namespace
}  // namespace kxtest
