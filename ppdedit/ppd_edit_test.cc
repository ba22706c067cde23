// The PPD operations on small PPD fixtures in a private folder.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ppdedit/ppd_change.h"
#include "ppdfiles/ppd_formats.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSpecId = "KxL_kxS12mm__050A0327E240";

// A small tape PPD with the lines the tool works on.
constexpr const char* kTapePpd =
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

// kTapePpd with the format Shelf (kSpecId, 150 dots, 50 mm) added.
constexpr const char* kTapePpdWithShelf =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: kxS12mm\n"
    "*PageSize kxS12mm/12 mm: \"<</PageSize[34 283]>>setpagedevice\"\n"
    "*PageSize KxL_kxS12mm__050A0327E240/Shelf:\t\"          \"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*DefaultPageRegion: kxS12mm\n"
    "*PageRegion kxS12mm/12 mm: \"<</PageSize[34 283]>>setpagedevice\"\n"
    "*PageRegion KxL_kxS12mm__050A0327E240/Shelf:\t\t\"          \"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: kxS12mm\n"
    "*ImageableArea KxL_kxS12mm__050A0327E240/Shelf:\t\"0.00 0.00 30.00 141.52\"\n"
    "*ImageableArea kxS12mm/12 mm: \"0 0 30 283\"\n"
    "*DefaultPaperDimension: kxS12mm\n"
    "*PaperDimension KxL_kxS12mm__050A0327E240/Shelf:\t\"34.00 141.52\"\n"
    "*PaperDimension kxS12mm/12 mm: \"34 283\"\n";

// The text with every "\n" made "\r\n".
std::string WithCrlf(std::string_view text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') {
      crlf += '\r';
    }
    crlf += c;
  }
  return crlf;
}

// True when `text` is `prefix` followed by `count` upper-case hex digits.
bool HasHexTail(std::string_view text, std::string_view prefix, size_t count) {
  if (!text.starts_with(prefix) || text.size() != prefix.size() + count) {
    return false;
  }
  return text.substr(prefix.size()).find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// Comment lines of 64 bytes, at least `bytes` of them.
std::string Filler(size_t bytes) {
  std::string filler;
  while (filler.size() < bytes) {
    filler += "*% filler line of a large PPD, long enough to be 64 bytes ....\n";
  }
  return filler;
}

// The text with `filler` before each "*OpenUI", "*DefaultImageableArea" and
// "*DefaultPaperDimension" line and at its end: where an add's anchors are
// not, so that the filler stands alike before and after an add.
std::string WithFiller(std::string_view text, const std::string& filler) {
  std::string padded;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with("*OpenUI") || line.starts_with("*DefaultImageableArea") ||
        line.starts_with("*DefaultPaperDimension")) {
      padded += filler;
    }
    padded += line;
    start = end;
  }
  return padded + filler;
}

// Sizes of filler: none, and PPDs larger than one of the reader's blocks
// and than the copy's stream buffer.
constexpr size_t kLargePpd = 3 << 20;
constexpr size_t kFillerSizes[] = {0, 600 * 1024, kLargePpd};

class PpdEditTest : public ::testing::Test {
 protected:
  // How the PPD is changed: replaced.
  PpdChange change;
  void SetUp() override {
    char pattern[] = "/tmp/ppd_edit_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ppd_ = dir_ + "/office.ppd";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& text) { std::ofstream(ppd_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(ppd_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::vector<std::string> Folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // A request as the entry point fills it.
  CupsLabelRequest Request(const std::string& name, const std::string& spec_id = kSpecId,
                           int64_t width = 12, int64_t height = 50, int64_t dots = 150) const {
    CupsLabelRequest request{};
    request.nModelType = 3;
    std::snprintf(request.szDefaultMedia, sizeof request.szDefaultMedia, "kxS12mm");
    std::snprintf(request.szPpdPath, sizeof request.szPpdPath, "%s", ppd_.c_str());
    std::snprintf(request.szLabelName, sizeof request.szLabelName, "%s", name.c_str());
    std::snprintf(request.szSpecId, sizeof request.szSpecId, "%s", spec_id.c_str());
    request.nWidthMm = width;
    request.nHeightMm = height;
    request.nWidthDots = dots;
    return request;
  }

  // Runs `run` with files limited to `bytes` (SIGXFSZ ignored, so a write
  // past it fails with EFBIG), and gives back its result; errno is kept.
  template <typename Run>
  static int32_t WithFileSizeLimit(rlim_t bytes, Run run) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_action {};
    sigaction(SIGXFSZ, &ignore, &old_action);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    const int32_t result = run();
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &old_action, nullptr);
    errno = error;
    return result;
  }

  void RemoveWithCopyFaults(const std::string& ppd);

  std::string dir_;
  std::string ppd_;
};

