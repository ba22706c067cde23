// The PPDs that the label tools write, read by CUPS's own code: after every
// add and every delete the queue's PPD passes cupstestppd, and libcups's PPD
// reader lists each format as a PageSize and PageRegion choice whose text is
// the label name as the user gave it, with the paper size and printable area
// that the tools wrote. The names hold blanks, slashes, colons, quotes, "<"
// and up to 32 bytes; the PPD writes ":" and "<" in its hexadecimal form.
// Names of Latin-1 characters, such as "Étiquette", go into the sample's
// Latin-1 PPD as Latin-1 bytes, and libcups shows them as given.
#include <cups/ppd.h>

#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxtest_samples.h"
#include "tests/cups_checks.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

const char kPrinter[] = "office";
const char kModel[] = "lt7100";

// One custom label format, the tool that adds and deletes it, and the
// numbers (points) that its PPD entries must give.
struct FormatCase {
  const char* name;
  const char* program;  // "kxformatlpr" (tape-fitted, its spec id) or "kxformatcups" (alone)
  const char* width_mm;
  const char* height_mm;
  float printable_width;  // ImageableArea's upper-right x
  float paper_width;      // PaperDimension's width
  float length;           // the length of both
};

// kxformatlpr fits the width to a tape (12 mm: 150 dots, 24: 320, 36: 454,
// heat-shrink 12: 132) and bounds the length (heat-shrink at most 500 mm);
// kxformatcups alone takes the width at 25.4 mm per inch (12 mm: 170 dots,
// 36: 510). The paper is 20 dots wider than its printable area.
constexpr FormatCase kFormats[] = {
    {"Shelf", "kxformatlpr", "12", "50", 30.00f, 34.00f, 141.52f},
    {"Box A 24", "kxformatlpr", "24", "100", 64.00f, 68.00f, 283.03f},
    {"3/4 inch/tube", "kxformatcups", "12", "50", 34.00f, 38.00f, 141.52f},
    {"Bin: 12", "kxformatlpr", "36", "4", 90.80f, 94.80f, 11.32f},
    {"say \"hi\" & it's", "kxformatcups", "12", "100", 34.00f, 38.00f, 283.03f},
    {"<41> is no hex", "kxformatlpr", "12", "50", 30.00f, 34.00f, 141.52f},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "kxformatlpr", "36", "1000", 90.80f, 94.80f, 2830.34f},
    {"::::::::::::::::::::::::::::::::", "kxformatcups", "36", "1000", 102.00f, 106.00f, 2830.34f},
    {"HS: 1/2 \"tube\" <a> <3A>", "kxformatlpr", "12", "600", 26.40f, 30.40f, 1415.17f},
    // The PPD's texts are Latin-1: these names go in as Latin-1 bytes.
    {"\xc3\x89tiquette", "kxformatlpr", "12", "40", 30.00f, 34.00f, 113.21f},
    {"Caf\xc3\xa9: \xc2\xbd<\xc3\xbf", "kxformatcups", "12", "50", 34.00f, 38.00f, 141.52f},
};

// The numbers are printed with two decimals and read back as floats.
constexpr float kPointTolerance = 0.006f;

using PpdHandle = std::unique_ptr<ppd_file_t, decltype(&ppdClose)>;

PpdHandle OpenPpd(const std::string& path) {
  return PpdHandle(ppdOpenFile(path.c_str()), &ppdClose);
}

// The reader's complaint about a PPD that would not open.
std::string PpdError() {
  int line = 0;
  const ppd_status_t status = ppdLastError(&line);
  return std::string(ppdErrorString(status)) + " on line " + std::to_string(line);
}

// The choice of `option` whose text, as libcups decoded it, is `text`.
const ppd_choice_t* ChoiceByText(ppd_file_t* ppd, const char* option, const std::string& text) {
  const ppd_option_t* found = ppdFindOption(ppd, option);
  if (found == nullptr) {
    return nullptr;
  }
  for (int i = 0; i < found->num_choices; ++i) {
    if (text == found->choices[i].text) {
      return &found->choices[i];
    }
  }
  return nullptr;
}

