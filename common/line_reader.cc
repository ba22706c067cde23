#include "common/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#ifdef KX_LINE_BLOCK_SIZE
const size_t LineReader::kDefaultBlockSize = KX_LINE_BLOCK_SIZE;
#else
const size_t LineReader::kDefaultBlockSize = 1 << 20;
#endif

LineReader::LineReader(FILE* in) : LineReader(in, kDefaultBlockSize) {}

LineReader::LineReader(FILE* in, size_t block_size) : in_(in), block_size_(block_size) {
  // A block that cannot be had is reported by the first read.
  block_.reset(new (std::nothrow) char[block_size]);
  out_of_memory_ = block_ == nullptr;
}

size_t LineReader::ReadFileLine(size_t longest) {
  gathered_.clear();
  if (block_ == nullptr || out_of_memory_) {
    return RunOutOfMemory();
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
    end_ = std::fread(block_.get(), 1, block_size_, in_);
    drained_ = end_ == 0;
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
    gathered_.append(bytes, count);
  } catch (const std::exception&) {  // std::bad_alloc, or std::length_error past max_size()
    return false;
  }
  return true;
}

size_t LineReader::RunOutOfMemory() {
  out_of_memory_ = true;
  gathered_.clear();
  line_ = {};
  errno = ENOMEM;
  return 0;
}