TEST_F(PpdEditTest, AddWritesTheFourEntriesAtTheirAnchors) {
  Write(kTapePpd);
  ASSERT_EQ(AddPpdLabelFormat(Request("Shelf"), &change), 0);
  EXPECT_EQ(Read(), kTapePpdWithShelf);
  EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});
}

// However large the PPD, an add and a remove change the same lines.
TEST_F(PpdEditTest, AddAndRemoveChangeTheSameLinesAtEverySize) {
  for (const size_t size : kFillerSizes) {
    SCOPED_TRACE(size);
    const std::string filler = Filler(size / 4);
    Write(WithFiller(kTapePpd, filler));
    ASSERT_EQ(AddPpdLabelFormat(Request("Shelf"), &change), 0);
    EXPECT_TRUE(Read() == WithFiller(kTapePpdWithShelf, filler));
    ASSERT_EQ(RemovePpdLabelFormat(Request("Shelf", ""), &change), 0);
    EXPECT_TRUE(Read() == WithFiller(kTapePpd, filler));
    EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});
  }
}

// An add of a name the PPD holds replaces that format in the same pass, as
// a removal and then an add would; its preview writes nothing.
TEST_F(PpdEditTest, AddReplacesTheFormatOfItsNameInOnePass) {
  Write(kTapePpd);
  ASSERT_EQ(AddPpdLabelFormat(Request("Shelf"), &change), 0);
  ASSERT_EQ(Read(), kTapePpdWithShelf);

  PpdChange preview;
  preview.mode = RewriteMode::kPreview;
  ASSERT_EQ(AddPpdLabelFormat(Request("Shelf", "KxL_kxS12mm__050A0327E999"), &preview), 0);
  EXPECT_TRUE(preview.changed);
  EXPECT_EQ(Read(), kTapePpdWithShelf);
  EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});

  ASSERT_EQ(AddPpdLabelFormat(Request("Shelf", "KxL_kxS12mm__050A0327E999"), &change), 0);
  std::string replaced = kTapePpdWithShelf;
  for (size_t at = replaced.find(kSpecId); at != std::string::npos; at = replaced.find(kSpecId)) {
    replaced.replace(at, std::strlen(kSpecId), "KxL_kxS12mm__050A0327E999");
  }
  EXPECT_EQ(Read(), replaced);
  ASSERT_EQ(RemovePpdLabelFormat(Request("Shelf"), &change), 0);
  EXPECT_EQ(Read(), kTapePpd);
}

TEST_F(PpdEditTest, AnchorsBeginTheLineExactly) {
  Write(
      "*CloseUI: *PageSize\n"
      "  *CloseUI: *PageSize\n"
      "*% *CloseUI: *PageRegion\n"
      "*closeui: *PageSize\n"
      "*DefaultImageableArea: x\n"
      "*DefaultPaperDimension: x\n"
      "*ImageableArea a: \"1\"\n"
      "*ImageableArea b: \"2\"\n"
      "*CloseUI: *PageSize\r\n"
      "*PaperDimension a: \"1\"\n"
      "*PaperDimension b: \"2\"\n");
  ASSERT_EQ(AddPpdLabelFormat(Request("S", "ID"), &change), 0);
  EXPECT_EQ(Read(),
            "*PageSize ID/S:\t\"          \"\n"
            "*CloseUI: *PageSize\n"
            "  *CloseUI: *PageSize\n"
            "*% *CloseUI: *PageRegion\n"
            "*closeui: *PageSize\n"
            "*DefaultImageableArea: x\n"
            "*DefaultPaperDimension: x\n"
            "*ImageableArea ID/S:\t\"0.00 0.00 30.00 141.52\"\n"
            "*ImageableArea a: \"1\"\n"
            "*ImageableArea b: \"2\"\n"
            "*PageSize ID/S:\t\"          \"\n"
            "*CloseUI: *PageSize\r\n"
            "*PaperDimension ID/S:\t\"34.00 141.52\"\n"
            "*PaperDimension a: \"1\"\n"
            "*PaperDimension b: \"2\"\n");
}