// Whether `ppd` lists `format` as written: a PageSize and a PageRegion
// choice whose keyword is `spec_id` and whose text is the name as given, and
// the paper size and printable area of its entries.
::testing::AssertionResult ListsFormat(ppd_file_t* ppd, const FormatCase& format,
                                       const std::string& spec_id) {
  for (const char* option : {"PageSize", "PageRegion"}) {
    const ppd_choice_t* choice = ChoiceByText(ppd, option, format.name);
    if (choice == nullptr || spec_id != choice->choice) {
      return ::testing::AssertionFailure()
             << "no " << option << " choice " << spec_id << " with the text " << format.name;
    }
  }
  const ppd_size_t* paper = ppdPageSize(ppd, spec_id.c_str());
  if (paper == nullptr) {
    return ::testing::AssertionFailure() << "no size " << spec_id;
  }
  const float read[] = {paper->width,  paper->length, paper->left,
                        paper->bottom, paper->right,  paper->top};
  const float written[] = {format.paper_width,     format.length, 0.0f, 0.0f,
                           format.printable_width, format.length};
  for (size_t i = 0; i < std::size(read); ++i) {
    if (std::fabs(read[i] - written[i]) > kPointTolerance) {
      return ::testing::AssertionFailure()
             << "size " << spec_id << " reads width " << paper->width << ", length "
             << paper->length << ", printable area " << paper->left << " " << paper->bottom << " "
             << paper->right << " " << paper->top;
    }
  }
  return ::testing::AssertionSuccess();
}

// The whole verdict on one format in the queue's PPD: cupstestppd passes it
// and libcups reads the format as written.
::testing::AssertionResult CupsTakesFormat(const std::string& path, const FormatCase& format,
                                           const std::string& spec_id) {
  ::testing::AssertionResult tested = PassesCupstestppd(path);
  if (!tested) {
    return tested;
  }
  const PpdHandle ppd = OpenPpd(path);
  if (ppd == nullptr) {
    return ::testing::AssertionFailure() << PpdError();
  }
  return ListsFormat(ppd.get(), format, spec_id) << "\nPPD:\n" << ReadFile(path);
}

class CupsPpdTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    for (const SampleFile& file : kLt7100ModelFiles) {
      WriteFile("/opt/kelvox/lt7100/bin/inf/" + std::string(file.name), file.content, 0666);
    }
    WriteFile(PpdPath(kPrinter), kOfficePpd, 0644);
  }

  // Adds or deletes a format with its tool, under its installed name.
  static RunResult Run(const FormatCase& format, bool add) {
    std::vector<std::string> args = {"-P", kPrinter};
    if (add) {
      args.insert(args.end(), {"-n", format.name, "-w", format.width_mm, "-h", format.height_mm});
    } else {
      args.insert(args.end(), {"-d", format.name});
    }
    return RunProgram(ToolPath(format.program, kModel), args);
  }

  // Checks that libcups reads the PPD and lists every format of `present`
  // as written and none of `gone`, and that the default is still the
  // model's standard tape.
  void ExpectFormats(std::span<const FormatCase> present, std::span<const FormatCase> gone) {
    const PpdHandle ppd = OpenPpd(PpdPath(kPrinter));
    ASSERT_NE(ppd, nullptr) << PpdError() << "\n" << ReadFile(PpdPath(kPrinter));
    for (const FormatCase& format : present) {
      EXPECT_TRUE(ListsFormat(ppd.get(), format, spec_ids_[format.name])) << format.name;
    }
    for (const FormatCase& format : gone) {
      SCOPED_TRACE(format.name);
      EXPECT_EQ(ChoiceByText(ppd.get(), "PageSize", format.name), nullptr);
      EXPECT_EQ(ChoiceByText(ppd.get(), "PageRegion", format.name), nullptr);
      EXPECT_EQ(ppdPageSize(ppd.get(), spec_ids_[format.name].c_str()), nullptr);
    }
    ppdMarkDefaults(ppd.get());
    const ppd_choice_t* marked = ppdFindMarkedChoice(ppd.get(), "PageSize");
    ASSERT_NE(marked, nullptr);
    EXPECT_STREQ(marked->choice, "kxS12mm");
  }

  std::map<std::string, std::string> spec_ids_;  // by label name
};

