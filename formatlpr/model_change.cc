#include "formatlpr/model_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "common/diagnostics.h"
#include "common/errno_keeper.h"
#include "common/file_limits.h"
#include "common/folder_lock.h"
#include "common/models.h"
#include "common/replace_file.h"
#include "common/root_checks.h"
#include "labelformat/sha256.h"
#include "schedulernotice/scheduler_notice.h"

namespace {

// The journal: a heading, its model and printer, one record per file, and
// an end line; then the notes of the change, one line each.
//   "model <length>\n<model>\n" and "printer <length>\n<printer>\n"
//   "<kind> <present> <mode> <uid> <gid> <size> <path length>\n<path>\n"
// followed by the file's <size> bytes and a newline; kind is 'P' for the PPD
// and 'M' for a model file, present is 0 for a file that did not exist.
// The notes: "new <file index> <SHA-256>\n" for bytes about to be
// installed, "cups\n" before a start of kxformatcups. kxformatcups notes
// the PPDs it installs itself (formatcups/parent_change.h). A note cut
// short by a kill was never acted on: the step it announces comes after
// its sync.
constexpr std::string_view kJournalHeading = "kxformatlpr undo journal 2\n";
constexpr std::string_view kJournalEnd = "end\n";
constexpr std::string_view kCupsNote = "cups";
constexpr size_t kMaxPrinterBytes = 1024;
// No journal of five files within the bounds comes near this.
constexpr int64_t kMaxJournalBytes = 5 * (kMaxFileBytes + 8192) + (1 << 20);

// Closes a descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ErrnoKeeper keep;
      close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over to the caller.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Tells the local CUPS scheduler that the PPD at `path`
// ("/etc/cups/ppd/<printer>.ppd") was put back, as kxformatcups tells it of
// the PPDs it changes, so that the queue offers the old formats again at
// once. A scheduler that does not run or does not know the queue reads the
// file when it starts; one that refuses gets the one line that says how to
// tell it by hand.
void AnnouncePutBackPpd(const std::string& path) {
  const std::string_view printer = PrinterOfPpdPath(path);
  if (printer == path) {
    return;
  }
  const NoticeResult notice = TellSchedulerPpdChanged(printer, path);
  if (notice.outcome == NoticeOutcome::kFailed) {
    std::fprintf(stderr, "%s\n", NoticeFailureLine(printer, path, notice.message).c_str());
  }
}

// A queue name whose PPD is a file of the PPD folder.
bool IsQueueName(std::string_view printer) {
  return !printer.empty() && printer.size() <= kMaxPrinterBytes &&
         printer.find('/') == std::string_view::npos &&
         printer.find('\0') == std::string_view::npos;
}

// A file as it is now: whether it exists, and its attributes. `foreign` is
// set for what no run of this tool leaves at a file's name: a link, no
// regular file, or one over the size bound.
struct FileNow {
  bool present = false;
  bool foreign = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  off_t size = 0;
};

// A file as the journal keeps it: its attributes, and where its bytes lie
// in the journal. An undo compares and copies them from there, a block at
// a time, and never holds a whole file.
struct SavedFile {
  bool present = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  off_t offset = 0;
  off_t size = 0;
};

// The block that every file read goes through, one at a time: a model
// file or a PPD in one read, mostly. Its pages are faulted in once, as far
// as the largest read reaches.
constexpr size_t kCopyBlock = 1 << 20;
char* CopyBlock() {
  static char block[kCopyBlock];
  return block;
}

// The most a digest reads of a file: one that grows past it while it is
// read is no file a run left.
constexpr int64_t kMaxReadBytes = kMaxFileBytes + (1 << 20);

// Opens `path` to read it, never through a link and never waiting on a
// FIFO; `st` gets its attributes. Unlike OpenFileToRead (common/root_checks.h)
// it opens what stands there whatever its kind or size: an undo must see a
// folder, a FIFO or a huge file in a journalled file's place to leave it
// alone as foreign, where the one rule would only refuse it.
int OpenToRead(const char* path, struct stat* st) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && fstat(fd, st) != 0) {
    ErrnoKeeper keep;
    close(fd);
    return -1;
  }
  return fd;
}

