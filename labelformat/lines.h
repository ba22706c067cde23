// Line-file helpers of the label tools.
//
// kxformatlpr edits the model's line-oriented text files (func, paperinf, rc,
// ImagingArea) one way: read a file line by line, copy each line to a copy
// of the file, leave it out or replace it, add lines, and put the copy in the
// file's place. labelformat/rewrite.h is that pattern; it replaces the file
// through ReplaceFile, so a file is replaced whole or not at all.
// kxformatcups rewrites the PPD by the same pattern. These are the pieces
// its edits write with.
//
// Lines are kept whole, whatever their length, so a line longer than the
// formats' 1024-byte line buffer reaches the copy unchanged. Text searches
// on a line stop at its first zero byte, as they always have; copies keep
// every byte. A line that a rewrite adds after a last line without a newline
// gets a newline first (AppendAfter), so that no line is joined to another.
#ifndef KX_LABELFORMAT_LINES_H_
#define KX_LABELFORMAT_LINES_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "common/line_reader.h"

// Writes all of `text` to `out`. Returns its length, or -1 when the stream
// takes nothing (a full disk, say); errno tells why. It never retries a
// write that wrote nothing.
long WriteAll(std::string_view text, FILE* out);

// Says on standard error which file failed and the system's text for errno
// (common/diagnostics.h), and gives -1, the result of a file that failed.
int FileFailed(const std::string& path);

// Copies a line unchanged; the edit of lines a rewrite keeps.
bool CopyLine(const LineReader& line, FILE* copy);

// Writes `text`, whole lines, after `last_line`, the last line a rewrite
// wrote ("" for none), which the copy already holds: a newline first when
// that line has none (the file's last line), so that the two stay apart.
bool AppendAfter(std::string_view last_line, std::string_view text, FILE* copy);

#endif  // KX_LABELFORMAT_LINES_H_
