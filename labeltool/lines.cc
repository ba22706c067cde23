#include "labeltool/lines.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "labeltool/specid.h"

namespace {

// Stream buffer size of a rewrite's file and copy.
constexpr size_t kRewriteStreamBuffer = 1 << 20;

}  // namespace

LineReader::~LineReader() {
  std::free(buffer_);
}

size_t LineReader::ReadFileLine() {
  const ssize_t count = getline(&buffer_, &capacity_, in_);
  length_ = count > 0 ? static_cast<size_t>(count) : 0;
  return length_;
}

std::string_view LineReader::text() const {
  if (length_ == 0) {
    return {};
  }
  return {buffer_, strnlen(buffer_, length_)};
}

long WriteAll(std::string_view text, FILE* out) {
  size_t done = 0;
  while (done < text.size()) {
    const size_t written = std::fwrite(text.data() + done, 1, text.size() - done, out);
    if (written == 0) {
      if (errno == 0) {
        errno = EIO;
      }
      return -1;
    }
    done += written;
  }
  return static_cast<long>(text.size());
}

int FindSpecIdByName(const std::string& path, std::string_view label_name, std::string* spec_id) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) {
    return 0;
  }
  LineReader reader(in);
  std::string candidate_id;
  std::string candidate_name;
  int found = 0;
  while (reader.ReadFileLine() > 0) {
    if (ReadLabelKey(reader.text(), &candidate_id, &candidate_name) &&
        candidate_name == label_name) {
      *spec_id = candidate_id;
      found = 1;
      break;
    }
  }
  std::fclose(in);
  return found;
}

bool CopyLine(const LineReader& line, FILE* copy) {
  return WriteAll(line.line(), copy) >= 0;
}

int RewriteFile(const std::string& path, const ReplaceFile::Options& options, const LineEdit& edit,
                const TailEdit& tail) {
  // Both buffers outlive the streams that use them.
  std::vector<char> in_buffer(kRewriteStreamBuffer);
  std::vector<char> copy_buffer(kRewriteStreamBuffer);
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
  // Large buffers: a big file is read and written in few system calls.
  std::setvbuf(in, in_buffer.data(), _IOFBF, in_buffer.size());
  std::setvbuf(copy.stream(), copy_buffer.data(), _IOFBF, copy_buffer.size());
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
  if (!ok) {
    copy.Rollback();
    return -1;
  }
  return copy.Commit() ? 0 : -1;
}