// Opens `path` as it is now, and gives its descriptor, -1 for a missing
// or a foreign file, which is not to be read; false with errno when it
// cannot be opened or looked at.
bool OpenFileNow(const std::string& path, FileNow* file, int* fd) {
  struct stat st {};
  *fd = OpenToRead(path.c_str(), &st);
  if (*fd < 0) {
    if (errno == ELOOP) {
      file->present = file->foreign = true;
    }
    return errno == ENOENT || errno == ELOOP;
  }
  file->present = true;
  file->mode = st.st_mode & 07777;
  file->uid = st.st_uid;
  file->gid = st.st_gid;
  file->size = st.st_size;
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxReadBytes) {
    file->foreign = true;
    close(*fd);
    *fd = -1;
  }
  return true;
}

// Reads up to `size` bytes at `offset` of `fd` into `block`: what pread
// gives, the whole unless the file ends sooner. -1 with errno.
ssize_t ReadAt(int fd, char* block, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, block + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return -1;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// The SHA-256 of the file at `path`, read without following a link; "-"
// for a missing file. False with errno.
bool DigestOfFile(const char* path, std::string* digest) {
  struct stat st {};
  Descriptor fd(OpenToRead(path, &st));
  if (fd.get() < 0) {
    *digest = "-";
    return errno == ENOENT;
  }
  Sha256 sha;
  if (!sha.UpdateFromFile(fd.get(), kMaxReadBytes)) {
    return false;
  }
  *digest = sha.HexDigest();
  // A close that fails may hide a failed read: the digest is not sure then.
  return close(fd.Release()) == 0;
}

// Copies exactly `size` bytes of `fd` to `out`: a file that ends sooner or
// goes on was changed while it was read, which its lock rules out.
bool CopyExactly(int fd, off_t size, FILE* out) {
  char* const block = CopyBlock();
  off_t left = size;
  for (;;) {
    const size_t want = left > 0 ? std::min<size_t>(kCopyBlock, static_cast<size_t>(left)) : 1;
    const ssize_t got = read(fd, block, want);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (left == 0 || got == 0) {
      if (got != 0 || left != 0) {
        errno = EIO;
        return false;
      }
      return true;
    }
    if (std::fwrite(block, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
      return false;
    }
    left -= got;
  }
}

// Writes the record of one file into the journal. The file is opened by
// the tools' one rule for model files and PPDs: a link in its place, a file
// that is no regular file or one over the size bound stops the run before
// it changes anything.
bool JournalFile(const JournaledFile& file, FILE* out) {
  const char kind = file.is_ppd ? 'P' : 'M';
  const Descriptor fd(OpenFileToRead(file.path.c_str()));
  if (fd.get() < 0) {
    if (errno != ENOENT) {
      return false;
    }
    std::fprintf(out, "%c 0 0 0 0 0 %zu\n%s\n\n", kind, file.path.size(), file.path.c_str());
    return std::ferror(out) == 0;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    return false;
  }
  std::fprintf(out, "%c 1 %o %u %u %jd %zu\n%s\n", kind, static_cast<unsigned>(st.st_mode & 07777),
               static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
               static_cast<intmax_t>(st.st_size), file.path.size(), file.path.c_str());
  return CopyExactly(fd.get(), st.st_size, out) && std::fputc('\n', out) != EOF;
}

// One record read back from the journal, with what the notes say of it.
struct JournalRecord {
  bool is_ppd = false;
  std::string path;
  SavedFile saved;
  std::vector<std::string> installed;  // digests of bytes the run installed
};

// A journal read back.
struct Journal {
  std::string model;
  std::string printer;
  std::vector<JournalRecord> records;
};

// Reads `size` bytes and the newline after them.
bool ReadField(FILE* in, size_t size, std::string* field) {
  field->resize(size);
  return std::fread(field->data(), 1, size, in) == size && std::fgetc(in) == '\n';
}

// Reads one line; false at the end of the journal or on an error.
bool ReadLine(FILE* in, std::string* text) {
  char* line = nullptr;
  size_t capacity = 0;
  const ssize_t length = getline(&line, &capacity, in);
  *text = length > 0 ? std::string(line, static_cast<size_t>(length)) : "";
  std::free(line);
  return length > 0;
}

// Passes over `size` bytes and the newline after them: the bytes of a
// file, read where they lie when it is put back. `offset` gets where they
// start.
bool SkipField(FILE* in, off_t size, off_t* offset) {
  *offset = ftello(in);
  return *offset >= 0 && fseeko(in, size, SEEK_CUR) == 0 && std::fgetc(in) == '\n';
}

// Reads "<word> <length>\n<value>\n".
bool ReadNamedField(FILE* in, std::string_view word, size_t max, std::string* value) {
  std::string line;
  size_t length = 0;
  int used = 0;
  return ReadLine(in, &line) && line.starts_with(word) &&
         std::sscanf(line.c_str() + word.size(), " %zu\n%n", &length, &used) == 1 &&
         word.size() + static_cast<size_t>(used) == line.size() && length <= max &&
         ReadField(in, length, value);
}

// Reads the next record; false at the end line (`*end` set) or when the
// journal is cut short or malformed (errno EBADMSG) or cannot be read.
bool ReadRecord(FILE* in, JournalRecord* record, bool* end) {
  *end = false;
  std::string heading;
  if (!ReadLine(in, &heading) && std::ferror(in)) {
    return false;
  }
  if (heading == kJournalEnd) {
    *end = true;
    return false;
  }
  char kind = 0;
  int present = 0;
  unsigned mode = 0;
  unsigned uid = 0;
  unsigned gid = 0;
  intmax_t size = 0;
  size_t path_length = 0;
  const bool parsed = std::sscanf(heading.c_str(), "%c %d %o %u %u %jd %zu", &kind, &present, &mode,
                                  &uid, &gid, &size, &path_length) == 7 &&
                      (kind == 'P' || kind == 'M') && (present == 0 || present == 1) && size >= 0 &&
                      size <= kMaxFileBytes && mode <= 07777 && path_length > 0 &&
                      path_length < 4096;
  if (!parsed || !ReadField(in, path_length, &record->path) ||
      !SkipField(in, static_cast<off_t>(size), &record->saved.offset)) {
    if (!std::ferror(in)) {
      errno = EBADMSG;
    }
    return false;
  }
  record->is_ppd = kind == 'P';
  record->saved.present = present == 1;
  record->saved.mode = mode;
  record->saved.uid = uid;
  record->saved.gid = gid;
  record->saved.size = size;
  return true;
}

// Reads the notes after the end line into `journal`. A last line cut short
// was never acted on and counts for nothing.
bool ReadNotes(FILE* in, Journal* journal) {
  std::string line;
  while (ReadLine(in, &line)) {
    if (line.back() != '\n') {
      break;
    }
    line.pop_back();
    if (line == kCupsNote) {
      continue;  // what kxformatcups installed, it noted
    }
    size_t index = 0;
    char digest[65] = "";
    int used = 0;
    if (std::sscanf(line.c_str(), "new %zu %64[0-9a-f-]%n", &index, digest, &used) != 2 ||
        static_cast<size_t>(used) != line.size() || index >= journal->records.size()) {
      errno = EBADMSG;
      return false;
    }
    journal->records[index].installed.push_back(digest);
  }
  return !std::ferror(in);
}

// Reads the journal from `in`: false with errno (EBADMSG when it is cut
// short or malformed).
bool ReadJournal(FILE* in, Journal* journal) {
  std::string heading;
  if (!ReadLine(in, &heading) || heading != kJournalHeading ||
      !ReadNamedField(in, "model", kMaxPrinterBytes, &journal->model) ||
      !ReadNamedField(in, "printer", kMaxPrinterBytes, &journal->printer)) {
    if (!std::ferror(in)) {
      errno = EBADMSG;
    }
    return false;
  }
  for (;;) {
    JournalRecord record;
    bool end = false;
    if (!ReadRecord(in, &record, &end)) {
      return end && ReadNotes(in, journal);
    }
    journal->records.push_back(std::move(record));
  }
}

// Why a journal at hand is not one this tool wrote for `request`'s model,
// or "" when it may be trusted so far.
const char* DistrustOfFile(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    return "it is not a regular file";
  }
  if (st.st_uid != geteuid()) {
    return geteuid() == 0 ? "it is not owned by root" : "it is not owned by this user";
  }
  if ((st.st_mode & 07777) != 0600) {
    return "its mode is not 0600";
  }
  if (st.st_nlink != 1) {
    return "it has more than one link";
  }
  if (st.st_size > kMaxJournalBytes) {
    return "it is larger than any journal of this tool";
  }
  return "";
}

// Why a journal read back does not belong to `request`'s model, or "".
const char* DistrustOfContent(const Journal& journal, const LprLabelRequest& request,
                              std::string_view root) {
  if (journal.model != request.szModel) {
    return "it belongs to another model";
  }
  if (!IsQueueName(journal.printer)) {
    return "it names no printer of this machine";
  }
  LprLabelRequest of_journal = request;
  of_journal.szPrinter = journal.printer;
  const std::vector<JournaledFile> files = FilesOfRun(of_journal, root);
  bool same = files.size() == journal.records.size();
  for (size_t i = 0; same && i < files.size(); ++i) {
    same = files[i].path == journal.records[i].path && files[i].is_ppd == journal.records[i].is_ppd;
  }
  return same ? "" : "it names files other than those of its model and printer";
}

// Says on standard error that the journal is refused, and why.
UndoOutcome Refuse(const std::string& journal, const char* why) {
  Diagnose(
      "Refused the undo journal %s: %s. Nothing was changed; the journal is kept for the "
      "administrator to look at and remove.",
      journal.c_str(), why);
  return UndoOutcome::kRefused;
}

// True when the file open at `fd` holds the bytes that the journal at
// `journal_fd` keeps of it. False with errno set on a read error.
bool SameBytes(int fd, const SavedFile& saved, int journal_fd, bool* same) {
  char* const block = CopyBlock();
  constexpr size_t kHalf = kCopyBlock / 2;
  *same = true;
  for (off_t at = 0; *same && at < saved.size; at += kHalf) {
    const size_t want = std::min<size_t>(kHalf, static_cast<size_t>(saved.size - at));
    const ssize_t kept = ReadAt(journal_fd, block, want, saved.offset + at);
    const ssize_t now = ReadAt(fd, block + kHalf, want, at);
    if (kept < 0 || now < 0) {
      return false;
    }
    if (static_cast<size_t>(kept) != want) {
      errno = EBADMSG;  // the journal was cut short
      return false;
    }
    *same = now == kept && std::memcmp(block, block + kHalf, want) == 0;
  }
  return true;
}

// True when the file as it is now is as the journal keeps it.
bool SameAsSaved(const FileNow& now, int fd, const SavedFile& saved, int journal_fd, bool* same) {
  *same = false;
  if (fd < 0 || now.mode != saved.mode || now.uid != saved.uid || now.gid != saved.gid ||
      now.size != saved.size) {
    return true;
  }
  return SameBytes(fd, saved, journal_fd, same);
}

// True when the file open at `fd` holds bytes that the run itself
// installed: a digest it, or the kxformatcups it started, noted. False
// with errno on a read error.
bool InstalledByTheRun(const JournalRecord& record, int fd, bool* installed) {
  *installed = false;
  if (fd < 0 || record.installed.empty()) {
    return true;
  }
  Sha256 sha;
  if (lseek(fd, 0, SEEK_SET) != 0 || !sha.UpdateFromFile(fd, kMaxReadBytes)) {
    return false;
  }
  const std::string digest = sha.HexDigest();
  for (const std::string& noted : record.installed) {
    *installed = *installed || noted == digest;
  }
  return true;
}

// Copies the bytes the journal keeps of a file to `out`.
bool CopySaved(const SavedFile& saved, int journal_fd, FILE* out) {
  char* const block = CopyBlock();
  for (off_t at = 0; at < saved.size; at += kCopyBlock) {
    const size_t want = std::min<size_t>(kCopyBlock, static_cast<size_t>(saved.size - at));
    const ssize_t got = ReadAt(journal_fd, block, want, saved.offset + at);
    if (got < 0) {
      return false;
    }
    if (static_cast<size_t>(got) != want) {
      errno = EBADMSG;
      return false;
    }
    if (std::fwrite(block, 1, want, out) != want) {
      return false;
    }
  }
  return true;
}

// Puts one file back as the journal keeps it when the run had changed it,
// and removes a copy left beside it. A file that was not there is left
// alone: no run makes a file that was not there.
bool PutBack(const JournalRecord& record, int journal_fd, int* put_back) {
  if (!record.saved.present) {
    return true;
  }
  // A copy that a killed run was writing; anything else at its name is no
  // copy of ours, and ReplaceFile deals with it when it writes the file.
  const std::string copy_path = record.path + ReplaceFile::kCopySuffix;
  struct stat copy_stat {};
  if (lstat(copy_path.c_str(), &copy_stat) == 0 && S_ISREG(copy_stat.st_mode) &&
      unlink(copy_path.c_str()) != 0 && errno != ENOENT) {
    return false;
  }
  FileNow now;
  int now_fd = -1;
  if (!OpenFileNow(record.path, &now, &now_fd)) {
    return false;
  }
  const Descriptor now_file(now_fd);
  bool same = false;
  bool installed = false;
  if (!SameAsSaved(now, now_fd, record.saved, journal_fd, &same) ||
      (!same && !InstalledByTheRun(record, now_fd, &installed))) {
    return false;
  }
  if (same) {
    return true;
  }
  if (!installed) {
    if (!record.installed.empty()) {
      Diagnose("Left %s as it is: it was changed after the unfinished change replaced it",
               record.path.c_str());
    }
    return true;
  }
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.mode = record.saved.mode;
  options.owner = {{record.saved.uid, record.saved.gid}};
  if (!copy.Open(record.path, options)) {
    return false;
  }
  if (!CopySaved(record.saved, journal_fd, copy.stream()) || !copy.Commit()) {
    return false;
  }
  ++*put_back;
  if (record.is_ppd) {
    AnnouncePutBackPpd(record.path);
  }
  return true;
}

// Removes the journal: what it kept is no longer needed.
bool RemoveJournal(const std::string& journal) {
  if (unlink(journal.c_str()) != 0 && errno != ENOENT) {
    return false;
  }
  SyncFolderOf(journal);
  return true;
}

// Prints the system's text for errno, names `path` with it on standard
// error, and gives the failing status.
int Fail(FILE* out, const std::string& path) {
  const ErrnoKeeper keep;
  std::fprintf(out, "%s\n", std::strerror(errno));
  DiagnoseFile(path.c_str());
  return -1;
}

// The change under way in this process, which the notes go to.
struct ActiveChange {
  int journal_fd = -1;
  int ppd_lock_fd = -1;  // the PPD folder's lock, when the run may change a PPD
  std::vector<JournaledFile> files;
};
ActiveChange* gActive = nullptr;

// The signal that asked the change to stop, or 0.
volatile sig_atomic_t gStopSignal = 0;
// SIGPIPE among them: a reader of standard output that goes away part-way
// fails the writes with EPIPE, and the change is undone as for a Ctrl-C.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void NoteStopSignal(int signal) {
  gStopSignal = signal;
}

