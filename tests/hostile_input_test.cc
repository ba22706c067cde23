// Hostile input: command-line values with control bytes, very long ones,
// numbers at and beyond every bound; files with lines over 1023 bytes, NUL
// bytes, CRLF line ends and no final newline; symbolic links planted where
// the programs make their copies and in the shared folders. Every case ends
// in a clear message or the documented outcome: never a crash, a hang, or a
// file changed that should not change. The label tools copy every line they
// do not edit byte for byte, however hostile; kxprintset rewrites its rc
// file from its option table, reading lines of at most 1023 bytes.
//
// The suite prints the cases it ran and the crashes, hangs and wrongly
// changed files it found (goal: none).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {
namespace {

constexpr const char* kModel = "lt7100";
constexpr const char* kPrinter = "office";
constexpr int kTimeLimitSeconds = 60;

// Figures of the whole suite.
struct Figures {
  int cases = 0;
  int crashes = 0;
  int hangs = 0;
  int wrongly_changed = 0;
};
Figures gFigures;

const std::string kInt64Max = "9223372036854775807";
const std::string kTwoTo63 = "9223372036854775808";
const std::string k100KB(100 * 1024, '7');

// Runs a program of a model within the time limit; counts and fails a
// crash (a signal, or a sanitizer's report) and a hang.
RunResult RunBounded(const std::string& program, const std::vector<std::string>& args,
                     const std::string& model = kModel) {
  const RunResult result = RunProgram(ToolPath(program, model), args, "", kTimeLimitSeconds);
  ++gFigures.cases;
  if (result.timed_out) {
    ++gFigures.hangs;
    ADD_FAILURE() << program << " hung";
  } else if (result.status >= 128 || result.err.find("Sanitizer") != std::string::npos ||
             result.err.find("runtime error") != std::string::npos) {
    ++gFigures.crashes;
    ADD_FAILURE() << program << " crashed: status " << result.status << "\n" << result.err;
  }
  return result;
}

// The five fixture files, byte for byte.
std::vector<std::string> FixtureFiles(const std::string& model = kModel) {
  return {ReadFile(PpdPath(kPrinter)), ReadFile(FuncPath(model)), ReadFile(PaperinfPath(model)),
          ReadFile(RcPath(model)), ReadFile(ImagingAreaPath(model))};
}

// Checks that no fixture file changed since `before`; counts those that did.
void ExpectUnchanged(const std::vector<std::string>& before, const std::string& context,
                     const std::string& model = kModel) {
  const std::vector<std::string> after = FixtureFiles(model);
  for (size_t i = 0; i < before.size(); ++i) {
    if (after[i] != before[i]) {
      ++gFigures.wrongly_changed;
      ADD_FAILURE() << context << ": fixture file " << i << " changed";
    }
  }
}

// The usage listings' first lines.
const std::string kLprUsage = "===========================\n LPRng Paper Size Tool (v 0.2)\t";
const std::string kCupsUsage = "===========================\n CUPS Paper Size Tool (v 0.2)\n";

class HostileInputTest : public SandboxTest {
 protected:
  // Prints the suite's figures once, after its last test.
  static void TearDownTestSuite() {
    std::printf(
        "hostile input: cases run: %d, crashes: %d, hangs: %d, files changed that should not "
        "have: %d\n",
        gFigures.cases, gFigures.crashes, gFigures.hangs, gFigures.wrongly_changed);
  }

