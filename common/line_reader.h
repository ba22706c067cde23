// Reading a text file line by line, every line whole.
#ifndef KX_COMMON_LINE_READER_H_
#define KX_COMMON_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_limits.h"

// Reads a stream line by line. It reads the stream in blocks and finds line
// ends with memchr; a line that fits in a block is handed out where it lies,
// a longer one is gathered whole.
//
// It reads no further than kMaxFileBytes, the bound a file is checked
// against when it is opened (common/root_checks.h), whatever the file grows
// to meanwhile: another user may append to a model file, or stretch it with
// ftruncate, while a run reads it. A stream that goes on past the bound ends
// the reading as a read error with errno EFBIG ("File too large"), the last
// piece unread; so no line held whole, and no copy made of the lines, is
// ever larger than the bound either.
//
// Memory that runs out ends the reading as a read error with errno ENOMEM;
// it throws nothing.
class LineReader {
 public:
  // Reads blocks of kDefaultBlockSize bytes, up to kMaxFileBytes.
  explicit LineReader(FILE* in);
  // The same, reading blocks of `block_size` bytes, up to `limit` bytes.
  LineReader(FILE* in, size_t block_size, uint64_t limit = kMaxFileBytes);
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
  // (errno tells which; ENOMEM when memory ran out, EFBIG past the bound).
  bool failed() const { return out_of_memory_ || too_large_ || ferror(in_) != 0; }
  // True when reading stopped because memory ran out.
  bool out_of_memory() const { return out_of_memory_; }
  // The descriptor of the stream read, for a caller that must also look at
  // the file itself (its size, or its bytes at a place already read).
  int fd() const { return fileno(in_); }

 private:
  // Appends to the line gathered across blocks; false when memory runs out.
  bool Gather(const char* bytes, size_t count);
  // Ends the reading for want of memory.
  size_t RunOutOfMemory();
  // Reads the next block, never past the bound; false at the end of the
  // stream, on a read error, or past the bound.
  bool ReadBlock();
  // Ends the reading at the bound.
  size_t StopAtBound();

  FILE* in_;
  size_t block_size_;
  uint64_t limit_;
  uint64_t taken_ = 0;  // bytes read from the stream so far
  // Left uninitialised: a small file touches only the pages it fills.
  std::unique_ptr<char[]> block_;
  size_t begin_ = 0;      // first byte of the block not yet handed out
  size_t end_ = 0;        // end of the bytes read into the block
  bool drained_ = false;  // the stream has nothing more to give
  bool out_of_memory_ = false;
  bool too_large_ = false;
  // A line (or piece) that spans blocks.
  std::string gathered_;
  std::string_view line_;
};

// The one way a tool reads a file's lines: opens `path` by the rule for a
// file read as root (OpenStreamToRead, common/root_checks.h), hands a
// LineReader of it to `read`, and closes it, also when `read` throws.
// False with errno when the file does not open (ENOENT for no file), when
// `read` says false (errno as it left it), or when the reader stopped on a
// read error: a read error is no end of the file, since the lines after it
// would be missing (EIO when the stream gave no reason).
bool ReadFileLines(const char* path, const std::function<bool(LineReader& reader)>& read);

// How a reading of every line ended.
enum class LinesEnd {
  kEnd,      // every line was read
  kStopped,  // `take` asked to stop
  kFailed,   // the file did not open or could not be read; errno tells why
};

// Reads the file's lines by ReadFileLines and hands each (pieces of at most
// `longest` bytes, as ReadFileLine cuts them) to `take` until it returns
// false.
LinesEnd ForEachFileLine(const char* path, const std::function<bool(const LineReader& line)>& take,
                         size_t longest = std::numeric_limits<size_t>::max());

#endif  // KX_COMMON_LINE_READER_H_
