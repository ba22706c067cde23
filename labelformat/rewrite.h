// One rewrite of a line file, prepared whole before anything is put in place.
//
// A Rewrite reads a file line by line and hands each line to an edit, which
// writes what takes the line's place (the line, a replacement, nothing, or
// the line and more); a tail may append after the last line. While the new
// bytes are written they are compared with the file's own, so the rewrite
// knows whether it changes the file at all.
//
// Where the new bytes go is the rewrite's mode:
//   kReplace  into the copy "<path>.$$$" (common/replace_file.h), which
//             Commit() puts in the file's place;
//   kPreview  nowhere: a dry run writes nothing, and Commit() does nothing.
// Both modes read, edit, compare and check the size bound alike, so a
// preview says what the replacement would do, and fails where it would fail
// before its last step (a file that does not open, a folder the copy cannot
// be made in, a copy over the bound).
//
// A rewrite whose bytes are those of the file leaves the file alone in
// either mode: its copy is dropped, the file keeps its bytes and its inode.
//
//   Rewrite rewrite(RewriteMode::kReplace);
//   if (rewrite.Prepare(path, ReplaceFile::Options{}, edit) != 0 || !rewrite.Commit())
//     return Fail(errno);
#ifndef KX_LABELFORMAT_REWRITE_H_
#define KX_LABELFORMAT_REWRITE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "common/line_reader.h"
#include "common/replace_file.h"

enum class RewriteMode { kReplace, kPreview };

// What a rewrite does with each line: writes into `copy` what takes the
// line's place. Returns false when a write failed.
using LineEdit = std::function<bool(const LineReader& line, FILE* copy)>;
// What a rewrite appends after the last line.
using TailEdit = std::function<bool(FILE* copy)>;

class Rewrite {
 public:
  explicit Rewrite(RewriteMode mode) : mode_(mode) {}
  ~Rewrite() = default;
  Rewrite(const Rewrite&) = delete;
  Rewrite& operator=(const Rewrite&) = delete;

  // Reads `path` through `edit` and `tail` into the new bytes. 0, or -1
  // with errno: the file does not open (ENOENT for one that does not
  // exist), the copy cannot be made, a read or write fails, memory runs
  // out (ENOMEM) or the new bytes pass the size bound (EFBIG). On -1
  // nothing is left of the rewrite.
  int Prepare(const std::string& path, const ReplaceFile::Options& options, const LineEdit& edit,
              const TailEdit& tail = nullptr);

  // After a Prepare() that gave 0: whether the new bytes differ from the
  // file's, and how many there are.
  bool changed() const { return changed_; }
  int64_t size() const { return size_; }

  // Puts the new bytes in place when they differ and the mode is kReplace;
  // otherwise drops them. A Rewrite that goes without a Commit() drops
  // them too. False with errno when the replacement fails.
  bool Commit(const ReplaceFile::BeforeRename& before_rename = nullptr);

 private:
  int PrepareOrThrow(const std::string& path, const ReplaceFile::Options& options,
                     const LineEdit& edit, const TailEdit& tail);

  RewriteMode mode_;
  ReplaceFile copy_;
  bool changed_ = false;
  int64_t size_ = 0;
};

#endif  // KX_LABELFORMAT_REWRITE_H_
