#include "labelformat/rewrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/errno_keeper.h"
#include "common/folder_lock.h"
#include "common/line_reader.h"
#include "common/root_checks.h"

namespace {

// The stream an edit writes to: it compares every byte with the file's own
// at the same place, counts them, and passes them on to the copy (to none
// in a preview).
struct ComparingSink {
  FILE* copy;       // nullptr in a preview
  int original_fd;  // the file rewritten, read where the bytes fall
  int64_t max_bytes;
  int64_t at = 0;
  bool differs = false;
};

// True when the file at `fd` holds `data` at `at`.
bool SameAsOriginal(int fd, int64_t at, const char* data, size_t size) {
  char block[4096];
  for (size_t done = 0; done < size;) {
    const size_t want = std::min(sizeof block, size - done);
    const ssize_t got = pread(fd, block, want, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // A file that ends sooner, or that cannot be read here, differs.
    if (got <= 0 || std::memcmp(block, data + done, static_cast<size_t>(got)) != 0) {
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

ssize_t WriteToSink(void* cookie, const char* data, size_t size) {
  auto* sink = static_cast<ComparingSink*>(cookie);
  if (sink->at + static_cast<int64_t>(size) > sink->max_bytes) {
    errno = EFBIG;  // no later run could read the file: stop writing it
    return -1;
  }
  if (!sink->differs) {
    const ErrnoKeeper keep;
    sink->differs = !SameAsOriginal(sink->original_fd, sink->at, data, size);
  }
  if (sink->copy != nullptr && std::fwrite(data, 1, size, sink->copy) != size) {
    return -1;
  }
  sink->at += static_cast<int64_t>(size);
  return static_cast<ssize_t>(size);
}

// A preview's stand-in for making the copy: the folder must let it be made.
bool CopyCouldBeMade(const std::string& path) {
  return access(std::string(FolderOf(path)).c_str(), W_OK | X_OK) == 0;
}

using Stream = std::unique_ptr<FILE, int (*)(FILE*)>;

constexpr size_t kWriteBlock = 64 * 1024;

}  // namespace

int Rewrite::Prepare(const std::string& path, const ReplaceFile::Options& options,
                     const LineEdit& edit, const TailEdit& tail) {
  try {
    return PrepareOrThrow(path, options, edit, tail);
  } catch (const std::bad_alloc&) {
    copy_.Rollback();
    errno = ENOMEM;
    return -1;
  }
}

int Rewrite::PrepareOrThrow(const std::string& path, const ReplaceFile::Options& options,
                            const LineEdit& edit, const TailEdit& tail) {
  changed_ = false;
  size_ = 0;
  struct stat st {};
  ComparingSink sink{nullptr, -1, options.max_bytes};
  // The file is read by the one skeleton of the line readers; the copy is
  // made once the file has opened, and the edited lines reach it through a
  // stream that compares them with the file's own bytes.
  const bool ok = ReadFileLines(path.c_str(), [&](LineReader& reader) {
    if (fstat(reader.fd(), &st) != 0) {
      return false;
    }
    if (!(mode_ == RewriteMode::kReplace ? copy_.Open(path, options) : CopyCouldBeMade(path))) {
      return false;
    }
    sink.copy = copy_.stream();
    sink.original_fd = reader.fd();
    const cookie_io_functions_t io = {nullptr, WriteToSink, nullptr, nullptr};
    Stream out(fopencookie(&sink, "w", io), &std::fclose);
    // The new bytes reach the copy in blocks of this size: a file of real
    // size in one write, a huge one in as many writes as it has blocks.
    const std::unique_ptr<char[]> block(new char[kWriteBlock]);
    bool written = out != nullptr && setvbuf(out.get(), block.get(), _IOFBF, kWriteBlock) == 0;
    while (written && reader.ReadFileLine() > 0) {
      written = edit(reader, out.get());
    }
    if (written && reader.failed()) {
      // A read error is no end of file: the skeleton fails the reading, with
      // errno as the reader left it, and the copy is dropped below.
      const ErrnoKeeper keep;
      out.reset();
      return true;
    }
    written = written && (!tail || tail(out.get()));
    written = written && std::fflush(out.get()) == 0 && std::ferror(out.get()) == 0;
    if (!written && errno == 0) {
      errno = EIO;
    }
    const ErrnoKeeper keep;
    out.reset();
    return written;
  });
  if (!ok) {
    const ErrnoKeeper keep;
    copy_.Rollback();
    return -1;
  }
  changed_ = sink.differs || sink.at != st.st_size;
  size_ = sink.at;
  return 0;
}

bool Rewrite::Commit(const ReplaceFile::BeforeRename& before_rename) {
  if (mode_ == RewriteMode::kPreview || !changed_) {
    copy_.Rollback();
    return true;
  }
  return copy_.Commit(before_rename);
}
