#include "labeltool/lines.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "labeltool/specid.h"

namespace {

// Block size of line reading, and stream buffer size of a rewrite's copy.
// The fuzz build sets a tiny one, so that its short inputs hold lines that
// span blocks.
#ifdef KX_LINE_BLOCK_SIZE
constexpr size_t kBlockSize = KX_LINE_BLOCK_SIZE;
#else
constexpr size_t kBlockSize = 1 << 20;
#endif

}  // namespace

LineReader::LineReader(FILE* in) : in_(in), block_(new char[kBlockSize]) {}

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
    end_ = std::fread(block_.get(), 1, kBlockSize, in_);
    drained_ = end_ == 0;
  }
  // End of the file: what is gathered is a last line without a newline.
  line_ = gathered_;
  return line_.size();
}

std::string_view LineReader::text() const {
  return line_.substr(0, strnlen(line_.data(), line_.size()));
}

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

Lookup FindSpecIdByName(const std::string& path, std::string_view label_name,
                        std::string* spec_id) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) {
    return errno == ENOENT ? Lookup::kNotFound : Lookup::kError;
  }
  Lookup result = Lookup::kNotFound;
  {
    LineReader reader(in);
    std::string candidate_id;
    std::string candidate_name;
    errno = 0;
    while (reader.ReadFileLine() > 0) {
      if (ReadLabelKey(reader.text(), &candidate_id, &candidate_name) &&
          candidate_name == label_name) {
        *spec_id = candidate_id;
        result = Lookup::kFound;
        break;
      }
    }
    // The rest of a file that could not be read may well hold the name.
    if (result == Lookup::kNotFound && reader.failed()) {
      if (errno == 0) {
        errno = EIO;
      }
      result = Lookup::kError;
    }
  }
  const int saved = errno;
  std::fclose(in);
  errno = saved;
  return result;
}

bool CopyLine(const LineReader& line, FILE* copy) {
  return WriteAll(line.line(), copy) >= 0;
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

int RewriteFile(const std::string& path, const ReplaceFile::Options& options, const LineEdit& edit,
                const TailEdit& tail, const std::function<bool()>& commit_if) {
  // Outlives the copy's stream, which uses it; left uninitialised, so a
  // small file touches only the pages it fills.
  const std::unique_ptr<char[]> copy_buffer(new char[kBlockSize]);
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) {
    return -1;
  }
  ReplaceFile copy;
  if (!copy.Open(path, options)) {
    const int saved = errno;
    std::fclose(in);
    errno = saved;
    return -1;
  }
  // A large buffer: a big copy is written in few system calls.
  std::setvbuf(copy.stream(), copy_buffer.get(), _IOFBF, kBlockSize);
  bool ok = true;
  {
    LineReader reader(in);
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
  std::fclose(in);
  errno = saved;
  return FinishRewrite(&copy, ok, commit_if);
}
