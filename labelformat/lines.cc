#include "labelformat/lines.h"

#include <cerrno>
#include <new>

#include "common/diagnostics.h"

long WriteAll(std::string_view text, FILE* out) {
  size_t done = 0;
  while (done < text.size()) {
    const size_t written = std::fwrite(text.data() + done, 1, text.size() - done, out);
    // A write that fails while the stream empties its buffer need not show
    // in the count; the stream's error mark shows it, and errno still says
    // why (a full disk, say) before any later call can change it.
    if (written == 0 || std::ferror(out)) {
      if (errno == 0) {
        errno = EIO;
      }
      return -1;
    }
    done += written;
  }
  return static_cast<long>(text.size());
}

bool CopyLine(const LineReader& line, FILE* copy) {
  return WriteAll(line.line(), copy) >= 0;
}

namespace {

// True when `line` is the last line of a file that ends without a newline.
bool LacksNewline(std::string_view line) {
  return !line.empty() && line.back() != '\n';
}

}  // namespace

bool WriteLinesAfter(const LineReader& line, std::string_view text, FILE* copy) {
  if (LacksNewline(line.line()) && WriteAll("\n", copy) < 0) {
    return false;
  }
  return WriteAll(text, copy) >= 0;
}

int AppendLines(const std::string& path, const ReplaceFile::Options& options,
                std::string_view text) {
  bool newline_due = false;
  return RewriteFile(
      path, options,
      [&](const LineReader& line, FILE* copy) {
        newline_due = LacksNewline(line.line());
        return CopyLine(line, copy);
      },
      [&](FILE* copy) {
        if (newline_due && WriteAll("\n", copy) < 0) {
          return false;
        }
        return WriteAll(text, copy) >= 0;
      });
}

namespace {

// Ends a rewrite whose copy is written and whose file is closed: drops the
// copy when `ok` is false (-1, errno kept) or when `commit_if` is given and
// says no (1), and otherwise puts the copy in the file's place (0, or -1
// when that fails).
int FinishRewrite(ReplaceFile* copy, bool ok, const std::function<bool()>& commit_if) {
  if (!ok) {
    copy->Rollback();
    return -1;
  }
  if (commit_if && !commit_if()) {
    copy->Rollback();
    return 1;
  }
  return copy->Commit() ? 0 : -1;
}

}  // namespace

int RewriteFile(const std::string& path, const ReplaceFile::Options& options, const LineEdit& edit,
                const TailEdit& tail, const std::function<bool()>& commit_if) {
  ReplaceFile copy;
  bool ok = false;
  try {
    // The copy is made once the file has opened.
    ok = ReadFileLines(path.c_str(), [&](LineReader& reader) {
      if (!copy.Open(path, options)) {
        return false;
      }
      while (reader.ReadFileLine() > 0) {
        if (!edit(reader, copy.stream())) {
          return false;
        }
      }
      return true;
    });
    if (ok && tail) {
      ok = tail(copy.stream());
    }
  } catch (const std::bad_alloc&) {
    // The file is closed and still as it was; the copy is dropped below.
    errno = ENOMEM;
    ok = false;
  }
  return FinishRewrite(&copy, ok, commit_if);
}

int FileFailed(const std::string& path) {
  DiagnoseFile(path.c_str());
  return -1;
}
