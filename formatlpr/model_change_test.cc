#include "formatlpr/model_change.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formatlpr/test_model_root.h"

namespace kxtest {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// One file as a reader finds it: bytes, mode and owner.
struct Seen {
  bool present = false;
  std::string bytes;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  bool operator==(const Seen&) const = default;
};

class ModelChangeTest : public ModelRootTest {
 protected:
  void SetUp() override {
    ModelRootTest::SetUp();
    request_ = Request("lt7100", 3, "Shelf");
    files_ = {PpdFilePath("office", root_), Path(ModelFile::kFunc, "lt7100"),
              Path(ModelFile::kPaperinf, "lt7100"), Path(ModelFile::kRc, "lt7100"),
              Path(ModelFile::kImagingArea, "lt7100")};
    for (const std::string& path : files_) {
      Write(path, "old " + path + "\n", 0640);
    }
    ASSERT_EQ(chown(files_[1].c_str(), 123, 456), 0);
  }

  std::vector<Seen> SeenNow() const {
    std::vector<Seen> seen;
    for (const std::string& path : files_) {
      Seen file;
      struct stat st {};
      file.present = stat(path.c_str(), &st) == 0;
      if (file.present) {
        file.bytes = Read(path);
        file.mode = st.st_mode & 07777;
        file.uid = st.st_uid;
        file.gid = st.st_gid;
      }
      seen.push_back(file);
    }
    return seen;
  }

  // Replaces a file the way the tools do: a new file, mode 0666, owned by
  // the writer.
  static void Rewrite(const std::string& path, const std::string& bytes) {
    std::filesystem::remove(path);
    Write(path, bytes, 0666);
  }

  // Runs `change` all or nothing and gives the status; `out_` gets the text.
  int Run(const std::function<int()>& change) {
    FILE* out = tmpfile();
    const int status = RunModelChange(request_, change, out, root_);
    rewind(out);
    out_.clear();
    for (int c = fgetc(out); c != EOF; c = fgetc(out)) {
      out_ += static_cast<char>(c);
    }
    fclose(out);
    return status;
  }

  std::string Journal() const { return Path(ModelFile::kUndoJournal, "lt7100"); }

  LprLabelRequest request_;
  std::vector<std::string> files_;
  std::string out_;
};

TEST_F(ModelChangeTest, FilesOfRunAreThePpdOfATapeModelAndTheFourModelFiles) {
  EXPECT_EQ(FilesOfRun(request_, root_).size(), 5u);
  EXPECT_TRUE(FilesOfRun(request_, root_).front().is_ppd);
  EXPECT_EQ(FilesOfRun(request_, root_).front().path, files_[0]);
  // kxformatcups changes no PPD for a roll-label model, nor out of its folder.
  LprLabelRequest roll = Request("lr310", 0, "Shelf");
  LprLabelRequest outside = request_;
  outside.szPrinter = "../office";
  for (const LprLabelRequest& request : {roll, outside}) {
    const std::vector<JournaledFile> files = FilesOfRun(request, root_);
    EXPECT_EQ(files.size(), 4u);
    for (const JournaledFile& file : files) {
      EXPECT_FALSE(file.is_ppd) << file.path;
    }
  }
}

TEST_F(ModelChangeTest, ASucceedingChangeStandsAndLeavesNoJournal) {
  bool journal_during_change = false;
  EXPECT_EQ(Run([&] {
              journal_during_change = Exists(Journal());
              Rewrite(files_[0], "new ppd\n");
              Rewrite(files_[1], "new func\n");
              return 0;
            }),
            0);
  EXPECT_TRUE(journal_during_change);
  EXPECT_EQ(Read(files_[0]), "new ppd\n");
  EXPECT_EQ(Read(files_[1]), "new func\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(InfFolder("lt7100"), (std::vector<std::string>{"ImagingArea", "kxlt7100func",
                                                           "kxlt7100rc", "paperinflt7100"}));
}

