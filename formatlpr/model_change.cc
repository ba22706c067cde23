#include "formatlpr/model_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/errno_keeper.h"
#include "common/folder_lock.h"
#include "common/models.h"
#include "common/replace_file.h"
#include "labeltool/scheduler_notice.h"

namespace {

// The journal: a heading, one record per file, and an end line. A record is
//   "<kind> <present> <mode> <uid> <gid> <size> <path length>\n<path>\n"
// followed by the file's <size> bytes and a newline; kind is 'P' for the PPD
// and 'M' for a model file, present is 0 for a file that did not exist.
constexpr std::string_view kJournalHeading = "kxformatlpr undo journal 1\n";
constexpr std::string_view kJournalEnd = "end\n";
constexpr size_t kCopyBlock = 1 << 20;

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

// A file as it is now: whether it exists, its attributes and bytes.
struct FileNow {
  bool present = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string bytes;
};

// Reads the whole of `fd` into `bytes`. False with errno on a read error.
bool ReadAll(int fd, std::string* bytes) {
  const std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (;;) {
    const ssize_t got = read(fd, block.get(), kCopyBlock);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (got == 0) {
      return true;
    }
    bytes->append(block.get(), static_cast<size_t>(got));
  }
}

// Reads `path` as it is now; a missing file is no failure.
bool ReadFileNow(const std::string& path, FileNow* file) {
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return errno == ENOENT;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !ReadAll(fd.get(), &file->bytes)) {
    return false;
  }
  file->present = true;
  file->mode = st.st_mode & 07777;
  file->uid = st.st_uid;
  file->gid = st.st_gid;
  return true;
}