TEST_F(PpdEditTest, AddMakesItsOwnSpecIdWhenNoneIsGiven) {
  Write(kTapePpd);
  ASSERT_EQ(AddPpdLabelFormat(Request("Shelf", "", 12, 50, 170), &change), 0);
  std::string spec_id;
  ASSERT_EQ(FindPpdSpecIdByName(ppd_, "Shelf", &spec_id), Lookup::kFound);
  // Own tag, name length 5, width 12, length 50, then the clock.
  EXPECT_TRUE(HasHexTail(spec_id, "KxL_kxCustom_050C032", 5)) << spec_id;
  const std::string text = Read();
  for (const char* entry : {"*PageSize ", "*PageRegion ", "*ImageableArea ", "*PaperDimension "}) {
    EXPECT_NE(text.find(entry + spec_id + "/Shelf:"), std::string::npos) << entry;
  }
  EXPECT_NE(text.find("\"0.00 0.00 34.00 141.52\""), std::string::npos);
}

TEST_F(PpdEditTest, FindPpdSpecIdByName) {
  Write(
      "*DefaultPageSize: KxL_kxS12mm__050A0327E200/Other\n"
      "*PageRegion KxL_kxS12mm__050A0327E201/Region:\t\t\"          \"\n"
      "*% KxL_kxS12mm__070A0327E202/Comment\n"
      "*PageSize KxL_kxS12mm__060A0327E203/Shelf2:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__050A0327E204/Shelf:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__050A0327E205/Shelf:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__zz0A0327E206/Bad:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__030A0327E207/a<3a>b:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__040A0327E208/<3C>3A>:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__030A0327E209/c:d:\t\"          \"\n"
      " *PageSize KxL_kxS12mm__040A0327E210/Tabs:\t\"          \"\n");
  struct Case {
    const char* name;
    Lookup result;
    const char* spec_id;
  };
  const Case cases[] = {
      {"Shelf", Lookup::kFound, "KxL_kxS12mm__050A0327E204"},   // the first of two
      {"Shelf2", Lookup::kFound, "KxL_kxS12mm__060A0327E203"},  // the length keeps them apart
      {"shelf", Lookup::kNotFound, ""},                         // case counts
      {"Other", Lookup::kNotFound, ""},                         // default lines are passed over
      {"Region", Lookup::kNotFound, ""},                        // only PageSize lines count
      {"Comment", Lookup::kNotFound, ""},
      {"Bad", Lookup::kNotFound, ""},                        // malformed length field
      {"a:b", Lookup::kFound, "KxL_kxS12mm__030A0327E207"},  // hex forms decoded
      {"<3A>", Lookup::kFound, "KxL_kxS12mm__040A0327E208"},
      {"c:d", Lookup::kFound, "KxL_kxS12mm__030A0327E209"},  // written plain by older tools
      {"Tabs", Lookup::kNotFound, ""},                       // "*PageSize" must begin the line
  };
  for (const Case& c : cases) {
    std::string spec_id = "unchanged";
    EXPECT_EQ(FindPpdSpecIdByName(ppd_, c.name, &spec_id), c.result) << c.name;
    EXPECT_EQ(spec_id, c.result == Lookup::kFound ? c.spec_id : "unchanged") << c.name;
  }
  std::string spec_id;
  errno = 0;
  EXPECT_EQ(FindPpdSpecIdByName(dir_ + "/missing.ppd", "Shelf", &spec_id), Lookup::kError);
  EXPECT_EQ(errno, ENOENT);
  // A folder reads as an error.
  EXPECT_EQ(FindPpdSpecIdByName(dir_, "Shelf", &spec_id), Lookup::kError);
  EXPECT_EQ(errno, EISDIR);
}

