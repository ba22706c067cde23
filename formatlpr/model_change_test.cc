#include "formatlpr/model_change.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/diagnostics.h"
#include "common/replace_file.h"
#include "formatlpr/test_model_root.h"
#include "journal/sha256.h"

namespace kxtest {
namespace {

// A line as the program says it on standard error.
std::string Said(const std::string& text) {
  return std::string(ProgramName()) + ": " + text + "\n";
}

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
    // The name that begins the lines on standard error; an earlier test of
    // this binary may have left one that points into its freed argv.
    SetProgramName("kxformatlpr_lt7100");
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

  // Replaces a file from outside the run's own rewrites: kxformatcups, or
  // someone else.
  static void Rewrite(const std::string& path, const std::string& bytes) {
    std::filesystem::remove(path);
    Write(path, bytes, 0666);
  }
  // Replaces a file as the run's own rewrites do, by a copy and a rename,
  // noted in the journal of the change under way.
  bool Replace(const std::string& path, const std::string& bytes) const {
    ReplaceFile copy;
    return copy.Open(path, ReplaceFile::Options{}) &&
           std::fputs(bytes.c_str(), copy.stream()) >= 0 &&
           copy.Commit(under_way_ != nullptr ? under_way_->BeforeRenameOf(path) : nullptr);
  }
  // The note that the file at `path` is about to become the file `as`.
  static std::string NoteOf(size_t index, const std::string& as) {
    struct stat st {};
    EXPECT_EQ(stat(as.c_str(), &st), 0);
    return "new " + std::to_string(index) + " " + std::to_string(st.st_dev) + " " +
           std::to_string(st.st_ino) + " " + Sha256::Of(Read(as)) + "\n";
  }
  // The PPD changed by the kxformatcups that a run starts, which notes what
  // it installs in the journal it is handed.
  void CupsChangesPpd(const std::string& bytes) const {
    ASSERT_TRUE(under_way_->NoteCupsToolStart());
    const CupsToolHandover handover = under_way_->handover();
    ASSERT_GE(handover.lock_fd, 0);
    const std::string copy = files_[0] + ".new";
    Write(copy, bytes, 0666);
    const std::string note = NoteOf(handover.ppd_index, copy);
    ASSERT_EQ(write(handover.journal_fd, note.data(), note.size()),
              static_cast<ssize_t>(note.size()));
    ASSERT_EQ(rename(copy.c_str(), files_[0].c_str()), 0);
  }
  // `change` as the change of a run: under_way_ is the change under way.
  std::function<int(const ChangeUnderWay&)> AsChange(const std::function<int()>& change) {
    return [this, change](const ChangeUnderWay& under_way) {
      under_way_ = &under_way;
      const int status = change();
      under_way_ = nullptr;
      return status;
    };
  }

  // Runs `change` in a child process that is killed as `change` returns:
  // it leaves its journal and files as they are.
  void RunKilled(const std::function<void()>& change) {
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RunModelChange(request_, AsChange([&] {
                       change();
                       raise(SIGKILL);
                       return 0;
                     }),
                     stdout, root_);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(Exists(Journal()));
  }

  // Runs `change` all or nothing and gives the status; `out_` gets the text.
  int Run(const std::function<int()>& change) {
    FILE* out = tmpfile();
    testing::internal::CaptureStderr();
    const int status = RunModelChange(request_, AsChange(change), out, root_);
    err_ = testing::internal::GetCapturedStderr();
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
  const ChangeUnderWay* under_way_ = nullptr;
  std::vector<std::string> files_;
  std::string out_;
  std::string err_;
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
              journal_during_change = ModeOf(Journal()) == 0600;
              CupsChangesPpd("new ppd\n");
              return Replace(files_[1], "new func\n") ? 0 : -1;
            }),
            0);
  EXPECT_TRUE(journal_during_change);
  EXPECT_EQ(Read(files_[0]), "new ppd\n");
  EXPECT_EQ(Read(files_[1]), "new func\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(InfFolder("lt7100"), (std::vector<std::string>{"ImagingArea", "kxlt7100func",
                                                           "kxlt7100rc", "paperinflt7100"}));
}

// Whichever files a failing change had replaced or left alone, every one is
// back with its bytes, mode and owner.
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
                  if (i == 0) {
                    CupsChangesPpd("new\n");
                  } else {
                    EXPECT_TRUE(Replace(files_[i], "new " + std::to_string(i) + "\n"));
                  }
                }
                return -1;
              }),
              -1);
    EXPECT_EQ(SeenNow(), before);
    EXPECT_EQ(out_, "");  // the change reports its own failure
    EXPECT_EQ(err_, "");
    EXPECT_FALSE(Exists(Journal()));
  }
}

