#include "common/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "common/root_checks.h"

#ifdef KX_LINE_BLOCK_SIZE
const size_t LineReader::kDefaultBlockSize = KX_LINE_BLOCK_SIZE;
#else
// A model file or a PPD of real size (a 55 KB PPD) takes one or two reads.
const size_t LineReader::kDefaultBlockSize = 64 << 10;
#endif

LineReader::LineReader(FILE* in) : LineReader(in, kDefaultBlockSize) {}

LineReader::LineReader(FILE* in, size_t block_size, uint64_t limit)
    : in_(in), block_size_(block_size), limit_(limit) {
  // A block that cannot be had is reported by the first read.
  block_.reset(new (std::nothrow) char[block_size]);
  out_of_memory_ = block_ == nullptr;
}

size_t LineReader::ReadFileLine(size_t longest) {
  gathered_.clear();
  if (block_ == nullptr || out_of_memory_) {
    return RunOutOfMemory();
  }
  if (too_large_) {
    return StopAtBound();
  }
  for (;;) {
    if (begin_ < end_) {
      const char* start = block_.get() + begin_;
      // What the line, or its piece, may still take from this block.
      const size_t room = std::min(end_ - begin_, longest - gathered_.size());
      const void* newline = std::memchr(start, '\n', room);
      const size_t length = newline != nullptr
                                ? static_cast<size_t>(static_cast<const char*>(newline) - start) + 1
                                : room;
      begin_ += length;
      if (newline != nullptr || gathered_.size() + length == longest) {
        if (gathered_.empty()) {
          line_ = std::string_view(start, length);
        } else {
          if (!Gather(start, length)) {
            return RunOutOfMemory();
          }
          line_ = gathered_;
        }
        return line_.size();
      }
      // The line goes on in the next block.
      if (!Gather(start, length)) {
        return RunOutOfMemory();
      }
    }
    begin_ = end_ = 0;
    if (drained_) {
      break;
    }
    drained_ = !ReadBlock();
    if (too_large_) {
      return StopAtBound();
    }
  }
  // End of the file: what is gathered is a last line without a newline.
  line_ = gathered_;
  return line_.size();
}

std::string_view LineReader::text() const {
  return std::string_view(line_.data(), strnlen(line_.data(), line_.size()));
}

bool LineReader::Gather(const char* bytes, size_t count) {
  try {
    // Grown by doubling, but never beyond the bound: a line as long as the
    // whole file takes no more memory than the file.
    const size_t needed = gathered_.size() + count;
    if (needed > gathered_.capacity()) {
      const uint64_t doubled = std::max<uint64_t>(needed, uint64_t{2} * gathered_.capacity());
      gathered_.reserve(
          static_cast<size_t>(std::min<uint64_t>(doubled, std::max<uint64_t>(needed, limit_))));
    }
    gathered_.append(bytes, count);
  } catch (const std::exception&) {  // std::bad_alloc, or std::length_error past max_size()
    return false;
  }
  return true;
}

bool LineReader::ReadBlock() {
  // One byte past the bound is enough to tell a stream that goes on.
  const uint64_t want = std::min<uint64_t>(block_size_, limit_ - std::min(taken_, limit_) + 1);
  end_ = std::fread(block_.get(), 1, static_cast<size_t>(want), in_);
  taken_ += end_;
  too_large_ = taken_ > limit_;
  return end_ > 0 && !too_large_;
}

size_t LineReader::StopAtBound() {
  too_large_ = true;
  begin_ = end_ = 0;
  gathered_.clear();
  gathered_.shrink_to_fit();
  line_ = {};
  errno = EFBIG;
  return 0;
}

size_t LineReader::RunOutOfMemory() {
  out_of_memory_ = true;
  gathered_.clear();
  line_ = {};
  errno = ENOMEM;
  return 0;
}

bool ReadFileLines(const char* path, const std::function<bool(LineReader& reader)>& read) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(OpenStreamToRead(path), &std::fclose);
  if (in == nullptr) {
    return false;
  }
  LineReader reader(in.get());
  errno = 0;
  bool ok = read(reader);
  if (ok && reader.failed()) {
    if (errno == 0) {
      errno = EIO;
    }
    ok = false;
  }
  const int saved = errno;
  // Closing a stream that was only read loses nothing.
  std::fclose(in.release());
  errno = saved;
  return ok;
}

LinesEnd ForEachFileLine(const char* path, const std::function<bool(const LineReader& line)>& take,
                         size_t longest) {
  bool stopped = false;
  const bool ok = ReadFileLines(path, [&](LineReader& reader) {
    while (!stopped && reader.ReadFileLine(longest) > 0) {
      stopped = !take(reader);
    }
    return true;
  });
  // A stop leaves the rest unread, so no read error after it counts.
  if (stopped) {
    return LinesEnd::kStopped;
  }
  return ok ? LinesEnd::kEnd : LinesEnd::kFailed;
}
