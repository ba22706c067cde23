#include "common/line_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef KX_LINE_BLOCK_SIZE
const size_t LineReader::kDefaultBlockSize = KX_LINE_BLOCK_SIZE;
#else
const size_t LineReader::kDefaultBlockSize = 1 << 20;
#endif

LineReader::LineReader(FILE* in) : LineReader(in, kDefaultBlockSize) {}

LineReader::LineReader(FILE* in, size_t block_size)
    : in_(in), block_size_(block_size), block_(static_cast<char*>(std::malloc(block_size))) {}

LineReader::~LineReader() {
  std::free(block_);
  std::free(gathered_);
}

size_t LineReader::ReadFileLine() {
  gathered_size_ = 0;
  if (block_ == nullptr || out_of_memory_) {
    return RunOutOfMemory();
  }
  for (;;) {
    if (begin_ < end_) {
      const char* start = block_ + begin_;
      const size_t available = end_ - begin_;
      const void* newline = std::memchr(start, '\n', available);
      if (newline != nullptr) {
        const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
        begin_ += length;
        if (gathered_size_ == 0) {
          line_ = std::string_view(start, length);
        } else {
          if (!Gather(start, length)) {
            return RunOutOfMemory();
          }
          line_ = std::string_view(gathered_, gathered_size_);
        }
        return line_.size();
      }
      // The line goes on in the next block.
      if (!Gather(start, available)) {
        return RunOutOfMemory();
      }
    }
    begin_ = end_ = 0;
    if (drained_) {
      break;
    }
    end_ = std::fread(block_, 1, block_size_, in_);
    drained_ = end_ == 0;
  }
  // End of the file: what is gathered is a last line without a newline.
  line_ = std::string_view(gathered_, gathered_size_);
  return line_.size();
}

std::string_view LineReader::text() const {
  return std::string_view(line_.data(), strnlen(line_.data(), line_.size()));
}

bool LineReader::Gather(const char* bytes, size_t count) {
  if (count > gathered_capacity_ - gathered_size_) {
    size_t capacity = gathered_capacity_ == 0 ? block_size_ : gathered_capacity_;
    while (count > capacity - gathered_size_) {
      if (capacity > SIZE_MAX / 2) {
        return false;
      }
      capacity *= 2;
    }
    char* grown = static_cast<char*>(std::realloc(gathered_, capacity));
    if (grown == nullptr) {
      return false;
    }
    gathered_ = grown;
    gathered_capacity_ = capacity;
  }
  std::memcpy(gathered_ + gathered_size_, bytes, count);
  gathered_size_ += count;
  return true;
}

size_t LineReader::RunOutOfMemory() {
  out_of_memory_ = true;
  gathered_size_ = 0;
  line_ = {};
  errno = ENOMEM;
  return 0;
}