// A journal that vanishes from its path, or is replaced, while the change
// runs stops the run, which undoes its change from its own descriptor. The
// moved journal, brought back later, puts nothing back: the files its notes
// name stand there no longer.
TEST_F(ModelChangeTest, AJournalMovedAwayStopsTheRunAndUndoesNothingLater) {
  const std::vector<Seen> before = SeenNow();
  const std::string moved = Journal() + ".moved";
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced by a copy" : "moved away");
    EXPECT_EQ(Run([&] {
                CupsChangesPpd("new ppd\n");
                EXPECT_TRUE(Replace(files_[1], "new func\n"));
                std::filesystem::rename(Journal(), moved);
                if (replaced) {
                  std::filesystem::copy_file(moved, Journal());
                }
                return 0;
              }),
              -1);
    EXPECT_EQ(SeenNow(), before);
    EXPECT_NE(err_.find("was moved or replaced while the change ran"), std::string::npos) << err_;
    EXPECT_EQ(Exists(Journal()), replaced);
    std::filesystem::remove(Journal());

    std::filesystem::rename(moved, Journal());
    EXPECT_EQ(Run([] { return 0; }), 0);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(SeenNow(), before);
    EXPECT_FALSE(Exists(Journal()));
  }
}

TEST_F(ModelChangeTest, AFileThatWasNotThereIsLeftAsTheRunLeftIt) {
  std::filesystem::remove(files_[2]);
  EXPECT_EQ(Run([&] {
              EXPECT_TRUE(Replace(files_[1], "new\n"));
              return -1;
            }),
            -1);
  EXPECT_FALSE(Exists(files_[2]));
  EXPECT_EQ(Read(files_[1]), "old " + files_[1] + "\n");
}