// Appends one note to the journal and syncs it, so that it is on disk
// before the step it announces.
bool AppendNote(const std::string& note) {
  const std::string line = note + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = write(gActive->journal_fd, line.data() + done, line.size() - done);
    if (wrote < 0 && errno != EINTR) {
      return false;
    }
    done += wrote > 0 ? static_cast<size_t>(wrote) : 0;
  }
  return fdatasync(gActive->journal_fd) == 0;
}

// ReplaceFile's BeforeRename while a change runs: notes the digest of the
// copy about to be renamed over one of the run's files. A signal that asked
// the change to stop fails the step instead.
bool NoteBeforeRename(const char* path, const char* copy_path) {
  if (gActive == nullptr) {
    return true;
  }
  if (gStopSignal != 0) {
    errno = EINTR;
    return false;
  }
  for (size_t i = 0; i < gActive->files.size(); ++i) {
    if (gActive->files[i].path == path) {
      std::string digest;
      return DigestOfFile(copy_path, &digest) &&
             AppendNote("new " + std::to_string(i) + " " + digest);
    }
  }
  return true;
}

// Catches the stop signals for the time of a change, and gives their
// earlier handling back when it goes.
class StopSignals {
 public:
  StopSignals() {
    gStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      sigaction(kStopSignals[i], &action, &saved_[i]);
    }
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      sigaction(kStopSignals[i], &saved_[i], nullptr);
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction saved_[std::size(kStopSignals)]{};
};

