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
#include "journal/journal_notes.h"
#include "schedulernotice/scheduler_notice.h"

namespace {

// The journal: a heading, its model and printer, one record per file, and
// an end line; then the notes of the change, one line each.
//   "model <length>\n<model>\n" and "printer <length>\n<printer>\n"
//   "<kind> <present> <mode> <uid> <gid> <size> <path length>\n<path>\n"
// followed by the file's <size> bytes and a newline; kind is 'P' for the PPD
// and 'M' for a model file, present is 0 for a file that did not exist.
// The notes (journal/journal_notes.h) follow, one a line. A note cut short
// by a kill was never acted on: the step it announces comes after its sync.
constexpr std::string_view kJournalHeading = "kxformatlpr undo journal 3\n";
constexpr std::string_view kJournalEnd = "end\n";
constexpr size_t kMaxPrinterBytes = 1024;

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

// The block a copy or comparison of a file goes through.
constexpr size_t kCopyBlock = 1 << 16;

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
  file->mode = st.st_mode & 0777;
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

// Copies exactly `size` bytes of `fd` to `out`: a file that ends sooner or
// goes on was changed while it was read, which its lock rules out.
bool CopyExactly(int fd, off_t size, FILE* out) {
  char block[kCopyBlock];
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
  std::fprintf(out, "%c 1 %o %u %u %jd %zu\n%s\n", kind, static_cast<unsigned>(st.st_mode & 0777),
               static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid),
               static_cast<intmax_t>(st.st_size), file.path.size(), file.path.c_str());
  return CopyExactly(fd.get(), st.st_size, out) && std::fputc('\n', out) != EOF;
}