TEST_F(CupsPpdTest, EveryAddAndDeleteLeavesAPpdThatCupsReadsAsWritten) {
  const std::string original = ReadFile(PpdPath(kPrinter));
  ASSERT_TRUE(PassesCupstestppd(PpdPath(kPrinter)));
  ExpectFormats({}, {});

  const std::span<const FormatCase> all(kFormats);
  for (size_t i = 0; i < all.size(); ++i) {
    const FormatCase& format = all[i];
    SCOPED_TRACE(std::string("adding ") + format.name);
    const RunResult add = Run(format, true);
    ASSERT_EQ(add.status, 0) << add.out << add.err;
    EXPECT_EQ(add.out, "");
    // kxformatlpr hands its spec id to kxformatcups; kxformatcups alone
    // makes one of its own, with no tape in it.
    if (std::string(format.program) == "kxformatlpr") {
      spec_ids_[format.name] = CustomLabelSpecId(kModel, format.name);
      ASSERT_EQ(spec_ids_[format.name].size(), 25u);
    } else {
      const PpdHandle ppd = OpenPpd(PpdPath(kPrinter));
      ASSERT_NE(ppd, nullptr) << PpdError();
      const ppd_choice_t* size = ChoiceByText(ppd.get(), "PageSize", format.name);
      ASSERT_NE(size, nullptr) << ReadFile(PpdPath(kPrinter));
      spec_ids_[format.name] = size->choice;
      EXPECT_EQ(spec_ids_[format.name].size(), 25u);
      EXPECT_EQ(spec_ids_[format.name].rfind("KxL_kxCustom_", 0), 0u);
    }
    ASSERT_TRUE(PassesCupstestppd(PpdPath(kPrinter)));
    ExpectFormats(all.first(i + 1), {});
  }

  for (size_t i = 0; i < all.size(); ++i) {
    const FormatCase& format = all[i];
    SCOPED_TRACE(std::string("deleting ") + format.name);
    const RunResult del = Run(format, false);
    ASSERT_EQ(del.status, 0) << del.out << del.err;
    EXPECT_EQ(del.out, "");
    ASSERT_TRUE(PassesCupstestppd(PpdPath(kPrinter)));
    ExpectFormats(all.subspan(i + 1), all.first(i + 1));
  }
  // Nothing else of the PPD was touched.
  EXPECT_EQ(ReadFile(PpdPath(kPrinter)), original);
}

// The checks have teeth: a format entry broken the way a faulty writer could
// break it fails cupstestppd or does not read back as written. (cupstestppd
// alone passes some of these: a raw colon cuts the name, a missing number
// leaves the area empty.)
TEST_F(CupsPpdTest, ABrokenFormatEntryFailsTheChecks) {
  const FormatCase& format = kFormats[3];  // "Bin: 12", with a colon
  const RunResult add = Run(format, true);
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  const std::string written = ReadFile(PpdPath(kPrinter));
  const std::string id = CustomLabelSpecId(kModel, format.name);
  ASSERT_EQ(id.size(), 25u);
  ASSERT_TRUE(CupsTakesFormat(PpdPath(kPrinter), format, id));

  struct Breakage {
    const char* what;
    std::string good;
    std::string bad;
  };
  const std::string size = "*PageSize " + id + "/Bin<3A> 12:\t";
  const Breakage breakages[] = {
      {"colon written as it is", size, "*PageSize " + id + "/Bin: 12:\t"},
      {"PageSize without its colon", size, "*PageSize " + id + "/Bin<3A> 12\t"},
      {"unterminated value", size + "\"          \"\n", size + "\"          \n"},
      {"PageSize twice", size + "\"          \"\n", size + "\"\"\n" + size + "\"\"\n"},
      {"no PageRegion choice", "*PageRegion " + id + "/Bin<3A> 12:\t\t\"          \"\n", ""},
      {"ImageableArea short of a number", "\"0.00 0.00 90.80 11.32\"", "\"0.00 0.00 90.80\""},
      {"PaperDimension with decimal commas", "\"94.80 11.32\"", "\"94,80 11,32\""},
  };
  for (const Breakage& breakage : breakages) {
    SCOPED_TRACE(breakage.what);
    const size_t at = written.find(breakage.good);
    ASSERT_NE(at, std::string::npos) << written;
    std::string broken = written;
    broken.replace(at, breakage.good.size(), breakage.bad);
    WriteFile(PpdPath(kPrinter), broken);
    EXPECT_FALSE(CupsTakesFormat(PpdPath(kPrinter), format, id));
  }
}

}  // namespace
}  // namespace kxtest
