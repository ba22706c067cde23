// Reading and rewriting a PPD in blocks of whole lines.
//
// A queue's PPD may grow to many megabytes, most of it lines that a label
// format never touches. So a PPD is not handled line by line: it is read in
// blocks of whole lines, the few lines that matter are found in a block
// with vector compares (the keyword lines) or a substring search (the
// format's spec id), and a rewrite writes the unchanged runs of the block
// to the copy as they lie, with the new lines between them. The copy is
// written straight to its file descriptor in large chunks, or copied by the
// kernel where a run is long and known to be unchanged; a large PPD's copy
// is written by a second thread while the blocks after are read.
//
// A rewrite keeps every guarantee of ReplaceFile: the copy is written in
// full, flushed, synced and renamed over the PPD, which keeps its owner,
// group and mode; any failure leaves the PPD as it was and no copy.
#ifndef KX_FORMATCUPS_PPD_BLOCKS_H_
#define KX_FORMATCUPS_PPD_BLOCKS_H_

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Reads a file in blocks of whole lines, from its start (where a freshly
// opened or rewound descriptor stands). A block ends after a newline, or at
// the end of the file; a line longer than the block is kept whole, the
// block growing to hold it.
class PpdBlockReader {
 public:
  explicit PpdBlockReader(int fd);
  PpdBlockReader(const PpdBlockReader&) = delete;
  PpdBlockReader& operator=(const PpdBlockReader&) = delete;

  // The next block; empty at the end of the file or on a read error (see
  // failed(), errno tells why). It stays valid until the next call.
  std::string_view Next();
  // True when reading stopped on a read error rather than the file's end.
  bool failed() const { return failed_; }

 private:
  // Hands out the `length` bytes at `start`, the next of the buffer.
  std::string_view HandOut(const char* start, size_t length);
  // Moves the unfinished line to the front, grows the buffer if the line
  // fills it, and reads more after it.
  void Fill();

  int fd_;
  size_t capacity_;
  // Left uninitialised: a small file touches only the pages it fills.
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;  // the bytes not yet handed out are [begin_, end_)
  size_t end_ = 0;
  bool drained_ = false;
  bool failed_ = false;
};

// Writes the copy of a PPD, everything in the order given.
//
// The bytes given are gathered in a few chunks of memory, and each chunk
// goes to the copy whole when it is full, in one write. By default that
// write is made at once. For a large PPD the copy can be written by a
// thread of its own (CopyInBackground): while the rewrite reads and
// searches the next blocks, the copier writes the chunks filled before, so
// the rewrite takes about as long as a copy of the file, not a read and a
// write after each other. The chunks are reused in turn, so the memory
// stays the same at every size of PPD, and the bytes of a block are
// written while they are still in the processor's cache. A failed write is
// seen by a later call, or by Finish().
class PpdCopyWriter {
 public:
  explicit PpdCopyWriter(int fd) : fd_(fd) {}
  // Stops the copier, if there is one, when the rewrite gave up early.
  ~PpdCopyWriter();
  PpdCopyWriter(const PpdCopyWriter&) = delete;
  PpdCopyWriter& operator=(const PpdCopyWriter&) = delete;

  // From here on the copy is written in the background; CopyRange may then
  // copy from `source`, the PPD open for reading, which must not change
  // until Finish(). False, writing on at once as before, when no thread
  // can be started.
  bool CopyInBackground(int source);

  // Writes all of `bytes`; false with errno set when the file takes no more
  // (a full disk, say).
  bool Write(std::string_view bytes);

  // Copies `length` bytes of the file `from` at `offset` in the kernel, the
  // bytes never passing through the program. kNotSupported, with nothing
  // written, where the system cannot copy between these files; kFailed
  // with errno set when the copy takes no more or `from` cannot be read.
  // In the background only the source is copied from (any other file is
  // kNotSupported), and where the system cannot copy between the files the
  // copier reads and writes the bytes instead.
  enum CopyResult { kCopied, kNotSupported, kFailed };
  CopyResult CopyRange(int from, off_t offset, size_t length);

  // Waits until everything given is in the copy. False, with errno set,
  // when any write failed.
  bool Finish();

 private:
  static constexpr int kChunkCount = 4;

  // One piece of the copy: a filled chunk, or else bytes of the source.
  struct Piece {
    int chunk = -1;  // the chunk's number, or -1 for bytes of the source
    size_t length = 0;
    off_t offset = 0;  // where the source's bytes begin
  };

  // The chunk, allocated when it is first filled; a small PPD needs one.
  char* Chunk(int chunk);
  bool WriteNow(std::string_view bytes) const;
  CopyResult CopyNow(int from, off_t offset, size_t length) const;
  // Copies bytes of the source, reading and writing them where the system
  // cannot copy between the files.
  bool CopySourceNow(off_t offset, size_t length) const;
  // Sends the chunk being filled to the copy, and takes the next one once
  // it is free; false, with errno, when a write failed.
  bool SendChunk();
  // Hands a piece to the copier; false, with errno, once the copier failed.
  bool Hand(Piece piece);
  void RunCopier();
  void StopCopier();

  int fd_;
  // A chunk that is handed to the copier is busy until it is written.
  std::unique_ptr<char[]> chunks_[kChunkCount];
  int filling_ = 0;  // the chunk that Write fills
  size_t filled_ = 0;
  // Only when copying in the background:
  int source_ = -1;
  std::thread copier_;
  std::mutex mutex_;
  std::condition_variable changed_;   // a piece was handed, or the end came
  std::condition_variable released_;  // the copier is done with a chunk
  std::deque<Piece> pieces_;          // handed, not yet taken by the copier
  bool busy_[kChunkCount] = {};
  bool closing_ = false;
  std::atomic<int> copier_error_{0};  // errno of the copier's first failure
};

// The line of `block` that starts at `start`, its newline included.
std::string_view LineAt(std::string_view block, size_t start);
// A line as text searches see it: up to its first zero byte.
std::string_view TextOf(std::string_view line);

// True for a byte that may follow the "*" of a keyword line.
inline bool IsKeywordInitial(char c) {
  return c >= 'A' && c <= 'Z';
}

// Calls `visit(start)` with the offset of every line of `block` that
// begins with "*" and a capital letter: the PPD's main keywords ("*PageSize",
// "*CloseUI", ...). Comments ("*%"), "*?" queries and other lines are passed
// over sixteen bytes at a time. Stops, returning false, when `visit` does.
template <typename Visit>
bool ForEachKeywordLine(std::string_view block, Visit&& visit) {
  const char* bytes = block.data();
  const size_t size = block.size();
  if (size >= 2 && bytes[0] == '*' && IsKeywordInitial(bytes[1]) && !visit(size_t{0})) {
    return false;
  }
  // Looks at every i for "\n*X" at i; a line of the block starts at i + 1.
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i star = _mm_set1_epi8('*');
  const __m128i initial = _mm_set1_epi8('A');
  const __m128i initial_span = _mm_set1_epi8('Z' - 'A');
  for (; i + 18 <= size; i += 16) {
    const auto* at = reinterpret_cast<const __m128i*>(bytes + i);
    const __m128i first = _mm_loadu_si128(at);
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(first, newline), _mm_cmpeq_epi8(second, star))));
    if (mask == 0) {
      continue;
    }
    // The third byte is a capital letter when its distance from "A" is at
    // most 25, compared unsigned.
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 2));
    const __m128i distance = _mm_sub_epi8(third, initial);
    mask &= static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(distance, initial_span), distance)));
    while (mask != 0) {
      if (!visit(i + static_cast<size_t>(__builtin_ctz(mask)) + 1)) {
        return false;
      }
      mask &= mask - 1;
    }
  }
