#include "common/line_reader.h"

#include <cstring>

#ifdef KX_LINE_BLOCK_SIZE
const size_t LineReader::kDefaultBlockSize = KX_LINE_BLOCK_SIZE;
#else
const size_t LineReader::kDefaultBlockSize = 1 << 20;
#endif

LineReader::LineReader(FILE* in) : LineReader(in, kDefaultBlockSize) {}

LineReader::LineReader(FILE* in, size_t block_size)
    : in_(in), block_size_(block_size), block_(new char[block_size]) {}

size_t LineReader::ReadFileLine() {
  gathered_.clear();
  for (;;) {
    if (begin_ < end_) {
      const char* start = block_.get() + begin_;
      const size_t available = end_ - begin_;
      const void* newline = std::memchr(start, '\n', available);
      if (newline != nullptr) {
        const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
        begin_ += length;
        if (gathered_.empty()) {
          line_ = std::string_view(start, length);
        } else {
          gathered_.append(start, length);
          line_ = gathered_;
        }
        return line_.size();
      }
      // The line goes on in the next block.
      gathered_.append(start, available);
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
  return line_.substr(0, strnlen(line_.data(), line_.size()));
}