// Copies exactly `size` bytes of `fd` to `out`: a file that ends sooner or
// goes on was changed while it was read, which its lock rules out.
bool CopyExactly(int fd, off_t size, FILE* out) {
  const std::unique_ptr<char[]> block(new char[kCopyBlock]);
  off_t left = size;
  for (;;) {
    const size_t want = left > 0 ? std::min<size_t>(kCopyBlock, static_cast<size_t>(left)) : 1;
    const ssize_t got = read(fd, block.get(), want);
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
    if (std::fwrite(block.get(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
      return false;
    }
    left -= got;
  }
}

// Writes the record of one file into the journal.
bool JournalFile(const JournaledFile& file, FILE* out) {
  FolderLock ppd_lock;
  if (file.is_ppd && !ppd_lock.LockFolderOf(file.path)) {
    return false;
  }
  const char kind = file.is_ppd ? 'P' : 'M';
  const Descriptor fd(open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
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

// One record read back from the journal.
struct JournalRecord {
  bool is_ppd = false;
  std::string path;
  FileNow saved;
};

// Reads `size` bytes and the newline after them.
bool ReadField(FILE* in, size_t size, std::string* field) {
  field->resize(size);
  return std::fread(field->data(), 1, size, in) == size && std::fgetc(in) == '\n';
}

// Reads the next record; false at the end line (`*end` set) or when the
// journal is cut short or malformed (errno EBADMSG) or cannot be read. No
// field is longer than the journal, `journal_size` bytes.
bool ReadRecord(FILE* in, intmax_t journal_size, JournalRecord* record, bool* end) {
  *end = false;
  char* line = nullptr;
  size_t capacity = 0;
  const ssize_t length = getline(&line, &capacity, in);
  const std::string heading = length > 0 ? std::string(line, static_cast<size_t>(length)) : "";
  std::free(line);
  if (length < 0 && std::ferror(in)) {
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
                      size <= journal_size && path_length > 0 && path_length < 4096;
  if (!parsed || !ReadField(in, path_length, &record->path) ||
      !ReadField(in, static_cast<size_t>(size), &record->saved.bytes)) {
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
  return true;
}

// True when the file as it is now is as the journal keeps it.
bool SameAsSaved(const FileNow& now, const FileNow& saved) {
  return now.present && now.mode == saved.mode && now.uid == saved.uid && now.gid == saved.gid &&
         now.bytes == saved.bytes;
}

// Puts one file back as the journal keeps it, unless it is so already, and
// removes a copy left beside it. A file that was not there is left alone:
// no run makes a file that was not there.
bool PutBack(const JournalRecord& record, int* put_back) {
  if (!record.saved.present) {
    return true;
  }
  FolderLock ppd_lock;
  if (record.is_ppd && !ppd_lock.LockFolderOf(record.path)) {
    return false;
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
  if (!ReadFileNow(record.path, &now)) {
    return false;
  }
  if (SameAsSaved(now, record.saved)) {
    return true;
  }
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.mode = record.saved.mode;
  options.owner = {{record.saved.uid, record.saved.gid}};
  if (!copy.Open(record.path, options)) {
    return false;
  }
  const std::string& bytes = record.saved.bytes;
  if (std::fwrite(bytes.data(), 1, bytes.size(), copy.stream()) != bytes.size() || !copy.Commit()) {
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

// Prints the system's text for errno and gives the failing status.
int Fail(FILE* out) {
  std::fprintf(out, "%s\n", std::strerror(errno));
  return -1;
}

}  // namespace

std::vector<JournaledFile> FilesOfRun(const LprLabelRequest& request, std::string_view root) {
  std::vector<JournaledFile> files;
  // kxformatcups changes the PPD of a tape model only, and refuses a
  // printer name that would lead out of the PPD folder.
  if (!IsRollLabelModel(request.nModelType) && request.szPrinter.find('/') == std::string::npos) {
    files.push_back({PpdFilePath(request.szPrinter, root), true});
  }
  for (ModelFile file :
       {ModelFile::kFunc, ModelFile::kPaperinf, ModelFile::kRc, ModelFile::kImagingArea}) {
    files.push_back({ModelFilePath(file, request.szModel, root), false});
  }
  return files;
}

bool WriteUndoJournal(const std::string& journal, const std::vector<JournaledFile>& files) {
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.mode = 0600;  // it holds copies of the model's files
  if (!copy.Open(journal, options)) {
    return false;
  }
  errno = 0;
  bool ok = std::fwrite(kJournalHeading.data(), 1, kJournalHeading.size(), copy.stream()) ==
            kJournalHeading.size();
  for (const JournaledFile& file : files) {
    ok = ok && JournalFile(file, copy.stream());
  }
  ok = ok &&
       std::fwrite(kJournalEnd.data(), 1, kJournalEnd.size(), copy.stream()) == kJournalEnd.size();
  if (!ok) {
    if (errno == 0) {
      errno = EIO;
    }
    copy.Rollback();
    return false;
  }
  return copy.Commit();
}

bool UndoFromJournal(const std::string& journal, int* put_back) {
  *put_back = 0;
  FILE* in = std::fopen(journal.c_str(), "r");
  if (in == nullptr) {
    return errno == ENOENT;
  }
  struct stat journal_stat {};
  if (fstat(fileno(in), &journal_stat) != 0) {
    ErrnoKeeper keep;
    std::fclose(in);
    return false;
  }
  errno = 0;
  bool ok = true;
  size_t heading_read = 0;
  std::string heading(kJournalHeading.size(), '\0');
  heading_read = std::fread(heading.data(), 1, heading.size(), in);
  if (heading_read != heading.size() || heading != kJournalHeading) {
    ok = false;
    if (!std::ferror(in)) {
      errno = EBADMSG;
    }
  }
  bool end = false;
  JournalRecord record;
  while (ok && !end) {
    if (ReadRecord(in, static_cast<intmax_t>(journal_stat.st_size), &record, &end)) {
      ok = PutBack(record, put_back);
    } else {
      ok = end;
    }
  }
  {
    ErrnoKeeper keep;
    std::fclose(in);
  }
  return ok && RemoveJournal(journal);
}

int RunModelChange(const LprLabelRequest& request, const std::function<int()>& change, FILE* out,
                   std::string_view root) {
  const std::string journal = ModelFilePath(ModelFile::kUndoJournal, request.szModel, root);
  // Another run on this model waits until this one is done with every
  // file; the CUPS-side child takes the PPD folder's lock.
  FolderLock lock;
  if (!lock.LockFolderOf(journal)) {
    return Fail(out);
  }
  int put_back = 0;
  if (!UndoFromJournal(journal, &put_back)) {
    return Fail(out);
  }
  if (put_back > 0) {
    std::fprintf(out, "Undid an unfinished change (files put back: %d)\n", put_back);
  }
  if (!WriteUndoJournal(journal, FilesOfRun(request, root))) {
    return Fail(out);
  }
  const int status = change();
  if (status == 0) {
    if (RemoveJournal(journal)) {
      return 0;
    }
    // The journal would undo a change reported done: undo it now instead.
    Fail(out);
  }
  if (!UndoFromJournal(journal, &put_back)) {
    return Fail(out);
  }
  return status == 0 ? -1 : status;
}
