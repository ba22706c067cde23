#include "formatcups/ppd_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/replace_file.h"
#include "labeltool/lines.h"

namespace {

// The first size of a block. Small enough that a block read from the PPD
// is still in the processor's cache when it is written to the copy, which
// makes the read nearly free beside the copy itself. The fuzz build sets a
// tiny one, so that its short inputs hold lines that span blocks.
#ifdef KX_PPD_BLOCK_SIZE
constexpr size_t kBlockSize = KX_PPD_BLOCK_SIZE;
#else
constexpr size_t kBlockSize = 128 * 1024;
#endif

}  // namespace

PpdBlockReader::PpdBlockReader(int fd)
    : fd_(fd), capacity_(kBlockSize), buffer_(new char[kBlockSize]) {}

std::string_view PpdBlockReader::Next() {
  for (;;) {
    if (failed_) {
      return {};  // the unfinished line is dropped: the file is not whole
    }
    const char* start = buffer_.get() + begin_;
    const size_t available = end_ - begin_;
    const void* last_newline = available > 0 ? memrchr(start, '\n', available) : nullptr;
    if (last_newline != nullptr) {
      const size_t length = static_cast<size_t>(static_cast<const char*>(last_newline) - start) + 1;
      begin_ += length;
      return {start, length};
    }
    if (drained_) {
      // The last line of the file, without a newline.
      begin_ = end_;
      return {start, available};
    }
    Fill();
  }
}

void PpdBlockReader::Fill() {
  const size_t kept = end_ - begin_;
  if (kept == capacity_) {
    // A line as long as the buffer: it grows to hold the line whole.
    std::unique_ptr<char[]> larger(new char[2 * capacity_]);
    std::memcpy(larger.get(), buffer_.get() + begin_, kept);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  } else if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
  }
  begin_ = 0;
  end_ = kept;
  ssize_t count = 0;
  do {
    count = read(fd_, buffer_.get() + end_, capacity_ - end_);
  } while (count < 0 && errno == EINTR);
  if (count > 0) {
    end_ += static_cast<size_t>(count);
    return;
  }
  drained_ = true;
  if (count < 0) {
    failed_ = true;
  }
}

bool PpdCopyWriter::Write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t count = write(fd_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      // A write that takes nothing is never tried again.
      if (count == 0 || errno == 0) {
        errno = EIO;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return true;
}

PpdCopyWriter::CopyResult PpdCopyWriter::CopyRange(int from, off_t offset, size_t length) const {
  bool copied_some = false;
  while (length > 0) {
    const ssize_t count = copy_file_range(from, &offset, fd_, nullptr, length, 0);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && !copied_some &&
        (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
      return kNotSupported;
    }
    if (count <= 0) {
      // A copy that takes nothing, or a file that ends early, is never
      // tried again.
      if (count == 0 || errno == 0) {
        errno = EIO;
      }
      return kFailed;
    }
    copied_some = true;
    length -= static_cast<size_t>(count);
  }
  return kCopied;
}

std::string_view LineAt(std::string_view block, size_t start) {
  const size_t newline = block.find('\n', start);
  return block.substr(
      start, newline == std::string_view::npos ? std::string_view::npos : newline - start + 1);
}

std::string_view TextOf(std::string_view line) {
  return line.substr(0, strnlen(line.data(), line.size()));
}

int RewritePpd(const std::string& path, const PpdBlockEdit& edit,
               const std::function<bool()>& commit_if) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return -1;
  }
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.keep_owner_and_mode = true;
  if (!copy.Open(path, options)) {
    const int saved = errno;
    close(in);
    errno = saved;
    return -1;
  }
  // The copy is written through its descriptor alone; its stream stays
  // empty, so Commit's flush finds nothing to write.
  const PpdCopyWriter writer(fileno(copy.stream()));
  bool ok = true;
  {
    PpdBlockReader reader(in);
    errno = 0;
    while (ok) {
      const std::string_view block = reader.Next();
      if (block.empty()) {
        break;
      }
      ok = edit(block, writer);
    }
    if (ok && reader.failed()) {
      // A read error is no end of file: the copy would lose the rest.
      if (errno == 0) {
        errno = EIO;
      }
      ok = false;
    }
  }
  const int saved = errno;
  close(in);
  errno = saved;
  return FinishRewrite(&copy, ok, commit_if);
}