// A killed run leaves its journal, files half changed and a copy behind;
// the next run puts back what the killed run wrote, before it changes
// anything, and leaves what others changed since.
TEST_F(ModelChangeTest, TheNextRunUndoesWhatAKilledRunWroteAndNothingElse) {
  const std::vector<Seen> before = SeenNow();
  const struct {
    const char* why;
    std::function<void()> killed;  // what the killed run did
    std::function<void()> since;   // what others did after it
    std::vector<size_t> changed_since;
    int put_back;
    std::string named;
  } cases[] = {
      {"killed while kxformatcups ran", [&] { CupsChangesPpd("half ppd\n"); }, [] {}, {}, 1, ""},
      {"killed after the PPD and the func file",
       [&] {
         CupsChangesPpd("half ppd\n");
         EXPECT_TRUE(Replace(files_[1], "half func\n"));
         Write(files_[2] + ".$$$", "half copy");
       },
       [] {},
       {},
       2,
       ""},
      {"kxprintset and lpadmin changed files since",
       [&] {
         CupsChangesPpd("half ppd\n");
         EXPECT_TRUE(Replace(files_[1], "half func\n"));
         EXPECT_TRUE(Replace(files_[3], "half rc\n"));
       },
       [&] {
         Rewrite(files_[3], "rc of kxprintset\n");
         Rewrite(files_[0], "ppd of lpadmin\n");
         Rewrite(files_[4], "ImagingArea of a package upgrade\n");
       },
       {0, 3, 4},
       1,
       Said("Left " + files_[0] +
            " as it is: it was changed after the unfinished change replaced it") +
           Said("Left " + files_[3] +
                " as it is: it was changed after the unfinished change replaced it")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    for (const std::string& path : files_) {
      Write(path, "old " + path + "\n", 0640);
    }
    ASSERT_EQ(chown(files_[1].c_str(), 123, 456), 0);
    RunKilled(c.killed);
    c.since();
    std::vector<Seen> expected = before;
    for (size_t i : c.changed_since) {
      expected[i] = SeenNow()[i];
    }
    std::vector<Seen> seen_by_change;
    EXPECT_EQ(Run([&] {
                seen_by_change = SeenNow();
                return 0;
              }),
              0);
    EXPECT_EQ(seen_by_change, expected);
    EXPECT_EQ(SeenNow(), expected);
    EXPECT_EQ(out_,
              "Undid an unfinished change (files put back: " + std::to_string(c.put_back) + ")\n");
    EXPECT_EQ(err_, c.named);
    EXPECT_FALSE(Exists(Journal()));
    EXPECT_FALSE(Exists(files_[2] + ".$$$"));
  }
}

// The journal's bytes are laid out as documented, the notes' text
// included: a run killed after kxformatcups and the func file leaves them
// so, and such a journal is undone.
TEST_F(ModelChangeTest, AJournalIsLaidOutAsThePreviousReleaseLaidItOut) {
  const std::vector<Seen> before = SeenNow();
  std::string laid_out = "kxformatlpr undo journal 3\nmodel 6\nlt7100\nprinter 6\noffice\n";
  for (size_t i = 0; i < files_.size(); ++i) {
    laid_out += (i == 0 ? "P 1 640 " : "M 1 640 ") + std::to_string(before[i].uid) + " " +
                std::to_string(before[i].gid) + " " + std::to_string(before[i].bytes.size()) + " " +
                std::to_string(files_[i].size()) + "\n" + files_[i] + "\n" + before[i].bytes + "\n";
  }
  const auto kill_half_way = [&] {
    CupsChangesPpd("half ppd\n");
    EXPECT_TRUE(Replace(files_[1], "half func\n"));
  };
  RunKilled(kill_half_way);
  // The notes name the files the run installed, with their digests:
  // "half ppd\n" and "half func\n".
  EXPECT_EQ(Sha256::Of("half ppd\n"),
            "e24c057e1adc446ae6bb3dfc25890e65f0b54d4711f176b7261df8c60a668415");
  laid_out += "end\ncups\n" + NoteOf(0, files_[0]) + NoteOf(1, files_[1]);
  EXPECT_EQ(Read(Journal()), laid_out);

  std::filesystem::remove(Journal());
  Write(Journal(), laid_out, 0600);
  EXPECT_EQ(Run([] { return 0; }), 0);
  EXPECT_EQ(out_, "Undid an unfinished change (files put back: 2)\n");
  EXPECT_EQ(err_, "");
  EXPECT_EQ(SeenNow(), before);
  EXPECT_FALSE(Exists(Journal()));
}

TEST_F(ModelChangeTest, AJournalOfUnchangedFilesGoesSilently) {
  ASSERT_TRUE(WriteUndoJournal(Journal(), request_, root_));
  EXPECT_EQ(Run([] { return 0; }), 0);
  EXPECT_EQ(out_, "");
  EXPECT_FALSE(Exists(Journal()));
}

// A journal that cannot be undone stops every run, which changes nothing
// and says why; the journal stays for the administrator.
TEST_F(ModelChangeTest, AJournalThatCannotBeUndoneStopsTheRun) {
  ASSERT_TRUE(WriteUndoJournal(Journal(), request_, root_));
  const std::string whole = Read(Journal());
  const size_t notes = whole.size();
  const struct {
    const char* why;
    std::string journal;
  } cases[] = {
      {"not a journal", "something else\n"},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"without its end", whole.substr(0, notes - 4)},
      {"a size past its end",
       "kxformatlpr undo journal 3\nmodel 6\nlt7100\nprinter 6\noffice\n"
       "M 1 644 0 0 99999 3\nabc\n"},
      {"a note of no file", whole + "new 9 1 2 " + Sha256::Of("") + "\n"},
      {"a note without the file's inode", whole + "new 1 " + Sha256::Of("") + "\n"},
      {"a setuid mode to put back",
       "kxformatlpr undo journal 3\nmodel 6\nlt7100\nprinter 6\noffice\n"
       "M 1 4755 0 0 3 3\nabc\nabc\nend\n"},
      {"a note that is none", whole + "delete everything\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Write(Journal(), c.journal, 0600);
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

// A journal that this tool did not write, as a local user may plant one in
// an inf folder that everyone may write to, is refused: nothing is created
// or changed, and it stays for the administrator.
TEST_F(ModelChangeTest, AJournalThisToolDidNotWriteIsRefused) {
  const std::string inf = std::filesystem::path(Journal()).parent_path();
  ASSERT_EQ(chmod(inf.c_str(), 0777), 0);
  const std::string evil = root_ + "/opt/kelvox/libexec/evil";
  const std::string func = files_[1];
  // A journal naming `path` in place of the func file, for `printer`.
  const auto journal_naming = [&](const std::string& path, const std::string& printer,
                                  const std::string& ppd) {
    std::string text = "kxformatlpr undo journal 3\nmodel 6\nlt7100\nprinter " +
                       std::to_string(printer.size()) + "\n" + printer + "\n";
    for (const std::string& file : {ppd, path, files_[2], files_[3], files_[4]}) {
      const char kind = file == ppd ? 'P' : 'M';
      text += std::string(1, kind) + " 1 755 0 0 5 " + std::to_string(file.size()) + "\n" + file +
              "\nevil\n\n";
    }
    return text + "end\n" + NoteOf(1, func);
  };
  const std::string good = journal_naming(func, "office", files_[0]);
  const struct {
    const char* why;
    std::function<void()> plant;
    std::string reason;
  } cases[] = {
      {"owned by nobody",
       [&] {
         Write(Journal(), good, 0600);
         ASSERT_EQ(chown(Journal().c_str(), 65534, 65534), 0);
       },
       "it is not owned by root"},
      {"mode 0644", [&] { Write(Journal(), good, 0644); }, "its mode is not 0600"},
      {"a hard link",
       [&] {
         Write(root_ + "/elsewhere", good, 0600);
         ASSERT_EQ(link((root_ + "/elsewhere").c_str(), Journal().c_str()), 0);
       },
       "it has more than one link"},
      {"a symbolic link",
       [&] {
         Write(root_ + "/elsewhere", good, 0600);
         std::filesystem::create_symlink(root_ + "/elsewhere", Journal());
       },
       "it is a symbolic link"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(Journal().c_str(), 0600), 0); },
       "it is not a regular file"},
      {"a file outside the model",
       [&] { Write(Journal(), journal_naming(evil, "office", files_[0]), 0600); },
       "it names files other than those of its model and printer"},
      {"the PPD of another printer",
       [&] { Write(Journal(), journal_naming(func, "office", PpdFilePath("lab", root_)), 0600); },
       "it names files other than those of its model and printer"},
      {"a printer out of the PPD folder",
       [&] {
         Write(Journal(), journal_naming(func, "../../opt/kelvox/libexec/evil", files_[0]), 0600);
       },
       "it names no printer of this machine"},
  };
  const std::vector<Seen> before = SeenNow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(Journal());
    std::filesystem::remove(root_ + "/elsewhere");
    c.plant();
    struct stat planted {};
    ASSERT_EQ(lstat(Journal().c_str(), &planted), 0);
    bool changed = false;
    EXPECT_EQ(Run([&] {
                changed = true;
                return 0;
              }),
              -1);
    EXPECT_FALSE(changed);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, Said("Refused the undo journal " + Journal() + ": " + c.reason +
                         ". Nothing was changed; the journal is kept for the administrator to "
                         "look at and remove."));
    EXPECT_EQ(SeenNow(), before);
    EXPECT_FALSE(Exists(evil));
    struct stat kept {};
    ASSERT_EQ(lstat(Journal().c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, planted.st_ino);
    EXPECT_EQ(kept.st_mode, planted.st_mode);
  }
}