// Runs `change` with its notes going to the journal at `journal`. Returns
// its status, or -1 with errno when the journal cannot take notes.
int RunNoted(const std::string& journal, const std::vector<JournaledFile>& files,
             const FolderLock& ppd_lock, const std::function<int()>& change, FILE* out) {
  ActiveChange active;
  active.files = files;
  active.ppd_lock_fd = ppd_lock.descriptor();
  Descriptor fd(open(journal.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    return Fail(out, journal);
  }
  active.journal_fd = fd.get();
  gActive = &active;
  ReplaceFile::SetBeforeRename(NoteBeforeRename);
  const int status = change();
  ReplaceFile::SetBeforeRename(nullptr);
  gActive = nullptr;
  // Every note was synced as it was made; a close that fails all the same
  // fails the run, which then undoes its change.
  if (close(fd.Release()) != 0 && status == 0) {
    return Fail(out, journal);
  }
  return status;
}

}  // namespace

std::vector<JournaledFile> FilesOfRun(const LprLabelRequest& request, std::string_view root) {
  std::vector<JournaledFile> files;
  // kxformatcups changes the PPD of a tape model only, and refuses a
  // printer name that would lead out of the PPD folder.
  if (!IsRollLabelModel(request.nModelType) && IsQueueName(request.szPrinter)) {
    files.push_back({PpdFilePath(request.szPrinter, root), true});
  }
  for (ModelFile file :
       {ModelFile::kFunc, ModelFile::kPaperinf, ModelFile::kRc, ModelFile::kImagingArea}) {
    files.push_back({ModelFilePath(file, request.szModel, root), false});
  }
  return files;
}