  void SetUp() override {
    SandboxTest::SetUp();
    WriteTapeFixture(kModel, kPrinter);
  }
};

// --- Command lines ---

// kxprintset: numbers at and beyond every bound, control bytes, long
// values. A number is read as strtol reads it and taken as 32 bits, so one
// past the 32-bit range wraps; the func file's range then decides.
TEST_F(HostileInputTest, PrintSetValues) {
  const struct {
    std::vector<std::string> pairs;
    int status;
    const char* copies;  // the saved Copies when the run saves
  } cases[] = {
      {{"-copy", "0"}, 12, nullptr},
      {{"-copy", "1"}, 0, "1"},
      {{"-copy", "999"}, 0, "999"},
      {{"-copy", "1000"}, 12, nullptr},
      {{"-copy", "-1"}, 12, nullptr},
      {{"-copy", "2147483647"}, 12, nullptr},
      {{"-copy", "2147483648"}, 12, nullptr},  // -2147483648 in 32 bits
      {{"-copy", "4294967297"}, 0, "1"},       // 1 in 32 bits
      {{"-copy", kInt64Max}, 12, nullptr},     // -1 in 32 bits
      {{"-copy", kTwoTo63}, 12, nullptr},      // strtol stops at the largest, -1
      {{"-copy", "-" + kTwoTo63}, 12, nullptr},
      {{"-copy", k100KB}, 12, nullptr},
      {{"-copy", " 5"}, 0, "5"},
      {{"-copy", "5\n"}, 0, "5"},
      {{"-copy", "\x01"}, 12, nullptr},  // no digits: 0
      {{"-brit", "-21"}, 12, nullptr},
      {{"-brit", "65556"}, 12, nullptr},
      {{"-half", "Binary\n"}, 2, nullptr},
      {{"-half",
        "Bin\x7f"
        "ary"},
       2,
       nullptr},
      {{"-media", "Shelf\r"}, 2, nullptr},
      {{"-media", "\x1b[2J"}, 2, nullptr},
      {{"-media", k100KB}, 2, nullptr},
      {{"-" + k100KB, "1"}, 2, nullptr},
      {{"-rcfile", "/tmp/rc\nfile", "-copy", "3"}, 1, nullptr},
      {{"-rcfile", "/" + k100KB, "-copy", "3"}, 2, nullptr},
  };
  for (const auto& c : cases) {
    const std::string context = c.pairs[0] + " " + c.pairs[1].substr(0, 40);
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    const std::vector<std::string> before = FixtureFiles();
    std::vector<std::string> args = {"-P", kPrinter};
    args.insert(args.end(), c.pairs.begin(), c.pairs.end());
    const RunResult result = RunBounded("kxprintset", args);
    EXPECT_EQ(result.status, c.status) << context << ": " << result.err.substr(0, 200);
    if (c.copies == nullptr) {
      EXPECT_TRUE(result.err.starts_with("Error: ")) << context;
      ExpectUnchanged(before, context);
      continue;
    }
    std::string rc = before[3];
    rc.replace(rc.find("\nCopies=1\n"), 10, "\nCopies=" + std::string(c.copies) + "\n");
    EXPECT_EQ(ReadFile(RcPath(kModel)), rc) << context;
  }
  // The printer name is shown, never used as a path.
  for (const std::string& printer : {std::string("\x1b]0;title\x07"), "../" + k100KB}) {
    const std::vector<std::string> before = FixtureFiles();
    const RunResult listing = RunBounded("kxprintset", {"-P", printer});
    EXPECT_EQ(listing.status, 0);
    EXPECT_TRUE(listing.out.starts_with("Usage on " + printer + ":\n"));
    ExpectUnchanged(before, "listing");
  }
}

// kxformatlpr: widths and heights at and beyond every bound, on a tape and
// a roll-label model; names with control bytes; long values. A value that
// is refused gives the usage listing and touches nothing; one that is
// accepted gives a format with the fitted width and height in its spec id.
TEST_F(HostileInputTest, LabelToolSizesAndNames) {
  const struct {
    std::string model;
    std::string name;
    std::string width;
    std::string height;
    const char* spec_id_fields;  // tag, name length, width, height; null: refused
  } cases[] = {
      {"lt7100", "W", "0", "50", nullptr},
      {"lt7100", "W", "1", "50", "KxL_kxS3.5mm_0101032"},
      {"lt7100", "W", "36", "50", "KxL_kxS36mm__011F032"},
      {"lt7100", "W", "37", "50", nullptr},
      {"lt7100", "W", kInt64Max, "50", nullptr},
      {"lt7100", "W", kTwoTo63, "50", nullptr},
      {"lt7100", "W", "-1", "50", nullptr},
      {"lt7100", "W", k100KB, "50", nullptr},
      {"lt7100", "H", "12", "0", nullptr},
      {"lt7100", "H", "12", "1", "KxL_kxS12mm__010A004"},
      {"lt7100", "H", "12", "36", "KxL_kxS12mm__010A024"},
      {"lt7100", "H", "12", "37", "KxL_kxS12mm__010A025"},
      {"lt7100", "H", "12", kInt64Max, "KxL_kxS12mm__010A3E8"},
      {"lt7100", "H", "12", kTwoTo63, nullptr},
      {"lt7100", "H", "12", "-1", nullptr},
      {"lt7100", "HS tube", "36", kInt64Max, nullptr},
      {"lt7100", "HS tube", "24", kInt64Max, "KxL_kxHS24mm_07121F4"},
      {"lr310", "R", "1", "1", "KxL_kxRoll___0101001"},
      {"lr310", "R", "37", "36", "KxL_kxRoll___0125024"},
      {"lr310", "R", kInt64Max, "50", nullptr},
      {"lr310", "R", "50", kInt64Max, nullptr},
      {"lr310", "R", kTwoTo63, "50", nullptr},
      {"lt7100", "Tab\tName", "12", "50", nullptr},
      {"lt7100", "Line\rEnd", "12", "50", nullptr},
      {"lt7100", "Esc\x1b[2J", "12", "50", nullptr},
      {"lt7100", "Del\x7f", "12", "50", nullptr},
      {"lt7100", std::string(33, 'n'), "12", "50", nullptr},
      {"lt7100", k100KB, "12", "50", nullptr},
      {"lt7100", "%s%n%x", "12", "50", "KxL_kxS12mm__060A032"},
      {"lt7100", std::string(32, 'n'), "12", "50", "KxL_kxS12mm__200A032"},
  };
  for (const auto& c : cases) {
    const std::string context = c.model + " " + c.name.substr(0, 40) + " -w " +
                                c.width.substr(0, 40) + " -h " + c.height.substr(0, 40);
    ResetSandbox();
    WriteTapeFixture(c.model, kPrinter);
    const std::vector<std::string> before = FixtureFiles(c.model);
    const RunResult result = RunBounded(
        "kxformatlpr", {"-P", kPrinter, "-n", c.name, "-w", c.width, "-h", c.height}, c.model);
    EXPECT_EQ(result.status, 0) << context << ": " << result.out.substr(0, 200);
    if (c.spec_id_fields == nullptr) {
      EXPECT_TRUE(result.out.starts_with(kLprUsage)) << context;
      ExpectUnchanged(before, context, c.model);
      continue;
    }
    const std::string id = CustomLabelSpecId(c.model, c.name);
    EXPECT_TRUE(id.starts_with(c.spec_id_fields)) << context << ": " << id;
    EXPECT_EQ(Occurrences(ReadFile(PaperinfPath(c.model)), id + "/" + c.name + ":\t"), 1)
        << context;
    EXPECT_EQ(Occurrences(ReadFile(ImagingAreaPath(c.model)), id + "\t:\t"), 1) << context;
    if (c.model != "lr310") {  // kxformatcups serves the tape models only
      EXPECT_EQ(Occurrences(ReadFile(PpdPath(kPrinter)), id + "/" + c.name + ":"), 4) << context;
    }
    // The format goes again as it came, whatever its name holds.
    EXPECT_EQ(RunBounded("kxformatlpr", {"-P", kPrinter, "-d", c.name}, c.model).status, 0)
        << context;
    ExpectUnchanged(before, context + ", added and deleted", c.model);
  }
  // Printer names and names to delete beyond their bounds.
  ResetSandbox();
  WriteTapeFixture(kModel, kPrinter);
  const std::vector<std::string> before = FixtureFiles();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-P", k100KB, "-d", "Shelf"},
        {"-P", std::string(1025, 'p'), "-d", "Shelf"},
        {"-P", kPrinter, "-d", k100KB},
        {"-P", kPrinter, "-d", "Shelf\n"},
        {"-P", kPrinter, "-d", ""}}) {
    const RunResult result = RunBounded("kxformatlpr", args);
    EXPECT_EQ(result.status, 0) << args[1].size() << " " << args[3].size();
    EXPECT_TRUE(result.out.starts_with(kLprUsage)) << args[1].size() << " " << args[3].size();
  }
  ExpectUnchanged(before, "long printer and delete names");
}