#endif
  for (; i + 2 < size; ++i) {
    if (bytes[i] == '\n' && bytes[i + 1] == '*' && IsKeywordInitial(bytes[i + 2]) &&
        !visit(i + 1)) {
      return false;
    }
  }
  return true;
}

// Ends the reading and writing of a rewrite that `ok` says has gone well so
// far: a read error fails it (the copy would lose the rest of the PPD), and
// the copy must be written whole. Returns whether all went well; when not,
// errno tells the first failure's cause.
bool FinishBlocks(const PpdBlockReader& reader, PpdCopyWriter* writer, bool ok);

// A PPD of this size or more has its copy written in the background.
inline constexpr off_t kBackgroundCopyMinimum = off_t{4} << 20;

// Has `writer` copy in the background from `source` when that PPD is at
// least kBackgroundCopyMinimum bytes long.
void CopyInBackgroundIfLarge(PpdCopyWriter* writer, int source);

// What a rewrite does with each block of the PPD: writes into the copy what
// takes its place. False when a write failed (errno set).
using PpdBlockEdit = std::function<bool(std::string_view block, PpdCopyWriter& copy)>;

// Rewrites the PPD at `path` through its copy "<path>.$$$", every block going
// through `edit`. Returns 0, or -1 with errno when the PPD does not open,
// the copy cannot be made, or a read, a write or the replacement fails; the
// PPD is then unchanged and no copy is left. When `commit_if` is given and
// says no after the last block, the copy is dropped, the PPD left as it
// was, and the result is 1. The PPD keeps its owner, group and mode.
int RewritePpd(const std::string& path, const PpdBlockEdit& edit,
               const std::function<bool()>& commit_if = nullptr);

#endif  // KX_FORMATCUPS_PPD_BLOCKS_H_
