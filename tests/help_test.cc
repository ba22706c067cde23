// The --help texts of the programs: short, our own (not the usage
// listing that a fault prints), and with examples that work as shown, run
// by a shell on the sample models in the sandbox.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/models.h"
#include "kxtest_samples.h"
#include "tests/sandbox.h"

namespace kxtest {
namespace {

std::string Kxlabels() {
  return std::string(std::getenv("KX_BIN")) + "/kxlabels";
}

std::string Kxtestlabel() {
  return std::string(std::getenv("KX_BIN")) + "/kxtestlabel";
}

// The program as the help names it, and where the sandbox has it.
struct Program {
  std::string name;
  std::string path;
};

Program ModelProgram(const std::string& program, const std::string& model) {
  return {program + "_" + model, ToolPath(program, model)};
}

std::vector<Program> EveryProgram() {
  std::vector<Program> programs = {{"kxlabels", Kxlabels()}, {"kxtestlabel", Kxtestlabel()}};
  for (const std::string& model : AllModels()) {
    programs.push_back(ModelProgram("kxformatlpr", model));
    programs.push_back(ModelProgram("kxprintset", model));
  }
  for (const ModelInfo& model : AllModelInfos()) {
    if (model.bCupsSide) {
      programs.push_back(ModelProgram("kxformatcups", model.pszId));
    }
  }
  return programs;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The commands under "Examples:", up to the next empty line, with the
// lines that a backslash continues joined.
std::vector<std::string> Examples(const std::string& help) {
  std::vector<std::string> commands;
  bool in_examples = false;
  bool continued = false;
  for (const std::string& line : Lines(help)) {
    if (line == "Examples:") {
      in_examples = true;
    } else if (in_examples && line.empty()) {
      break;
    } else if (in_examples) {
      if (continued) {
        commands.back() += "\n" + line;
      } else {
        commands.push_back(line);
      }
      continued = line.ends_with("\\");
    }
  }
  return commands;
}

class HelpTest : public SandboxTest {
 protected:
  // The sample LT-7100 with its queue office, and the sample LR-310.
  static void LayOutSamples() {
    for (const SampleFile& file : kLt7100ModelFiles) {
      WriteFile("/opt/kelvox/lt7100/bin/inf/" + std::string(file.name), file.content, 0666);
    }
    for (const SampleFile& file : kLr310ModelFiles) {
      WriteFile("/opt/kelvox/lr310/bin/inf/" + std::string(file.name), file.content, 0666);
    }
    WriteFile(PpdPath("office"), kOfficePpd, 0640);
  }
};

TEST_F(HelpTest, EveryHelpIsShortAndOurOwn) {
  for (const Program& program : EveryProgram()) {
    SCOPED_TRACE(program.name);
    const RunResult help = RunProgram(program.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: " + program.name + " ", 0), 0u) << help.out;
    const std::string base = program.name.substr(0, program.name.find('_'));
    EXPECT_TRUE(help.out.ends_with("\nSee " + base + "(8).\n")) << help.out;
    for (const std::string& line : Lines(help.out)) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    // Not the usage listing, nor its slips.
    for (const char* word : {"=====", "Lable", "Namw", "srink", "xxxx", "LT-7xxx"}) {
      EXPECT_EQ(help.out.find(word), std::string::npos) << word;
    }
    EXPECT_FALSE(Examples(help.out).empty()) << help.out;
  }
}

// Each example, run by a shell with the programs on the PATH as the package
// puts them there, ends with status 0. The formats the settings examples
// choose are there first.
TEST_F(HelpTest, EveryExampleWorksOnTheSampleModels) {
  const std::vector<Program> programs = {
      ModelProgram("kxformatlpr", "lt7100"),  ModelProgram("kxformatlpr", "lr310"),
      ModelProgram("kxprintset", "lt7100"),   ModelProgram("kxprintset", "lr310"),
      ModelProgram("kxformatcups", "lt7100"), {"kxlabels", Kxlabels()},
      {"kxtestlabel", Kxtestlabel()},
  };
  const std::string path =
      "/opt/kelvox/lt7100/bin:/opt/kelvox/lr310/bin:" + std::string(std::getenv("KX_BIN")) +
      ":/usr/bin:/bin";
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    ResetSandbox();
    LayOutSamples();
    ASSERT_EQ(RunProgram(ToolPath("kxformatlpr", "lt7100"),
                         {"-P", "office", "-n", "Cable HS", "-w", "9", "-h", "30"})
                  .status,
              0);
    ASSERT_EQ(RunProgram(ToolPath("kxformatlpr", "lr310"),
                         {"-P", "roll", "-n", "Parcel", "-w", "62", "-h", "100"})
                  .status,
              0);
    const RunResult help = RunProgram(program.path, {"--help"});
    for (const std::string& example : Examples(help.out)) {
      const RunResult run = RunProgram("/usr/bin/env", {"PATH=" + path, "/bin/sh", "-c", example});
      EXPECT_EQ(run.status, 0) << example << "\n" << run.out << run.err;
    }
  }
}

}  // namespace
}  // namespace kxtest