// A file over the size bound, such as a sparse func file of 3 GB, stops
// the run before anything of it is journalled.
TEST_F(ModelChangeTest, AFileOverTheSizeBoundStopsTheRunFirst) {
  ASSERT_EQ(truncate(files_[1].c_str(), off_t{3} << 30), 0);
  bool changed = false;
  EXPECT_EQ(Run([&] {
              changed = true;
              return 0;
            }),
            -1);
  EXPECT_FALSE(changed);
  EXPECT_EQ(out_, "File too large\n");
  EXPECT_EQ(InfFolder("lt7100"), (std::vector<std::string>{"ImagingArea", "kxlt7100func",
                                                           "kxlt7100rc", "paperinflt7100"}));
}

// A symbolic link in the place of a model file stops the run before it
// changes anything.
TEST_F(ModelChangeTest, ALinkInThePlaceOfAFileStopsTheRunFirst) {
  Write(root_ + "/secret", "root only\n", 0600);
  std::filesystem::remove(files_[2]);
  std::filesystem::create_symlink(root_ + "/secret", files_[2]);
  bool changed = false;
  EXPECT_EQ(Run([&] {
              changed = true;
              return 0;
            }),
            -1);
  EXPECT_FALSE(changed);
  EXPECT_EQ(out_, "Too many levels of symbolic links\n");
  EXPECT_FALSE(Exists(Journal()));
}

// SIGINT, SIGTERM, SIGHUP or SIGPIPE during a change stop it at its next step: what
// it did is undone and the run ends with 128 + the signal's number. Outside
// a change each keeps its default.
TEST_F(ModelChangeTest, AStopSignalUndoesTheChange) {
  const std::vector<Seen> before = SeenNow();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    for (bool at_the_end : {false, true}) {
      SCOPED_TRACE(std::to_string(signal) + (at_the_end ? " after the last step" : ""));
      bool stopped_next_step = false;
      EXPECT_EQ(Run([&] {
                  CupsChangesPpd("new\n");
                  EXPECT_TRUE(Replace(files_[1], "new\n"));
                  raise(signal);
                  if (at_the_end) {
                    return 0;
                  }
                  stopped_next_step = !Replace(files_[2], "new\n") && errno == EINTR &&
                                      !under_way_->NoteCupsToolStart() && errno == EINTR;
                  return -1;
                }),
                128 + signal);
      EXPECT_TRUE(stopped_next_step || at_the_end);
      EXPECT_EQ(SeenNow(), before);
      EXPECT_FALSE(Exists(Journal()));
      struct sigaction now {};
      ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
      EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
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
