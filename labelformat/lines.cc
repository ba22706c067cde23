#include "labelformat/lines.h"

#include <cerrno>
#include <cstring>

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

bool AppendAfter(std::string_view last_line, std::string_view text, FILE* copy) {
  if (LacksNewline(last_line) && WriteAll("\n", copy) < 0) {
    return false;
  }
  return WriteAll(text, copy) >= 0;
}

int FileFailed(const std::string& path) {
  DiagnoseFile(path.c_str());
  return -1;
}
