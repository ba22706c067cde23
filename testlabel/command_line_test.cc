// kxtestlabel's command line.
#include "testlabel/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Puts a program name first, since ReadCommandLine starts at argv[1]. No null pointer closes the
// array, so the reader must stop by argc alone.
CommandLine Read(std::vector<const char*> args, TestLabelRequest* request, std::string* fault) {
  args.insert(args.begin(), "kxtestlabel");
  return ReadCommandLine(static_cast<int>(args.size()), args.data(), request, fault);
}

TEST(TestLabelCommandLineTest, ReadsAFormatByNameOrBySpecId) {
  TestLabelRequest request;
  std::string fault;
  ASSERT_EQ(Read({"lt7100", "office", "Shelf"}, &request, &fault), CommandLine::kRun) << fault;
  EXPECT_STREQ(request.model->pszId, "lt7100");
  EXPECT_EQ(request.printer, "office");
  EXPECT_EQ(request.name, "Shelf");
  EXPECT_FALSE(request.spec_id);
  EXPECT_FALSE(request.output);

  // ReadCommandLine clears nothing: without this reset the name would still be "Shelf", and an
  // option set by one read would count as given twice in the next.
  request = {};
  ASSERT_EQ(Read({"--spec-id", "KxL_kxS12mm__050A0327E240", "--output=-", "lt7100", "office"},
                 &request, &fault),
            CommandLine::kRun)
      << fault;
  EXPECT_EQ(request.spec_id, "KxL_kxS12mm__050A0327E240");
  EXPECT_EQ(request.output, "-");
  EXPECT_EQ(request.name, "");

  // After "--" a name may begin with "-", and options may follow operands.
  request = {};
  // "--output" takes the word after it, and "--" makes "--help" an operand, which leaves the three
  // wanted: lt7100, office and --help.
  ASSERT_EQ(Read({"lt7100", "--output", "/tmp/x.ps", "--", "office", "--help"}, &request, &fault),
            CommandLine::kRun)
      << fault;
  EXPECT_EQ(request.name, "--help");
  EXPECT_EQ(request.output, "/tmp/x.ps");
}

TEST(TestLabelCommandLineTest, HelpAndVersion) {
  TestLabelRequest request;
  std::string fault;
  EXPECT_EQ(Read({"--help"}, &request, &fault), CommandLine::kHelp);
  // Help is answered inside the loop, before operands are counted, so the single operand is no
  // fault.
  EXPECT_EQ(Read({"lt7100", "-h"}, &request, &fault), CommandLine::kHelp);
  EXPECT_EQ(Read({"--version"}, &request, &fault), CommandLine::kVersion);
}

TEST(TestLabelCommandLineTest, FaultsSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    const char* fault;
  };
  // "--outputs" begins with "--output", but an "s" stands where "=" must, so it matches no option.
  // "--spec-id=" does set the option, to an empty string: two operands are then the right count,
  // and the fault is the empty id.
  const Case cases[] = {
      {{}, "give MODEL, PRINTER and NAME, or --spec-id SPECID"},
      {{"lt7100", "office"}, "give MODEL, PRINTER and NAME, or --spec-id SPECID"},
      {{"--spec-id", "KxL", "lt7100", "office", "Shelf"}, "give MODEL and PRINTER with --spec-id"},
      {{"--spec-id"}, "--spec-id needs a value"},
      {{"--output", "a", "--output", "b", "lt7100", "office", "x"}, "--output given twice"},
      {{"--outputs", "lt7100", "office", "x"}, "unknown option --outputs"},
      {{"-\x1b", "lt7100", "office", "x"}, "unknown option -\\e"},
      {{"lt9999", "office", "x"}, "unknown model 'lt9999'"},
      {{"lt7100", "a/b", "x"}, "invalid printer name 'a/b' (a printer name holds no \"/\")"},
      {{"lt7100", "", "x"}, "invalid printer name '' (an empty printer name)"},
      {{"lt7100", "office", ""}, "the name is empty"},
      {{"--spec-id=", "lt7100", "office"}, "the spec id is empty"},
      {{"--output=", "lt7100", "office", "x"}, "the --output file name is empty"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so that no option value or message is carried over from the row before.
    TestLabelRequest request;
    std::string fault;
    // The expected message is printed on a mismatch to tell which row failed.
    EXPECT_EQ(Read(c.args, &request, &fault), CommandLine::kFault) << c.fault;
    EXPECT_EQ(fault, c.fault);
  }
}

}  // namespace