// kxformatcups: sizes at and beyond every bound, long and hostile values.
// The width must keep its product with 360 in 64 bits.
TEST_F(HostileInputTest, CupsToolValues) {
  const std::string widest = "25620477880152155";  // INT64_MAX / 360
  const struct {
    std::vector<std::string> args;
    bool added;
  } cases[] = {
      {{"-n", "W", "-w", "0", "-h", "50"}, false},
      {{"-n", "W", "-w", "-1", "-h", "50"}, false},
      {{"-n", "W", "-w", "1", "-h", "1"}, true},
      {{"-n", "W", "-w", widest, "-h", "50"}, true},
      {{"-n", "W", "-w", "25620477880152156", "-h", "50"}, false},
      {{"-n", "W", "-w", kInt64Max, "-h", "50"}, false},
      {{"-n", "W", "-w", kTwoTo63, "-h", "50"}, false},
      {{"-n", "H", "-w", "12", "-h", "0"}, false},
      {{"-n", "H", "-w", "12", "-h", "-1"}, false},
      {{"-n", "H", "-w", "12", "-h", kInt64Max}, true},
      {{"-n", "H", "-w", "12", "-h", kTwoTo63}, false},
      {{"-n", "H", "-w", "12", "-h", k100KB}, false},
      {{"-n", "Ctl\x01", "-w", "12", "-h", "50"}, false},
      {{"-n", "S", "-w", "12", "-h", "50", "-specid", "%s%n%x"}, false},
      {{"-n", "S", "-w", "12", "-h", "50", "-specid", "KxL%n%s%x%n%s010A03270000"}, false},
      {{"-n", "S", "-w", "12", "-h", "50", "-specid", "KxL_kxS12mm__010A0327E240"}, true},
      {{"-n", "S", "-w", "12", "-h", "50", "-specid", "Kx\nL"}, false},
      {{"-n", "S", "-w", "12", "-h", "50", "-specid", k100KB}, false},
      {{"-n", "S", "-w", "12", "-h", "50", "-show", k100KB}, false},
      {{"-n", "S", "-w", "12", "-h", "50", "-show", kTwoTo63}, false},
  };
  for (const auto& c : cases) {
    const std::string context = c.args[1] + " " + c.args[3].substr(0, 40) + " " +
                                c.args[5].substr(0, 40) + " " + std::to_string(c.args.size());
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    const std::vector<std::string> before = FixtureFiles();
    std::vector<std::string> args = {"-P", kPrinter};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = RunBounded("kxformatcups", args);
    EXPECT_EQ(result.status, 0) << context;
    if (!c.added) {
      EXPECT_TRUE(result.out.starts_with(kCupsUsage)) << context;
      ExpectUnchanged(before, context);
      continue;
    }
    EXPECT_EQ(result.out, "") << context;
    EXPECT_EQ(Occurrences(ReadFile(PpdPath(kPrinter)), "/" + c.args[1] + ":"), 4) << context;
    EXPECT_EQ(RunBounded("kxformatcups", {"-P", kPrinter, "-d", c.args[1]}).status, 0) << context;
    ExpectUnchanged(before, context + ", added and deleted");
  }
  // Printer names that make no PPD path of this folder, or none at all.
  for (const std::string& printer :
       {std::string("../ppd/office"), std::string(1006, 'p'), "/" + k100KB}) {
    const std::vector<std::string> before = FixtureFiles();
    const RunResult result = RunBounded("kxformatcups", {"-P", printer, "-d", "Shelf"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with(kCupsUsage));
    ExpectUnchanged(before, "printer " + printer.substr(0, 20));
  }
  const RunResult too_long =
      RunBounded("kxformatcups", {"-P", std::string(1005, 'p'), "-d", "Shelf"});
  EXPECT_EQ(too_long.status, 1);
  EXPECT_EQ(too_long.out, "File name too long\n");
}

// --- Files ---

// A hostile line and where it goes into a fixture file.
struct HostileLine {
  const char* what;
  std::string line;
};

std::vector<HostileLine> HostileLines() {
  return {
      {"a line of 1023 bytes", std::string(1022, 'a') + "\n"},
      {"a line of 1024 bytes", std::string(1023, 'b') + "\n"},
      {"a line of 2000 bytes", "#" + std::string(1998, 'c') + "\n"},
      {"a line of 3 MiB", std::string(3 << 20, 'd') + "\n"},
      {"NUL bytes", std::string("nul\0inside\0", 11) + "\n"},
      {"a NUL before an anchor", std::string("x\0[CustomTape] *CloseUI: *PageSize", 34) + "\n"},
      {"a CRLF line end", "carriage return\r\n"},
      {"a lone CR", "carriage\rreturn\n"},
  };
}

// Puts `lines` into `content` after the first line that holds `after`.
std::string WithLines(const std::string& content, const std::string& lines,
                      const std::string& after = "") {
  const size_t first = content.find('\n', content.find(after)) + 1;
  return content.substr(0, first) + lines + content.substr(first);
}

// All hostile lines, one after the other.
std::string AllHostileLines() {
  std::string lines;
  for (const HostileLine& hostile : HostileLines()) {
    lines += hostile.line;
  }
  return lines;
}

const std::vector<std::string>& RewrittenFiles() {
  static const std::vector<std::string> paths = {PpdPath(kPrinter), FuncPath(kModel),
                                                 PaperinfPath(kModel), RcPath(kModel),
                                                 ImagingAreaPath(kModel)};
  return paths;
}

// The hostile lines, in each file the label tools rewrite, pass an add and
// a delete of a format unchanged: after both, every file is byte for byte
// what it was.
TEST_F(HostileInputTest, HostileLinesPassThroughTheLabelToolsUnchanged) {
  for (const std::string& path : RewrittenFiles()) {
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    WriteFile(path, WithLines(ReadFile(path), AllHostileLines()));
    const std::vector<std::string> before = FixtureFiles();
    RunResult result =
        RunBounded("kxformatlpr", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "30"});
    EXPECT_EQ(result.status, 0) << path << ": " << result.out;
    const std::string after_add = ReadFile(path);
    for (const HostileLine& hostile : HostileLines()) {
      EXPECT_EQ(Occurrences(after_add, hostile.line), 1) << hostile.what << " in " << path;
    }
    const std::string id = CustomLabelSpecId(kModel, "Box");
    EXPECT_EQ(Occurrences(ReadFile(FuncPath(kModel)), id + "/Box\n"), 1) << path;
    result = RunBounded("kxformatlpr", {"-P", kPrinter, "-d", "Box"});
    EXPECT_EQ(result.status, 0) << path << ": " << result.out;
    ExpectUnchanged(before, "hostile lines in " + path + ", added and deleted");
  }
}

