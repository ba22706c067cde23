// Helpers shared by the fuzz targets.
//
// The targets read and write files, and some of the code they drive writes
// fixed paths (the debug log in /tmp), so they only run inside the private
// namespace of tools/sandbox.sh, which tools/fuzz.sh sets up. Every target
// checks properties of what it drives with KX_FUZZ_CHECK; a property that
// does not hold ends the run like a crash, and libFuzzer keeps the input.
#ifndef KX_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define KX_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kxfuzz {

// Sets up a target that works on files, from LLVMFuzzerInitialize: ends the
// process unless it runs inside the sandbox, keeps the report stream, and
// makes a private scratch folder under /tmp. Returns the folder's path.
std::string SetUpTarget();

// Keeps a stream for check failures, from LLVMFuzzerInitialize: libFuzzer's
// -close_fd_mask silences standard error, where the code's own messages go.
void KeepReportStream();

// Ends the run with the failed property's text; libFuzzer saves the input.
[[noreturn]] void FailCheck(const char* expression, const char* file, int line);

#define KX_FUZZ_CHECK(expression)                           \
  do {                                                      \
    if (!(expression)) {                                    \
      ::kxfuzz::FailCheck(#expression, __FILE__, __LINE__); \
    }                                                       \
  } while (0)

// The fuzz input as bytes.
inline std::string_view InputBytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Replaces a file's content; the file is created when missing.
void WriteFileBytes(const std::string& path, std::string_view bytes);
// A file's whole content.
std::string ReadFileBytes(const std::string& path);

// The lines of a text as the label tools read them: each with its newline,
// the last one without when the text does not end in one.
std::vector<std::string_view> SplitLines(std::string_view bytes);
// A line as text searches see it: up to its first zero byte.
std::string_view SearchText(std::string_view line);

// A hash of some bytes, to derive sizes and choices from the input.
uint64_t HashBytes(std::string_view bytes);

}  // namespace kxfuzz

#endif  // KX_TESTS_FUZZ_FUZZ_SUPPORT_H_
