#include "labelformat/lines.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/diagnostics.h"
#include "common/root_checks.h"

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

namespace {

// RewriteFile, but for memory that runs out, which throws.
int RewriteFileOrThrow(const std::string& path, const ReplaceFile::Options& options,
                       const LineEdit& edit, const TailEdit& tail,
                       const std::function<bool()>& commit_if) {
  // The copy's stream buffer, as large as the reader's blocks. It outlives
  // the copy's stream, which uses it; left uninitialised, so a small file
  // touches only the pages it fills.
  const size_t buffer_size = LineReader::kDefaultBlockSize;
  const std::unique_ptr<char[]> copy_buffer(new char[buffer_size]);
  // Closed also when memory runs out on the way.
  std::unique_ptr<FILE, int (*)(FILE*)> in(OpenStreamToRead(path.c_str()), &std::fclose);
  if (in == nullptr) {
    return -1;
  }
  ReplaceFile copy;
  if (!copy.Open(path, options)) {
    const int saved = errno;
    in.reset();
    errno = saved;
    return -1;
  }
  // A large buffer: a big copy is written in few system calls.
  std::setvbuf(copy.stream(), copy_buffer.get(), _IOFBF, buffer_size);
  bool ok = true;
  {
    LineReader reader(in.get());
    errno = 0;
    while (ok && reader.ReadFileLine() > 0) {
      ok = edit(reader, copy.stream());
    }
    if (ok && reader.failed()) {
      // A read error is no end of file: the copy would lose the rest.
      if (errno == 0) {
        errno = EIO;
      }
      ok = false;
    }
  }
  if (ok && tail) {
    ok = tail(copy.stream());
  }
  const int saved = errno;
  in.reset();
  errno = saved;
  return FinishRewrite(&copy, ok, commit_if);
}

}  // namespace

int RewriteFile(const std::string& path, const ReplaceFile::Options& options, const LineEdit& edit,
                const TailEdit& tail, const std::function<bool()>& commit_if) {
  try {
    return RewriteFileOrThrow(path, options, edit, tail, commit_if);
  } catch (const std::bad_alloc&) {
    // The copy went with the stack; the file is as it was.
    errno = ENOMEM;
    return -1;
  }
}

int FileFailed(const std::string& path) {
  DiagnoseFile(path.c_str());
  return -1;
}
