// kxprintset and kxlabels read a model's func and rc files through one
// reader: on each func and rc file of a table, the formats that kxprintset
// lists as further Media items are those that kxlabels reports the func file
// holding, in the same order, and the settings that kxprintset saves are
// those that kxlabels reports.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {
namespace {

constexpr const char* kModel = "lt7100";

std::string Kxlabels() {
  return std::string(std::getenv("KX_BIN")) + "/kxlabels";
}

// A custom label line of a func file.
std::string LabelLine(const std::string& spec_id, const std::string& name) {
  return spec_id + "/" + name;
}

// The func file's selection section, then its custom labels.
std::string Func(const std::string& custom_lines) {
  return "[SelectionItem]\n"
         "Copies = {\"1~999\"}\n"
         "Media = {kxS9mm,kxS12mm}\n"
         "[CustomTape]\n" +
         custom_lines;
}

std::string Rc(const std::string& lines) {
  return "[office]\nCopies=3\nHalftone=Dither\n" + lines;
}

// What kxprintset lists after Media's items: one line per custom label.
std::string ListedLabels(const std::string& listing) {
  const std::string after = "   kxSAV2067 : AV2067\n";
  const size_t from = listing.find(after);
  const size_t to = listing.find(" -rcfile \n");
  if (from == std::string::npos || to == std::string::npos) {
    return "no listing: " + listing;
  }
  return listing.substr(from + after.size(), to - from - after.size());
}

// The JSON string at `at` (its opening quote), unescaped; `at` moves past it.
std::string JsonString(const std::string& json, size_t* at) {
  std::string text;
  for (size_t i = *at + 1; i < json.size(); ++i) {
    if (json[i] == '"') {
      *at = i + 1;
      return text;
    }
    if (json[i] == '\\') {
      ++i;
    }
    text += json[i];
  }
  *at = json.size();
  return text;
}

struct ReportedFormat {
  std::string name;
  std::string spec_id;
  bool in_func;
};

// The formats of kxlabels --json, in its order.
std::vector<ReportedFormat> ReportedFormats(const std::string& json) {
  std::vector<ReportedFormat> formats;
  const std::string name_key = "{\"name\": ";
  for (size_t at = json.find(name_key); at != std::string::npos; at = json.find(name_key, at)) {
    at += name_key.size();
    ReportedFormat format;
    format.name = JsonString(json, &at);
    at = json.find("\"spec_id\": ", at) + 11;
    format.spec_id = JsonString(json, &at);
    at = json.find("\"files\": {\"func\": ", at) + 18;
    format.in_func = json.compare(at, 4, "true") == 0;
    formats.push_back(format);
  }
  return formats;
}

// The settings of kxlabels --json, each value as the rc file writes it.
std::vector<std::string> ReportedSettings(const std::string& json) {
  std::vector<std::string> values;
  size_t at = json.find("\"settings\": {\n");
  const size_t end = json.find("\n  }", at);
  while (at != std::string::npos && (at = json.find("\n    \"", at)) < end) {
    at = json.find("\": ", at + 6) + 3;
    if (json[at] == '"') {
      values.push_back(JsonString(json, &at));
    } else {
      values.push_back(json.substr(at, json.find_first_of(",\n", at) - at));
    }
  }
  return values;
}

// The values of the rc file kxprintset saved, in its order.
std::vector<std::string> SavedSettings(const std::string& rc) {
  std::vector<std::string> values;
  for (size_t at = rc.find('\n'); at != std::string::npos && at + 1 < rc.size();) {
    const size_t end = rc.find('\n', at + 1);
    const std::string line = rc.substr(at + 1, end - at - 1);
    values.push_back(line.substr(line.find('=') + 1));
    at = end;
  }
  return values;
}

class SameReadingTest : public SandboxTest {};

TEST_F(SameReadingTest, KxprintsetAndKxlabelsSeeTheSameFormatsAndSettings) {
  const std::string shelf = "KxL_kxS12mm__050A0327E240";
  const std::string box = "KxL_kxS24mm__0316064DC319";
  const std::string name32(32, 'n');
  const struct {
    const char* row;
    std::string func;
    std::string rc;
    std::vector<std::string> listed;  // kxprintset's custom labels, in order
    bool rc_refused;
  } kRows[] = {
      {"plain files",
       Func(LabelLine(shelf, "Shelf") + "\n" + LabelLine(box, "Box") + "\n"),
       Rc("Media=" + box + "\n"),
       {"Shelf", "Box"},
       false},
      {"repeated names and spec ids",
       Func(LabelLine(shelf, "Shelf") + "\n" + LabelLine("KxL_kxS18mm__051003200001", "Shelf") +
            "\n" + LabelLine(shelf, "Shelf") + "\n" + LabelLine(shelf, "Tray ") + "\n" +
            LabelLine(box, "Box") + "\n"),
       // The second Shelf's spec id: kxprintset knows no such label.
       Rc("Media=KxL_kxS18mm__051003200001\n"),
       {"Shelf", "Box"},
       false},
      {"lines around 1023 bytes",
       // A label whose "/" is the 1023rd byte of its line has an empty name;
       // one that crosses the end of a piece is none; one that begins a
       // piece is whole. A setting that begins a piece counts.
       Func(std::string(997, 'x') + LabelLine(shelf, "Shelf") + "\n" + std::string(1010, 'y') +
            LabelLine("KxL_kxS12mm__030A0327E241", "Lid") + "\n" + std::string(1023, 'z') +
            LabelLine(box, "Box") + "\n"),
       Rc("#" + std::string(1022, '-') + "Copies=7\n" + "Margin=" + std::string(1020, '0') +
          "12\n"),
       {"", "Box"},
       false},
      {"names over 32 bytes",
       Func(LabelLine("KxL_kxS12mm__200A0327E242", name32) + "\n" +
            LabelLine("KxL_kxS12mm__210A0327E243", name32 + "n") + "\n" +
            LabelLine("KxL_kxS12mm__210A0327E244", "Short") + "\n"),
       Rc("Media=KxL_kxS12mm__210A0327E243\n"),
       {name32},
       false},
      {"a \"/\" in the section name",
       Func(LabelLine(shelf, "Shelf") + "\n"),
       "[of/fice]\nCopies=3\n",
       {},
       true},
      {"no final newline",
       Func(LabelLine(shelf, "Shelf") + "\n" + LabelLine(box, "Box")),
       Rc("Media=" + shelf + "\nHalftone=Binary"),
       {"Shelf", "Box"},
       false},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.row);
    ResetSandbox();
    WriteFile(FuncPath(kModel), row.func, 0666);
    WriteFile(RcPath(kModel), row.rc, 0666);

    const RunResult listing = RunProgram(ToolPath("kxprintset", kModel), {"-P", "office"});
    const RunResult report = RunProgram(Kxlabels(), {"--json", kModel});
    if (row.rc_refused) {
      EXPECT_EQ(listing.status, 5) << listing.err;
      EXPECT_EQ(report.status, 2) << report.err;
      EXPECT_EQ(report.err, "kxlabels: " + RcPath(kModel) + ": invalid printer name at rc-file\n");
      continue;
    }
    ASSERT_EQ(listing.status, 0) << listing.err;
    ASSERT_EQ(report.status, 0) << report.err;

    // The formats: those of the func file, in order, as kxprintset lists them.
    std::string expected;
    for (const std::string& name : row.listed) {
      char line[128];
      std::snprintf(line, sizeof line, "   %-9s : %s\n", name.c_str(), name.c_str());
      expected += line;
    }
    std::string reported;
    for (const ReportedFormat& format : ReportedFormats(report.out)) {
      if (format.in_func) {
        char line[128];
        std::snprintf(line, sizeof line, "   %-9s : %s\n", format.name.c_str(),
                      format.name.c_str());
        reported += line;
      }
    }
    EXPECT_EQ(ListedLabels(listing.out), expected);
    EXPECT_EQ(reported, expected) << report.out;

    // The settings: kxprintset saves the rc file as it read it.
    const RunResult save =
        RunProgram(ToolPath("kxprintset", kModel), {"-P", "office", "-rcfile", RcPath(kModel)});
    ASSERT_EQ(save.status, 0) << save.err;
    std::vector<std::string> saved = SavedSettings(ReadFile(RcPath(kModel)));
    std::vector<std::string> settings = ReportedSettings(report.out);
    ASSERT_EQ(saved.size(), 15u);
    ASSERT_EQ(settings.size(), 15u) << report.out;
    // kxlabels gives a custom Media by its format's name; kxprintset falls
    // back to kxHS18mm where kxlabels tells of a Media value it cannot place.
    // Where the rc file has no Media line kxlabels names no media, and
    // kxprintset writes Media's start value.
    const bool no_media = report.out.find("\"media_key\": null") != std::string::npos;
    for (const ReportedFormat& format : ReportedFormats(report.out)) {
      if (!no_media && format.in_func && format.name == settings.back()) {
        settings.back() = format.spec_id;
      }
    }
    if (no_media) {
      EXPECT_EQ(settings.back(), "");
      settings.back() = "kxS9mm";
    }
    if (report.out.find("\" names no format of the func file") != std::string::npos) {
      settings.back() = "kxHS18mm";
    }
    EXPECT_EQ(settings, saved) << report.out;
  }
}

}  // namespace
}  // namespace kxtest
