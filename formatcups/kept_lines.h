// The unchanged lines of a PPD rewrite, written to the copy in runs.
//
// A rewrite hands each line to its edit, and most lines of a PPD are kept
// as they are. Writing each of them with its own stream call costs a large
// PPD about as much as the copy itself, so the kept lines are gathered and
// written together, in order with the lines that change: Flush() before
// writing a changed line, and once more at the end (the rewrite's tail).
#ifndef KX_FORMATCUPS_KEPT_LINES_H_
#define KX_FORMATCUPS_KEPT_LINES_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "labelformat/lines.h"

class KeptLines {
 public:
  // Adds a line to the run; false when writing the run failed (errno set).
  bool Keep(std::string_view line, FILE* copy) {
    run_ += line;
    return run_.size() < kRunSize || Flush(copy);
  }

  // Writes the run to the copy; false when that failed (errno set).
  bool Flush(FILE* copy) {
    const bool written = WriteAll(run_, copy) >= 0;
    run_.clear();
    return written;
  }

 private:
  static constexpr size_t kRunSize = 64 * 1024;
  std::string run_;
};

#endif  // KX_FORMATCUPS_KEPT_LINES_H_
