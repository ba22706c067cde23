// Line-file helpers of the label tools.
//
// kxformatlpr edits the model's line-oriented text files (func, paperinf, rc,
// ImagingArea) one way: read a file line by line, copy each line to a copy
// of the file, leave it out or replace it, add lines, and put the copy in the
// file's place. RewriteFile is that pattern; it replaces the file through
// ReplaceFile, so a file is replaced whole or not at all. kxformatcups
// rewrites the PPD by the same pattern.
//
// Lines are kept whole, whatever their length, so a line longer than the
// formats' 1024-byte line buffer reaches the copy unchanged. Text searches
// on a line stop at its first zero byte, as they always have; copies keep
// every byte. A line that a rewrite adds after a last line without a newline
// gets a newline first (LineAfter), so that no line is joined to another.
#ifndef KX_LABELFORMAT_LINES_H_
#define KX_LABELFORMAT_LINES_H_

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "common/lookup.h"
#include "common/replace_file.h"

// Writes all of `text` to `out`. Returns its length, or -1 when the stream
// takes nothing (a full disk, say); errno tells why. It never retries a
// write that wrote nothing.
long WriteAll(std::string_view text, FILE* out);

// Says on standard error which file failed and the system's text for errno
// (common/diagnostics.h), and gives -1, the result of a file that failed.
int FileFailed(const std::string& path);

// What a rewrite does with each line: writes into `copy` what takes the
// line's place (the line itself, a replacement, nothing, or the line and
// more). Returns false when a write failed.
using LineEdit = std::function<bool(const LineReader& line, FILE* copy)>;
// What a rewrite appends after the last line.
using TailEdit = std::function<bool(FILE* copy)>;

// Rewrites `path` through its copy "<path>.$$$": every line goes through
// `edit`, then `tail` (when given) appends, and the copy replaces the file.
// Returns 0, or -1 with errno when the file does not open, the copy cannot
// be made, a read, write or the replacement fails, or memory runs out
// (ENOMEM); on -1 the file is unchanged and no copy is left. When
// `commit_if` is given and says no after the last line, the copy is dropped,
// the file left as it was, and the result is 1.
int RewriteFile(const std::string& path, const ReplaceFile::Options& options, const LineEdit& edit,
                const TailEdit& tail = nullptr, const std::function<bool()>& commit_if = nullptr);

// Copies a line unchanged; the edit of lines a rewrite keeps.
bool CopyLine(const LineReader& line, FILE* copy);

// Writes `text`, whole lines, right after `line`, which the copy already
// holds: a newline first when `line` has none (the file's last line), so
// that the two stay apart.
bool WriteLinesAfter(const LineReader& line, std::string_view text, FILE* copy);

// Rewrites `path` unchanged but for `text`, whole lines, appended after its
// last line: a newline first when that line has none. Results as
// RewriteFile's.
int AppendLines(const std::string& path, const ReplaceFile::Options& options,
                std::string_view text);

#endif  // KX_LABELFORMAT_LINES_H_