TEST_F(PpdEditTest, RemoveTakesOutEveryLineOfTheFormatAndResetsDefaults) {
  Write(
      "*DefaultPageSize: KxL_kxS12mm__050A0327E240\n"
      "*DefaultPageRegion: KxL_kxS12mm__050A0327E240\r\n"
      "*DefaultImageableArea: kxS9mm\n"
      "  *DefaultPaperDimension: KxL_kxS12mm__050A0327E240\n"
      "*PageSize kxS12mm/12 mm: \"x\"\n"
      "*PageSize KxL_kxS12mm__050A0327E240/Shelf:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__060A0327E241/Shelf2:\t\"          \"\n"
      "*CloseUI: *PageSize\n"
      "*% used by KxL_kxS12mm__050A0327E240\n"
      "*ImageableArea KxL_kxS12mm__050A0327E240/Shelf:\t\"0.00 0.00 30.00 141.52\"\n"
      "*PaperDimension KxL_kxS12mm__050A0327E240/Shelf:\t\"34.00 141.52\"");
  ASSERT_EQ(RemovePpdLabelFormat(Request("Shelf", ""), &change), 0);
  EXPECT_EQ(Read(),
            "*DefaultPageSize:\tkxS12mm\n"
            "*DefaultPageRegion:\tkxS12mm\n"
            "*DefaultImageableArea: kxS9mm\n"
            "*DefaultPaperDimension:\tkxS12mm\n"
            "*PageSize kxS12mm/12 mm: \"x\"\n"
            "*PageSize KxL_kxS12mm__060A0327E241/Shelf2:\t\"          \"\n"
            "*CloseUI: *PageSize\n");
  EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});
}

TEST_F(PpdEditTest, RemoveOfAMissingNameLeavesThePpdAlone) {
  Write(kTapePpdWithShelf);
  ASSERT_EQ(chmod(ppd_.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(ppd_.c_str(), &before), 0);
  EXPECT_EQ(RemovePpdLabelFormat(Request("shelf"), &change), 1);
  EXPECT_EQ(RemovePpdLabelFormat(Request("Shel"), &change), 1);
  struct stat after {};
  ASSERT_EQ(stat(ppd_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not even rewritten
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Read(), kTapePpdWithShelf);
  EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});
}

// Lines that hold the spec id go however far before the name's entry they
// stand (more than a block of the reader away, here).
TEST_F(PpdEditTest, RemoveTakesOutLinesLongBeforeTheEntry) {
  std::string padding;
  while (padding.size() < kLargePpd / 2) {
    padding += "*% filler line of a large PPD, naming KxL_kxS12mm__050A0327E2 in part\n";
  }
  const std::string entries =
      "*PageSize KxL_kxS12mm__050A0327E240/Shelf:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__060A0327E241/Shelf2:\t\"          \"\n";
  const struct {
    const char* title;
    std::string before;  // lines before the padding and the entries
    std::string left;    // what the removal leaves of them
  } cases[] = {
      {"no earlier line names it", "*DefaultPageSize: kxS12mm\n", "*DefaultPageSize: kxS12mm\n"},
      {"another format's default", "*DefaultPageSize: KxL_kxS12mm__060A0327E241\n",
       "*DefaultPageSize: KxL_kxS12mm__060A0327E241\n"},
      {"its default", "*DefaultPageSize: KxL_kxS12mm__050A0327E240\n",
       "*DefaultPageSize:\tkxS12mm\n"},
      {"a comment", "*% made for KxL_kxS12mm__050A0327E240 in March\n", ""},
      {"its id at a line's end", "x KxL_kxS12mm__050A0327E240\n", ""},
  };
  for (const auto& c : cases) {
    Write(c.before + padding + entries);
    ASSERT_EQ(RemovePpdLabelFormat(Request("Shelf", ""), &change), 0) << c.title;
    EXPECT_EQ(Read(), c.left + padding + entries.substr(entries.find('\n') + 1)) << c.title;
    EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"}) << c.title;
  }
}

// A copy that cannot be made or written fails a removal only when the name
// is there: a name that is not there is reported as not there, the PPD
// untouched, whatever the folder.
TEST_F(PpdEditTest, RemoveReportsACopyFaultOnlyForANameThere) {
  for (const size_t size : {size_t{600 * 1024}, kLargePpd}) {
    SCOPED_TRACE(size);
    RemoveWithCopyFaults(Filler(size) + kTapePpdWithShelf);
  }
}