// A delete rewrites every file with the format's lines taken out and the rc
// line that names it reset; the hostile lines around them stay.
TEST_F(HostileInputTest, HostileLinesSurviveADeleteOfEveryFile) {
  for (const std::string& path : RewrittenFiles()) {
    WriteFile(path, WithLines(ReadFile(path), AllHostileLines()));
  }
  const RunResult result = RunBounded("kxformatlpr", {"-P", kPrinter, "-d", "Shelf"});
  EXPECT_EQ(result.status, 0) << result.out;
  for (const std::string& path : RewrittenFiles()) {
    const std::string after = ReadFile(path);
    for (const HostileLine& hostile : HostileLines()) {
      EXPECT_EQ(Occurrences(after, hostile.line), 1) << hostile.what << " in " << path;
    }
    EXPECT_EQ(after.find(kFixtureShelfSpecId), std::string::npos) << path;
  }
  EXPECT_NE(ReadFile(RcPath(kModel)).find("\nMedia=kxS12mm\n"), std::string::npos);
}

// Files without a final newline: the label tools keep the last line as it
// is; a line appended to a paperinf or ImagingArea file gets a line of its
// own, the last line its newline.
TEST_F(HostileInputTest, FilesWithoutAFinalNewline) {
  const std::vector<std::string>& paths = RewrittenFiles();
  for (const std::string& path : paths) {
    std::string content = ReadFile(path);
    content.pop_back();
    WriteFile(path, content);
  }
  const std::vector<std::string> before = FixtureFiles();
  RunResult result =
      RunBounded("kxformatlpr", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "30"});
  EXPECT_EQ(result.status, 0) << result.out;
  const std::string id = CustomLabelSpecId(kModel, "Box");
  ASSERT_EQ(id.size(), 25u);
  EXPECT_EQ(ReadFile(PaperinfPath(kModel)), before[2] + "\n" + id + "/Box:\t150\t424\n");
  EXPECT_EQ(ReadFile(ImagingAreaPath(kModel)),
            before[4] + "\n" + id + "\t:\t0.00\t0.00\t30.00\t84.91\n");
  EXPECT_EQ(ReadFile(RcPath(kModel)), before[3]);
  // The delete of Shelf keeps each last line's missing newline.
  ResetSandbox();
  WriteTapeFixture(kModel, kPrinter);
  for (const std::string& path : paths) {
    WriteFile(path, ReadFile(path) + "# last line");
  }
  result = RunBounded("kxformatlpr", {"-P", kPrinter, "-d", "Shelf"});
  EXPECT_EQ(result.status, 0) << result.out;
  for (const std::string& path : paths) {
    EXPECT_TRUE(ReadFile(path).ends_with("\n# last line")) << path;
  }
}