// Whichever files a failing change had replaced, removed or left alone,
// every one is back with its bytes, mode and owner.
TEST_F(ModelChangeTest, AFailingChangePutsEveryFileBack) {
  const std::vector<Seen> before = SeenNow();
  const struct {
    const char* why;
    std::vector<size_t> rewritten;
  } cases[] = {
      {"failed before any change", {}},
      {"failed after the PPD", {0}},
      {"failed after three files", {0, 1, 2}},
      {"failed after the last file", {0, 1, 2, 3, 4}},
      {"the PPD kept, model files changed", {2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Run([&] {
                for (size_t i : c.rewritten) {
                  Rewrite(files_[i], "new\n");
                }
                return -1;
              }),
              -1);
    EXPECT_EQ(SeenNow(), before);
    EXPECT_EQ(out_, "");  // the change reports its own failure
    EXPECT_FALSE(Exists(Journal()));
  }
}

TEST_F(ModelChangeTest, AFileThatWasNotThereIsLeftAsTheRunLeftIt) {
  std::filesystem::remove(files_[2]);
  EXPECT_EQ(Run([&] {
              Rewrite(files_[1], "new\n");
              return -1;
            }),
            -1);
  EXPECT_FALSE(Exists(files_[2]));
  EXPECT_EQ(Read(files_[1]), "old " + files_[1] + "\n");
}

// A killed run leaves its journal, files half changed and a copy behind;
// the next run puts them back before it changes anything.
TEST_F(ModelChangeTest, TheNextRunUndoesWhatAKilledRunLeft) {
  const std::vector<Seen> before = SeenNow();
  ASSERT_TRUE(WriteUndoJournal(Journal(), FilesOfRun(request_, root_)));
  Rewrite(files_[0], "half ppd\n");
  Rewrite(files_[1], "half func\n");
  Write(files_[2] + ".$$$", "half copy");
  Write(files_[0] + ".$$$", "half copy");

  std::vector<Seen> seen_by_change;
  EXPECT_EQ(Run([&] {
              seen_by_change = SeenNow();
              return 0;
            }),
            0);
  EXPECT_EQ(seen_by_change, before);
  EXPECT_EQ(out_, "Undid an unfinished change (files put back: 2)\n");
  EXPECT_EQ(SeenNow(), before);
  EXPECT_FALSE(Exists(Journal()));
  EXPECT_FALSE(Exists(files_[2] + ".$$$"));
  EXPECT_FALSE(Exists(files_[0] + ".$$$"));
}

TEST_F(ModelChangeTest, AJournalOfUnchangedFilesGoesSilently) {
  ASSERT_TRUE(WriteUndoJournal(Journal(), FilesOfRun(request_, root_)));
  EXPECT_EQ(Run([] { return 0; }), 0);
  EXPECT_EQ(out_, "");
  EXPECT_FALSE(Exists(Journal()));
}

// A journal that cannot be undone stops every run, which changes nothing
// and says why; the journal stays for the administrator.
TEST_F(ModelChangeTest, AJournalThatCannotBeUndoneStopsTheRun) {
  ASSERT_TRUE(WriteUndoJournal(Journal(), FilesOfRun(request_, root_)));
  const std::string whole = Read(Journal());
  const struct {
    const char* why;
    std::string journal;
  } cases[] = {
      {"not a journal", "something else\n"},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"without its end", whole.substr(0, whole.size() - 4)},
      {"a size past its end", "kxformatlpr undo journal 1\nM 1 644 0 0 999999999999 3\nabc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Write(Journal(), c.journal);
    bool changed = false;
    EXPECT_EQ(Run([&] {
                changed = true;
                return 0;
              }),
              -1);
    EXPECT_FALSE(changed);
    EXPECT_EQ(out_, "Bad message\n");
    EXPECT_EQ(Read(Journal()), c.journal);
  }
}

TEST_F(ModelChangeTest, AJournalThatCannotBeWrittenStopsTheRunFirst) {
  std::filesystem::remove_all(std::filesystem::path(files_[1]).parent_path());
  bool changed = false;
  EXPECT_EQ(Run([&] {
              changed = true;
              return 0;
            }),
            -1);
  EXPECT_FALSE(changed);
  EXPECT_EQ(out_, "No such file or directory\n");
}

}  // namespace
}  // namespace kxtest