// The four default lines that name the format fall back to the model's
// default media on every delete, whatever the PPD's size and wherever they
// stand: far before the format's entry or after it.
TEST_F(PpdEditTest, RemoveResetsTheDefaultsOfALargePpd) {
  const std::string defaults_before =
      "*DefaultPageSize: KxL_kxS12mm__050A0327E240\n"
      "*DefaultPageRegion: KxL_kxS12mm__050A0327E240\n";
  const std::string defaults_after =
      "*DefaultImageableArea: KxL_kxS12mm__050A0327E240\n"
      "*DefaultPaperDimension: KxL_kxS12mm__050A0327E240\n";
  const std::string reset_before =
      "*DefaultPageSize:\tkxS12mm\n"
      "*DefaultPageRegion:\tkxS12mm\n";
  const std::string reset_after =
      "*DefaultImageableArea:\tkxS12mm\n"
      "*DefaultPaperDimension:\tkxS12mm\n";
  for (const size_t size : kFillerSizes) {
    SCOPED_TRACE(size);
    const std::string filler = Filler(size);
    Write(defaults_before + filler + kTapePpdWithShelf + defaults_after + filler);
    ASSERT_EQ(RemovePpdLabelFormat(Request("Shelf", ""), &change), 0);
    EXPECT_TRUE(Read() == reset_before + filler + kTapePpd + reset_after + filler);
    EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});
  }
}

// An add and a delete read the PPD's encoding by the same rule, so they
// agree on a name's bytes even where a "*LanguageEncoding" line stands too
// late to count: after the first option.
TEST_F(PpdEditTest, AddAndRemoveAgreeOnTheEncodingOfALateDeclaration) {
  const std::string etiquette = "\xc3\x89tiquette";  // 10 bytes: name length 0A
  const std::string etiquette_id = "KxL_kxS12mm__0A0A0327E240";
  const struct {
    const char* head;  // before the PageSize option
    const char* late;  // after its first line
    const char* name_in_ppd;
  } cases[] = {
      {"", "*LanguageEncoding: UTF-8\n", "<C9>tiquette"},
      {"*LanguageEncoding: UTF-8\n", "*LanguageEncoding: ISOLatin1\n", "\xc3\x89tiquette"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.late);
    std::string ppd = c.head + std::string(kTapePpd);
    const std::string open_ui = "*OpenUI *PageSize/Media Size: PickOne\n";
    ppd.insert(ppd.find(open_ui) + open_ui.size(), c.late);
    Write(ppd);
    ASSERT_EQ(AddPpdLabelFormat(Request(etiquette, etiquette_id), &change), 0);
    const std::string added = Read();
    for (const char* entry :
         {"*PageSize ", "*PageRegion ", "*ImageableArea ", "*PaperDimension "}) {
      EXPECT_NE(added.find(entry + etiquette_id + "/" + c.name_in_ppd + ":"), std::string::npos)
          << entry;
    }
    std::string spec_id;
    ASSERT_EQ(FindPpdSpecIdByName(ppd_, etiquette, &spec_id), Lookup::kFound);
    EXPECT_EQ(spec_id, etiquette_id);
    ASSERT_EQ(RemovePpdLabelFormat(Request(etiquette), &change), 0);
    EXPECT_EQ(Read(), ppd);
  }
}

// An add whose copy cannot grow to the PPD's size fails whole, however its
// copy is written.
TEST_F(PpdEditTest, AddReportsACopyFault) {
  for (const size_t size : kFillerSizes) {
    SCOPED_TRACE(size);
    const std::string ppd = WithFiller(kTapePpd, Filler(size / 4));
    Write(ppd);
    errno = 0;
    const int32_t result = WithFileSizeLimit(
        ppd.size() / 2, [&] { return AddPpdLabelFormat(Request("Shelf"), &change); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(Read() == ppd);
    EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});
  }
}

