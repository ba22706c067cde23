/*
 * Gives the fuzz targets their scratch folder, file access, line splitting and failure reports.
 * SetUpTarget must run first: it stops the process outside the sandbox and stores a copy of
 * standard error in gReportFd, the one shared state, which FailCheck writes to before it aborts.
 * The file helpers check their own reads and writes the same way. SplitLines and SearchText return
 * views, so the caller's bytes must outlive them.
 */
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kxfuzz {
namespace {

// Standard error as it was before libFuzzer silenced it.
int gReportFd = -1;

// Writes all of a text to a descriptor, as far as it takes it.
void WriteText(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    // A write may take only part of the text, so the loop goes on with the rest; an error or no
    // progress ends it.
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

void KeepReportStream() {
  if (gReportFd < 0) {
    // The copy gets the lowest free descriptor from 3 up, never a standard stream's number.
    gReportFd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  }
}

std::string SetUpTarget() {
  // tools/sandbox.sh sets this inside its namespace, where /tmp is private.
  const char* in_sandbox = std::getenv("KX_IN_SANDBOX");
  if (in_sandbox == nullptr || std::strcmp(in_sandbox, "1") != 0) {
    std::fputs("fuzz targets write /tmp: run them inside tools/sandbox.sh (tools/fuzz.sh)\n",
               stderr);
    std::exit(2);
  }
  KeepReportStream();
  // mkdtemp fills in the X's in place, so this must be a writable array.
  char folder[] = "/tmp/kxfuzz.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return folder;
}

void FailCheck(const char* expression, const char* file, int line) {
  char message[1024];
  std::snprintf(message, sizeof message, "\nfuzz check failed: %s (%s:%d)\n", expression, file,
                line);
  WriteText(gReportFd >= 0 ? gReportFd : STDERR_FILENO, message);
  std::abort();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  KX_FUZZ_CHECK(out != nullptr);
  KX_FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  // Buffered bytes may reach the file only here, so a full disk can show up this late.
  KX_FUZZ_CHECK(std::fclose(out) == 0);
}

std::string ReadFileBytes(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  KX_FUZZ_CHECK(in != nullptr);
  std::string bytes;
  char block[4096];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
    bytes.append(block, got);
  }
  KX_FUZZ_CHECK(!std::ferror(in));
  std::fclose(in);
  return bytes;
}

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t newline = bytes.find('\n');
    // "a\n\nb" gives "a\n", "\n" and "b".
    const size_t length = newline == std::string_view::npos ? bytes.size() : newline + 1;
    lines.push_back(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return lines;
}

std::string_view SearchText(std::string_view line) {
  return line.substr(0, line.find('\0'));
}

uint64_t HashBytes(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : bytes) {
    // Without the cast, a signed char of 0x80 or more would sign-extend and flip the upper bits
    // too.
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

}  // namespace kxfuzz
