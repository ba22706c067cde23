#include "formatcups/ppd_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/errno_keeper.h"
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

// The size of a chunk of the copy. The fuzz build gives it the block's
// tiny size, so that its short inputs fill several chunks in turn.
#ifdef KX_PPD_BLOCK_SIZE
constexpr size_t kChunkSize = KX_PPD_BLOCK_SIZE;
#else
constexpr size_t kChunkSize = 256 * 1024;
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
      return HandOut(start, length);
    }
    if (drained_) {
      // The last line of the file, without a newline.
      return HandOut(start, available);
    }
    Fill();
  }
}

std::string_view PpdBlockReader::HandOut(const char* start, size_t length) {
  begin_ += length;
  return {start, length};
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

PpdCopyWriter::~PpdCopyWriter() {
  StopCopier();
}

bool PpdCopyWriter::CopyInBackground(int source) {
  if (copier_.joinable()) {
    return true;
  }
  // Set before the copier starts, which reads it.
  source_ = source;
  try {
    copier_ = std::thread(&PpdCopyWriter::RunCopier, this);
  } catch (const std::system_error&) {
    source_ = -1;
    return false;  // no thread to be had: the copy is written at once
  }
  return true;
}

bool PpdCopyWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (filled_ == kChunkSize && !SendChunk()) {
      return false;
    }
    const size_t count = std::min(bytes.size(), kChunkSize - filled_);
    std::memcpy(Chunk(filling_) + filled_, bytes.data(), count);
    filled_ += count;
    bytes.remove_prefix(count);
  }
  return true;
}

PpdCopyWriter::CopyResult PpdCopyWriter::CopyRange(int from, off_t offset, size_t length) {
  if (copier_.joinable() && from != source_) {
    return kNotSupported;  // only the copier writes the copy now
  }
  // What was written before goes first.
  if (filled_ > 0 && !SendChunk()) {
    return kFailed;
  }
  if (!copier_.joinable()) {
    return CopyNow(from, offset, length);
  }
  return Hand(Piece{-1, length, offset}) ? kCopied : kFailed;
}

bool PpdCopyWriter::Finish() {
  const bool sent = filled_ == 0 || SendChunk();
  if (!copier_.joinable()) {
    return sent;  // every write was checked as it was made
  }
  const int send_error = errno;
  StopCopier();
  if (const int error = copier_error_.load(); error != 0) {
    errno = error;
    return false;
  }
  errno = send_error;
  return sent;
}

char* PpdCopyWriter::Chunk(int chunk) {
  if (chunks_[chunk] == nullptr) {
    chunks_[chunk].reset(new char[kChunkSize]);
  }
  return chunks_[chunk].get();
}

bool PpdCopyWriter::WriteNow(std::string_view bytes) const {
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

PpdCopyWriter::CopyResult PpdCopyWriter::CopyNow(int from, off_t offset, size_t length) const {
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

bool PpdCopyWriter::CopySourceNow(off_t offset, size_t length) const {
  switch (CopyNow(source_, offset, length)) {
    case kCopied:
      return true;
    case kFailed:
      return false;
    case kNotSupported:
      break;
  }
  const std::unique_ptr<char[]> buffer(new char[kBlockSize]);
  while (length > 0) {
    const ssize_t count = pread(source_, buffer.get(), std::min(length, kBlockSize), offset);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      // The PPD cannot have grown shorter under the lock: a read error.
      if (count == 0 || errno == 0) {
        errno = EIO;
      }
      return false;
    }
    if (!WriteNow({buffer.get(), static_cast<size_t>(count)})) {
      return false;
    }
    offset += count;
    length -= static_cast<size_t>(count);
  }
  return true;
}

bool PpdCopyWriter::SendChunk() {
  const Piece piece{filling_, filled_, 0};
  // The chunks are filled in turn in both ways of writing, so that a
  // rewrite takes the same memory at every size of PPD.
  filling_ = (filling_ + 1) % kChunkCount;
  filled_ = 0;
  if (!copier_.joinable()) {
    return WriteNow({Chunk(piece.chunk), piece.length});
  }
  if (!Hand(piece)) {
    return false;
  }
  // The next chunk, once the copier has written what it held.
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return !busy_[filling_]; });
  return true;
}

bool PpdCopyWriter::Hand(Piece piece) {
  if (const int error = copier_error_.load(); error != 0) {
    errno = error;
    return false;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (piece.chunk >= 0) {
      busy_[piece.chunk] = true;
    }
    pieces_.push_back(piece);
  }
  changed_.notify_one();
  return true;
}

void PpdCopyWriter::RunCopier() {
  for (;;) {
    Piece piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !pieces_.empty(); });
      if (pieces_.empty()) {
        return;  // closing, and everything is written
      }
      piece = pieces_.front();
      pieces_.pop_front();
    }
    // After a failure the rest is only taken off the queue.
    if (copier_error_.load() == 0) {
      // A chunk is allocated before it is filled and handed over.
      const bool written = piece.chunk >= 0 ? WriteNow({chunks_[piece.chunk].get(), piece.length})
                                            : CopySourceNow(piece.offset, piece.length);
      if (!written) {
        copier_error_.store(errno != 0 ? errno : EIO);
      }
    }
    if (piece.chunk >= 0) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        busy_[piece.chunk] = false;
      }
      released_.notify_one();
    }
  }
}

void PpdCopyWriter::StopCopier() {
  if (!copier_.joinable()) {
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_one();
  copier_.join();
}

bool FinishBlocks(const PpdBlockReader& reader, PpdCopyWriter* writer, bool ok) {
  if (ok && reader.failed()) {
    // A read error is no end of file: the copy would lose the rest.
    if (errno == 0) {
      errno = EIO;
    }
    ok = false;
  }
  if (ok) {
    return writer->Finish();
  }
  const ErrnoKeeper keep;
  writer->Finish();
  return false;
}

void CopyInBackgroundIfLarge(PpdCopyWriter* writer, int source) {
  struct stat status {};
  if (fstat(source, &status) == 0 && status.st_size >= kBackgroundCopyMinimum) {
    writer->CopyInBackground(source);
  }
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
  bool ok = true;
  {
    // The copy is written through its descriptor alone; its stream stays
    // empty, so Commit's flush finds nothing to write.
    PpdCopyWriter writer(fileno(copy.stream()));
    CopyInBackgroundIfLarge(&writer, in);
    PpdBlockReader reader(in);
    errno = 0;
    while (ok) {
      const std::string_view block = reader.Next();
      if (block.empty()) {
        break;
      }
      ok = edit(block, writer);
    }
    ok = FinishBlocks(reader, &writer, ok);
  }
  {
    const ErrnoKeeper keep;
    close(in);
  }
  return FinishRewrite(&copy, ok, commit_if);
}