bool NoteCupsToolStart() {
  if (gActive == nullptr) {
    return true;
  }
  if (gStopSignal != 0) {
    errno = EINTR;
    return false;
  }
  return AppendNote(std::string(kCupsNote));
}

CupsToolHandover HandoverToCupsTool() {
  CupsToolHandover handover;
  if (gActive == nullptr || gActive->ppd_lock_fd < 0) {
    return handover;
  }
  for (size_t i = 0; i < gActive->files.size(); ++i) {
    if (gActive->files[i].is_ppd) {
      handover.lock_fd = gActive->ppd_lock_fd;
      handover.journal_fd = gActive->journal_fd;
      handover.ppd_index = i;
    }
  }
  return handover;
}

bool WriteUndoJournal(const std::string& journal, const LprLabelRequest& request,
                      std::string_view root) {
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.mode = 0600;                  // it holds copies of the model's files
  options.keep_owner_and_mode = false;  // whatever a journal left there had
  if (!copy.Open(journal, options)) {
    return false;
  }
  FILE* out = copy.stream();
  errno = 0;
  bool ok = std::fwrite(kJournalHeading.data(), 1, kJournalHeading.size(), out) ==
                kJournalHeading.size() &&
            std::fprintf(out, "model %zu\n%s\nprinter %zu\n%s\n", request.szModel.size(),
                         request.szModel.c_str(), request.szPrinter.size(),
                         request.szPrinter.c_str()) > 0;
  for (const JournaledFile& file : FilesOfRun(request, root)) {
    ok = ok && JournalFile(file, out);
  }
  ok = ok && std::fwrite(kJournalEnd.data(), 1, kJournalEnd.size(), out) == kJournalEnd.size();
  if (!ok) {
    if (errno == 0) {
      errno = EIO;
    }
    copy.Rollback();
    return false;
  }
  return copy.Commit();
}

