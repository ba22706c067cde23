#include "labeltool/lines.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "labeltool/specid.h"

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
