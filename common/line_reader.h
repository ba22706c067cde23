// Reading a text file line by line, every line whole.
#ifndef KX_COMMON_LINE_READER_H_
#define KX_COMMON_LINE_READER_H_

#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

// Reads a stream line by line. It reads the stream in large blocks and
// finds line ends with memchr, so a big file costs little more than reading
// it; a line that fits in a block is handed out where it lies, a longer one
// is gathered whole.
//
// Memory that runs out ends the reading as a read error with errno ENOMEM;
// it throws nothing.
class LineReader {
 public:
  // Reads blocks of kDefaultBlockSize bytes.
  explicit LineReader(FILE* in);
  // The same, reading blocks of `block_size` bytes.
  LineReader(FILE* in, size_t block_size);
  LineReader(const LineReader&) = delete;

  // The usual block size (the fuzz build sets a tiny one, so that its short
  // inputs hold lines that span blocks).
  static const size_t kDefaultBlockSize;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next line, its newline included (the last line of a file may
  // have none). Returns the number of bytes read; 0 at the end of the file
  // or on a read error (see failed()). The line stays valid until the next
  // call. A line longer than `longest` bytes comes in pieces of `longest`
  // bytes, as fgets reads it with a buffer of `longest` + 1 bytes.
  size_t ReadFileLine(size_t longest = std::numeric_limits<size_t>::max());

  // The whole line, zero bytes included.
  std::string_view line() const { return line_; }
  // The line as text searches see it: up to its first zero byte.
  std::string_view text() const;
  // True when reading stopped on a read error rather than the file's end
  // (errno tells which; ENOMEM when memory ran out).
  bool failed() const { return out_of_memory_ || ferror(in_) != 0; }
  // True when reading stopped because memory ran out.
  bool out_of_memory() const { return out_of_memory_; }

 private:
  // Appends to the line gathered across blocks; false when memory runs out.
  bool Gather(const char* bytes, size_t count);
  // Ends the reading for want of memory.
  size_t RunOutOfMemory();

  FILE* in_;
  size_t block_size_;
  // Left uninitialised: a small file touches only the pages it fills.
  std::unique_ptr<char[]> block_;
  size_t begin_ = 0;      // first byte of the block not yet handed out
  size_t end_ = 0;        // end of the bytes read into the block
  bool drained_ = false;  // the stream has nothing more to give
  bool out_of_memory_ = false;
  // A line (or piece) that spans blocks.
  std::string gathered_;
  std::string_view line_;
};

#endif  // KX_COMMON_LINE_READER_H_