// Every line of `text` ended by CR LF instead of LF.
std::string WithCrLf(const std::string& text) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') {
      converted += '\r';
    }
    converted += c;
  }
  return converted;
}

// Files written with CR LF line ends throughout. The label tools find
// their anchors and names as before and keep every CR; kxprintset takes a
// CR for part of a value, as its line rules say: numbers read as before,
// items and spec ids followed by a CR match nothing, and a section header
// followed by one opens no section.
TEST_F(HostileInputTest, FilesWithCrLfLineEnds) {
  for (const std::string& path : RewrittenFiles()) {
    WriteFile(path, WithCrLf(ReadFile(path)));
  }
  const std::vector<std::string> before = FixtureFiles();
  RunResult result =
      RunBounded("kxformatlpr", {"-P", kPrinter, "-n", "Box", "-w", "12", "-h", "30"});
  EXPECT_EQ(result.status, 0) << result.out;
  const std::string id = CustomLabelSpecId(kModel, "Box");
  EXPECT_TRUE(ReadFile(FuncPath(kModel)).find("[CustomTape]\r\n" + id + "/Box\n") !=
              std::string::npos);
  EXPECT_EQ(Occurrences(ReadFile(PpdPath(kPrinter)), "/Box:"), 4);
  result = RunBounded("kxformatlpr", {"-P", kPrinter, "-d", "Box"});
  EXPECT_EQ(result.status, 0) << result.out;
  ExpectUnchanged(before, "CR LF files, added and deleted");

  // No section opens: the item is refused and nothing is saved.
  result = RunBounded("kxprintset", {"-P", kPrinter, "-half", "Binary"});
  EXPECT_EQ(result.status, 11) << result.err;
  ExpectUnchanged(before, "CR LF func file");

  // With a plain func file the rc file is saved with LF line ends: the
  // numbers as read, every other option at its start value but Halftone,
  // and Media at the fallback item, since "<spec id>\r" names no label.
  WriteTapeFixture(kModel, kPrinter);
  WriteFile(RcPath(kModel), WithCrLf(ReadFile(RcPath(kModel))));
  result = RunBounded("kxprintset", {"-P", kPrinter, "-half", "Binary"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(RcPath(kModel)),
            "[office]\nCollate=OFF\nCopies=1\nChain=OFF\nBrightness=0\nContrast=0\n"
            "Halftone=Binary\nHalfCut=ON\nNoCut=ON\nTrimTape=OFF\nAutoTypeCut=OFF\n"
            "CutLabel=0\nMirror=OFF\nResolution=360\nMargin=0\nMedia=kxHS18mm\n");
}

// kxprintset reads lines of at most 1023 bytes: a longer line is read in
// pieces, a NUL ends a line's text, and CR is no blank. Whatever the rc
// and func files hold, the run ends with a message or a whole rc file.
TEST_F(HostileInputTest, PrintSetReadsHostileFiles) {
  const struct {
    const char* what;
    std::string func_lines;  // put into the func file's selection section
    std::string rc_lines;    // put at the end of the rc file
    const char* expect;      // a line the saved rc file holds
  } cases[] = {
      {"a comment of 2000 bytes", "", "#" + std::string(1999, 'c') + "\n", "Copies=1\n"},
      {"a setting after 1023 bytes", "", "#" + std::string(1022, 'c') + "Copies=7\n", "Copies=7\n"},
      {"a line of 3 MiB", "", std::string(3 << 20, 'x') + "\n", "Copies=1\n"},
      {"a NUL in a setting", "", std::string("Copies=5\0 9", 11) + "\n", "Copies=5\n"},
      {"a CR after a number", "", "Copies=6\r\n", "Copies=6\n"},
      {"a CR after an item", "", "Mirror=ON\r\n", "Mirror=OFF\n"},
      {"a control byte in a key", "", "Co\x01pies=8\n", "Copies=1\n"},
      {"no final newline", "", "Copies=9", "Copies=9\n"},
      {"a func line of 70000 bytes", "#" + std::string(69999, 'f') + "\n", "", "Copies=1\n"},
      {"a func range cut by a NUL", std::string("Copies = {\"1~\0 9\"}", 18) + "\n", "",
       "Copies=1\n"},
      {"a custom label without a length", "KxL_kxS12mm__zz0A0327E240/Bad\n", "", "Copies=1\n"},
      {"a custom label too long", "KxL_kxS12mm__FF0A0327E240/Long\n", "", "Copies=1\n"},
      {"a custom label cut short", "KxL_kxS12mm__05\n", "", "Copies=1\n"},
  };
  for (const auto& c : cases) {
    ResetSandbox();
    WriteTapeFixture(kModel, kPrinter);
    WriteFile(FuncPath(kModel),
              WithLines(ReadFile(FuncPath(kModel)), c.func_lines, "[SelectionItem]"));
    WriteFile(RcPath(kModel), ReadFile(RcPath(kModel)) + c.rc_lines);
    const RunResult result = RunBounded("kxprintset", {"-P", kPrinter, "-half", "Binary"});
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    const std::string saved = ReadFile(RcPath(kModel));
    EXPECT_NE(saved.find(std::string("\n").append(c.expect)), std::string::npos) << c.what;
    EXPECT_NE(saved.find("\nHalftone=Binary\n"), std::string::npos) << c.what;
    EXPECT_NE(saved.find(std::string("\nMedia=") + kFixtureShelfSpecId + "\n"), std::string::npos)
        << c.what;
    EXPECT_EQ(Occurrences(saved, "\n"), 16) << c.what;
  }
  // A section header that ends in CR opens no section: every item is
  // refused, and the rc file stays as it was.
  ResetSandbox();
  WriteTapeFixture(kModel, kPrinter);
  std::string func = ReadFile(FuncPath(kModel));
  func.replace(func.find("[SelectionItem]\n"), 16, "[SelectionItem]\r\n");
  WriteFile(FuncPath(kModel), func);
  const std::vector<std::string> before = FixtureFiles();
  const RunResult refused = RunBounded("kxprintset", {"-P", kPrinter, "-half", "Binary"});
  EXPECT_EQ(refused.status, 11);
  EXPECT_EQ(refused.err,
            "Error: -half Binary :prohibited item is selected !!\n"
            "kxprintset_lt7100: the func file allows no setting of -half on this model\n");
  ExpectUnchanged(before, "a CR after the section header");
}

// --- Planted links ---

// What a planted link points at.
struct LinkTarget {
  const char* what;
  std::string path;
};

// Symbolic links planted at every copy a run makes and at the fixed paths
// in /tmp and /var/tmp: the run never writes through them, the link's
// target stays as it was, and the run succeeds, leaves no copy behind and
// makes its change.
TEST_F(HostileInputTest, PlantedLinksAreNeverFollowed) {
  const std::string victim = "/var/tmp/victim";
  const std::string absent = "/var/tmp/absent";
  const std::string folder = "/var/tmp/folder";
  const std::string tmp_rc = "/tmp/queue rc";
  const std::string rc = RcPath(kModel);
  const std::string ppd = PpdPath(kPrinter);
  const std::vector<std::string> save = {"-P", kPrinter, "-copy", "5"};
  const std::vector<std::string> lpr_delete = {"-P", kPrinter, "-d", "Shelf"};
  const std::vector<std::string> add = {"-P", kPrinter, "-n", "Box", "-w", "9", "-h", "30"};
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string planted;
    std::vector<std::string> rewrites;  // files the run rewrites anyway
    std::string changed = {};           // a file that shows the run's change
    std::string change = {};            // what that file holds afterwards
  } plants[] = {
      {"kxprintset", save, rc + ".$$$", {rc}, rc, "Copies=5\n"},
      {"kxprintset",
       save,
       "/var/tmp/lprng_office_rcname",
       {rc},
       "/var/tmp/lprng_office_rcname",
       rc},
      {"kxprintset",
       save,
       "/tmp/kxlt_lprng_debuglog.txt",
       {rc},
       "/tmp/kxlt_lprng_debuglog.txt",
       "SetNumericalParam: check(1) index(1) val(5)"},
      {"kxprintset",
       {"-P", kPrinter, "-rcfile", tmp_rc, "-copy", "5"},
       tmp_rc + ".$$$",
       {},
       tmp_rc,
       "Copies=5\n"},
      {"kxformatcups", {"-P", kPrinter, "-d", "Shelf"}, ppd + ".$$$", {ppd}},
      {"kxformatcups", add, ppd + ".$$$", {ppd}, ppd, "/Box:"},
      {"kxformatlpr", lpr_delete, ppd + ".$$$", {ppd, rc}},
      {"kxformatlpr", lpr_delete, FuncPath(kModel) + ".$$$", {ppd, rc}},
      {"kxformatlpr", lpr_delete, PaperinfPath(kModel) + ".$$$", {ppd, rc}},
      {"kxformatlpr", lpr_delete, rc + ".$$$", {ppd, rc}},
      {"kxformatlpr", lpr_delete, ImagingAreaPath(kModel) + ".$$$", {ppd, rc}},
      {"kxformatlpr", add, FuncPath(kModel) + ".$$$", {ppd}, FuncPath(kModel), "/Box\n"},
      {"kxformatlpr", add, ImagingAreaPath(kModel) + ".$$$", {ppd}, FuncPath(kModel), "/Box\n"},
  };
  const LinkTarget targets[] = {
      {"a file", victim},  {"nothing", absent}, {"a folder", folder},
      {"the rc file", rc}, {"the PPD", ppd},
  };
  for (const auto& plant : plants) {
    for (const LinkTarget& target : targets) {
      const std::string context =
          plant.program + " " + plant.args[2] + ", link at " + plant.planted + " to " + target.what;
      ResetSandbox();
      WriteTapeFixture(kModel, kPrinter);
      WriteFile(tmp_rc, ReadFile(rc));
      WriteFile(victim, "precious\n", 0666);
      std::filesystem::create_directories(folder);
      ASSERT_EQ(symlink(target.path.c_str(), plant.planted.c_str()), 0) << context;
      const std::string target_before = ReadFile(target.path);
      const RunResult result = RunBounded(plant.program, plant.args);
      EXPECT_EQ(result.status, 0) << context << ": " << result.out << result.err;
      // A copy is gone once in place; the rc name file and the debug log are
      // made afresh.
      struct stat st {};
      const bool is_copy = plant.planted.ends_with(".$$$");
      EXPECT_EQ(lstat(plant.planted.c_str(), &st) == 0 && S_ISREG(st.st_mode), !is_copy) << context;
      for (const std::string& name :
           ListFolder(std::filesystem::path(plant.planted).parent_path())) {
        EXPECT_FALSE(name.ends_with(".$$$")) << context << ": " << name << " left behind";
      }
      if (!plant.changed.empty()) {
        EXPECT_NE(ReadFile(plant.changed).find(plant.change), std::string::npos)
            << context << ": " << plant.changed;
      }
      const bool rewritten = std::find(plant.rewrites.begin(), plant.rewrites.end(), target.path) !=
                             plant.rewrites.end();
      if (!rewritten && ReadFile(target.path) != target_before) {
        ++gFigures.wrongly_changed;
        ADD_FAILURE() << context << ": the link's target changed";
      }
      EXPECT_FALSE(Exists(absent)) << context;
      EXPECT_TRUE(ListFolder(folder).empty()) << context;
      EXPECT_EQ(ReadFile(victim), "precious\n") << context;
      EXPECT_EQ(ModeOf(victim), 0666u) << context;
    }
  }
}

}  // namespace
}  // namespace kxtest