namespace {

// Reads the journal from `in` and puts back the files it names, reading
// the bytes it keeps where they lie in it.
UndoOutcome UndoRecords(const std::string& journal, FILE* in, const LprLabelRequest& request,
                        int* put_back, std::string_view root) {
  errno = 0;
  Journal read_back;
  if (!ReadJournal(in, &read_back)) {
    return UndoOutcome::kFailed;
  }
  if (const char* why = DistrustOfContent(read_back, request, root); *why != '\0') {
    return Refuse(journal, why);
  }
  for (const JournalRecord& record : read_back.records) {
    if (!PutBack(record, fileno(in), put_back)) {
      return UndoOutcome::kFailed;
    }
  }
  return UndoOutcome::kDone;
}

}  // namespace

UndoOutcome UndoFromJournal(const std::string& journal, const LprLabelRequest& request,
                            int* put_back, std::string_view root) {
  *put_back = 0;
  struct stat st {};
  Descriptor fd(OpenToRead(journal.c_str(), &st));
  if (fd.get() < 0) {
    if (errno == ELOOP) {
      return Refuse(journal, "it is a symbolic link");
    }
    return errno == ENOENT ? UndoOutcome::kDone : UndoOutcome::kFailed;
  }
  if (const char* why = DistrustOfFile(st); *why != '\0') {
    return Refuse(journal, why);
  }
  FILE* in = fdopen(fd.get(), "r");
  if (in == nullptr) {
    return UndoOutcome::kFailed;
  }
  fd.Release();  // the stream has it now
  UndoOutcome outcome = UndoOutcome::kFailed;
  // The undo holds no file whole, but memory may run out all the same:
  // then it fails, and the journal stays for the next run.
  try {
    outcome = UndoRecords(journal, in, request, put_back, root);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  {
    ErrnoKeeper keep;
    std::fclose(in);
  }
  if (outcome == UndoOutcome::kDone && !RemoveJournal(journal)) {
    return UndoOutcome::kFailed;
  }
  return outcome;
}

int RunModelChange(const LprLabelRequest& request, const std::function<int()>& change, FILE* out,
                   std::string_view root) {
  const std::string journal = ModelFilePath(ModelFile::kUndoJournal, request.szModel, root);
  // Another run on this model waits until this one is done with every
  // file. So does every run on a PPD, from the journal's start to its end,
  // but the kxformatcups this run starts, which is handed the lock: no
  // other run's PPD is put back by the undo.
  FolderLock lock;
  if (!lock.LockFolderOf(journal)) {
    return Fail(out, journal);
  }
  FolderLock ppd_lock;
  const std::string ppd_folder(FolderOf(PpdFilePath("", root)));
  if (!IsRollLabelModel(request.nModelType) && !ppd_lock.Lock(ppd_folder)) {
    return Fail(out, ppd_folder);
  }
  int put_back = 0;
  switch (UndoFromJournal(journal, request, &put_back, root)) {
    case UndoOutcome::kDone:
      break;
    case UndoOutcome::kRefused:
      return -1;
    case UndoOutcome::kFailed:
      return Fail(out, journal);
  }
  if (put_back > 0) {
    std::fprintf(out, "Undid an unfinished change (files put back: %d)\n", put_back);
  }
  if (!WriteUndoJournal(journal, request, root)) {
    return Fail(out, journal);
  }
  const StopSignals stop_signals;
  int status = RunNoted(journal, FilesOfRun(request, root), ppd_lock, change, out);
  const int stopped_by = gStopSignal;
  if (status == 0 && stopped_by == 0) {
    if (RemoveJournal(journal)) {
      return 0;
    }
    // The journal would undo a change reported done: undo it now instead.
    status = Fail(out, journal);
  }
  switch (UndoFromJournal(journal, request, &put_back, root)) {
    case UndoOutcome::kDone:
      break;
    case UndoOutcome::kRefused:
      return -1;
    case UndoOutcome::kFailed:
      return Fail(out, journal);
  }
  if (stopped_by != 0) {
    return 128 + stopped_by;
  }
  return status == 0 ? -1 : status;
}