void PpdEditTest::RemoveWithCopyFaults(const std::string& ppd) {
  {
    SCOPED_TRACE("a folder in the copy's place");
    Write(ppd);
    ASSERT_TRUE(fs::create_directory(ppd_ + ".$$$"));
    EXPECT_EQ(RemovePpdLabelFormat(Request("Other"), &change), 1);
    errno = 0;
    EXPECT_EQ(RemovePpdLabelFormat(Request("Shelf"), &change), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(Read(), ppd);
    fs::remove(ppd_ + ".$$$");
  }
  {
    SCOPED_TRACE("a copy that may not grow to the PPD's size");
    Write(ppd);
    int32_t missing = 0;
    const int32_t there = WithFileSizeLimit(200 * 1024, [&] {
      missing = RemovePpdLabelFormat(Request("Other"), &change);
      errno = 0;
      return RemovePpdLabelFormat(Request("Shelf"), &change);
    });
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(there, -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(Read() == ppd);
  }
  EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});
}

TEST_F(PpdEditTest, MissingPpdFailsAndCreatesNothing) {
  errno = 0;
  EXPECT_EQ(AddPpdLabelFormat(Request("Shelf"), &change), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(RemovePpdLabelFormat(Request("Shelf"), &change), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(Folder().empty());
}

// Add then remove gives back the PPD byte for byte, whatever the name holds
// and whatever shape the PPD's lines have.
TEST_F(PpdEditTest, AddThenRemoveRoundTrips) {
  const std::string long_line = "*% " + std::string(3000, 'x') + "\n";
  const std::string bases[] = {
      kTapePpd,
      WithCrlf(kTapePpd),
      std::string(kTapePpd) + "*% no final newline",
      long_line + std::string("*% zero\0byte\n", 13) + kTapePpd + long_line,
  };
  const std::string names[] = {
      "Shelf",       "New Label Format",
      "a/b c",       "x:y",
      "<3A>",        "a<b:c",
      "caf\xc3\xa9", std::string(16, ':') + std::string(16, '<'),
  };
  for (size_t base = 0; base < std::size(bases); ++base) {
    for (const std::string& name : names) {
      Write(bases[base]);
      ASSERT_EQ(AddPpdLabelFormat(Request(name, ""), &change), 0) << base << " " << name;
      std::string spec_id;
      ASSERT_EQ(FindPpdSpecIdByName(ppd_, name, &spec_id), Lookup::kFound) << base << " " << name;
      EXPECT_NE(Read(), bases[base]);
      ASSERT_EQ(RemovePpdLabelFormat(Request(name), &change), 0) << base << " " << name;
      EXPECT_EQ(Read(), bases[base]) << base << " " << name;
    }
  }
  EXPECT_EQ(Folder(), std::vector<std::string>{"office.ppd"});
}

// A name ending in a default keyword puts that keyword into the format's
// own entries; removing the format must still drop them, not turn them into
// extra default lines.
TEST_F(PpdEditTest, NameHoldingADefaultKeywordRoundTrips) {
  for (const char* name : {"x*DefaultPageSize", "*DefaultPageRegion", "*DefaultImageableArea",
                           "a *DefaultPaperDimension"}) {
    Write(kTapePpd);
    ASSERT_EQ(AddPpdLabelFormat(Request(name, ""), &change), 0) << name;
    ASSERT_EQ(RemovePpdLabelFormat(Request(name), &change), 0) << name;
    EXPECT_EQ(Read(), kTapePpd) << name;
  }
}

// A name that is a prefix of another keeps the other in place.
TEST_F(PpdEditTest, ShelfAndShelf2AreDifferentFormats) {
  Write(kTapePpd);
  ASSERT_EQ(AddPpdLabelFormat(Request("Shelf2", "KxL_kxS12mm__060A0327E241"), &change), 0);
  const std::string with_shelf2 = Read();
  ASSERT_EQ(AddPpdLabelFormat(Request("Shelf"), &change), 0);
  ASSERT_EQ(RemovePpdLabelFormat(Request("Shelf"), &change), 0);
  EXPECT_EQ(Read(), with_shelf2);
}

TEST_F(PpdEditTest, RewritesKeepTheMode) {
  Write(kTapePpd);
  ASSERT_EQ(chmod(ppd_.c_str(), 0640), 0);
  ASSERT_EQ(AddPpdLabelFormat(Request("Shelf"), &change), 0);
  struct stat st {};
  ASSERT_EQ(stat(ppd_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(RemovePpdLabelFormat(Request("Shelf"), &change), 0);
  ASSERT_EQ(stat(ppd_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