// One record read back from the journal, with what the notes say of it.
struct JournalRecord {
  bool is_ppd = false;
  std::string path;
  SavedFile saved;
  std::vector<InstallNote> installed;  // the files the run installed here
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
                      size <= kMaxFileBytes && mode <= 0777 && path_length > 0 &&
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
    InstallNote note;
    if (!ParseInstallNote(line, &note) || note.index >= journal->records.size()) {
      errno = EBADMSG;
      return false;
    }
    journal->records[note.index].installed.push_back(note);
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
  if (PrinterNameFault(journal.printer) != nullptr) {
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
  char block[kCopyBlock];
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

// True when the file open at `fd` is a file that the run itself installed:
// the very file (device and inode) that it, or the kxformatcups it started,
// noted, with the bytes noted. A journal that was copied or moved away and
// brought back names files that stand at those paths no longer. False with
// errno on a read error.
bool InstalledByTheRun(const JournalRecord& record, int fd, bool* installed) {
  *installed = false;
  struct stat st {};
  if (fd < 0 || record.installed.empty()) {
    return true;
  }
  if (fstat(fd, &st) != 0) {
    return false;
  }
  const InstallNote* noted = nullptr;
  for (const InstallNote& note : record.installed) {
    if (note.device == st.st_dev && note.inode == st.st_ino) {
      noted = &note;
    }
  }
  std::string digest;
  if (noted == nullptr) {
    return true;
  }
  if (lseek(fd, 0, SEEK_SET) != 0 || !DigestOfOpenFile(fd, kMaxReadBytes, &digest)) {
    return false;
  }
  *installed = noted->digest == digest;
  return true;
}

// Copies the bytes the journal keeps of a file to `out`.
bool CopySaved(const SavedFile& saved, int journal_fd, FILE* out) {
  char block[kCopyBlock];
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
  options.mode = record.saved.mode & 0777;  // never setuid, setgid or sticky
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

}  // namespace

bool WriteUndoJournal(const std::string& journal, const LprLabelRequest& request,
                      std::string_view root) {
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.mode = 0600;                   // it holds copies of the model's files
  options.keep_owner_and_mode = false;   // whatever a journal left there had
  options.max_bytes = kMaxJournalBytes;  // it holds up to five files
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

namespace {

// Undoes from the journal open at `fd` (its own descriptor, left open).
UndoOutcome UndoFromOpenJournal(int fd, const std::string& journal, const LprLabelRequest& request,
                                int* put_back, std::string_view root) {
  *put_back = 0;
  const int own = dup(fd);
  FILE* in = own < 0 || lseek(own, 0, SEEK_SET) != 0 ? nullptr : fdopen(own, "r");
  if (in == nullptr) {
    if (own >= 0) {
      const ErrnoKeeper keep;
      close(own);
    }
    return UndoOutcome::kFailed;
  }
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
  return outcome;
}

// True when `path` still names the file open at `fd`. Otherwise says so
// on standard error, and false with errno ESTALE (or as lstat left it).
bool StillNames(const std::string& path, int fd) {
  struct stat named {};
  struct stat open_file {};
  if (lstat(path.c_str(), &named) == 0 && fstat(fd, &open_file) == 0 &&
      named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino) {
    return true;
  }
  const int error = errno == ENOENT ? ENOENT : ESTALE;
  Diagnose("the undo journal %s was moved or replaced while the change ran", path.c_str());
  errno = error;
  return false;
}

// Removes the journal at `path`, which must still be the file open at
// `fd`: its change is done or undone. One that is gone from its path is
// a failure: someone moved it.
bool RemoveJournal(const std::string& path, int fd) {
  if (!StillNames(path, fd) || unlink(path.c_str()) != 0) {
    return false;
  }
  SyncFolderOf(path);
  return true;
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
  const UndoOutcome outcome = UndoFromOpenJournal(fd.get(), journal, request, put_back, root);
  if (outcome == UndoOutcome::kDone && !RemoveJournal(journal, fd.get())) {
    return UndoOutcome::kFailed;
  }
  return outcome;
}

namespace {

// The signal that asked the change to stop, or 0.
volatile sig_atomic_t gStopSignal = 0;
// SIGPIPE among them: a reader of standard output that goes away part-way
// fails the writes with EPIPE, and the change is undone as for a Ctrl-C.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void NoteStopSignal(int signal) {
  gStopSignal = signal;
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

// Fails a step once a signal asked the change to stop.
bool GoOn() {
  if (gStopSignal != 0) {
    errno = EINTR;
    return false;
  }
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

// Undoes the change from the journal open at `fd`, as the end of a run
// that failed or was stopped, and removes the journal. A journal that is
// no longer at its path is undone all the same, from this descriptor, and
// the run fails. Brought back later, it undoes nothing: the files its
// notes name were put back, as new files, here.
UndoOutcome UndoOwnChange(int fd, const std::string& journal, const LprLabelRequest& request,
                          int* put_back, std::string_view root) {
  const bool in_place = StillNames(journal, fd);
  const UndoOutcome outcome = UndoFromOpenJournal(fd, journal, request, put_back, root);
  if (outcome != UndoOutcome::kDone) {
    return outcome;
  }
  if (!in_place) {
    errno = ESTALE;
    return UndoOutcome::kFailed;
  }
  return RemoveJournal(journal, fd) ? UndoOutcome::kDone : UndoOutcome::kFailed;
}

}  // namespace

ChangeUnderWay::ChangeUnderWay(int journal_fd, const CupsToolHandover& handover,
                               std::vector<JournaledFile> files)
    : notes_(journal_fd), handover_(handover), files_(std::move(files)) {}

bool ChangeUnderWay::NoteCupsToolStart() const {
  return GoOn() && notes_.NoteCupsToolStart();
}

ReplaceFile::BeforeRename ChangeUnderWay::BeforeRenameOf(const std::string& path) const {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].path == path) {
      return [this, i](const char* copy_path, int copy_fd) {
        return GoOn() && notes_.NoteInstall(i, copy_path, copy_fd);
      };
    }
  }
  return [](const char*, int) { return GoOn(); };
}

std::vector<JournaledFile> FilesOfRun(const LprLabelRequest& request, std::string_view root) {
  std::vector<JournaledFile> files;
  // kxformatcups changes the PPD of a tape model only, and refuses a
  // printer name that would lead out of the PPD folder.
  if (!IsRollLabelModel(request.nModelType) && PrinterNameFault(request.szPrinter) == nullptr) {
    files.push_back({PpdFilePath(request.szPrinter, root), true});
  }
  for (ModelFile file :
       {ModelFile::kFunc, ModelFile::kPaperinf, ModelFile::kRc, ModelFile::kImagingArea}) {
    files.push_back({ModelFilePath(file, request.szModel, root), false});
  }
  return files;
}

int RunModelChange(const LprLabelRequest& request,
                   const std::function<int(const ChangeUnderWay&)>& change, FILE* out,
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

  // An unfinished change of an earlier run goes first.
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

  // The journal of this run, held open: the notes go to it, and the undo
  // reads it from this descriptor, whatever becomes of its path.
  if (!WriteUndoJournal(journal, request, root)) {
    return Fail(out, journal);
  }
  Descriptor fd(open(journal.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !StillNames(journal, fd.get())) {
    // Nothing is changed yet: the journal at the path goes, if it may.
    const int error = errno;
    UndoFromJournal(journal, request, &put_back, root);
    errno = error;
    return Fail(out, journal);
  }
  const std::vector<JournaledFile> files = FilesOfRun(request, root);
  CupsToolHandover handover;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].is_ppd && ppd_lock.descriptor() >= 0) {
      handover = {ppd_lock.descriptor(), fd.get(), st.st_dev, st.st_ino, i};
    }
  }

  // The change, then the journal's end: removed when the change stands,
  // read back to undo it otherwise.
  const StopSignals stop_signals;
  int status = change(ChangeUnderWay(fd.get(), handover, files));
  const int stopped_by = gStopSignal;
  UndoOutcome undone = UndoOutcome::kDone;
  if (status != 0 || stopped_by != 0) {
    undone = UndoOwnChange(fd.get(), journal, request, &put_back, root);
  } else if (StillNames(journal, fd.get()) && close(fd.Release()) == 0) {
    // Every note was synced as it was made, and the journal is still this
    // run's: it goes, and the change stands.
    if (unlink(journal.c_str()) == 0) {
      SyncFolderOf(journal);
      return 0;
    }
    // The journal would undo a change reported done: undo it now instead.
    // One moved away in the instant since its check fails the run, with
    // nothing left to undo from.
    const bool gone = errno == ENOENT;
    status = Fail(out, journal);
    if (gone) {
      return status;
    }
    undone = UndoFromJournal(journal, request, &put_back, root);
  } else {
    // A journal moved away, or a close that fails and may hide a lost
    // note: the change is undone, from the journal's descriptor while it
    // is open, else from its path.
    status = Fail(out, journal);
    undone = fd.get() >= 0 ? UndoFromOpenJournal(fd.get(), journal, request, &put_back, root)
                           : UndoFromJournal(journal, request, &put_back, root);
  }
  switch (undone) {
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
