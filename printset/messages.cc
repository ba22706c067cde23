// Messages: error reports, the usage listing, the debug log and the trace
// sink.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printset/messages.h"

#include "common/diagnostics.h"
#include "common/errno_keeper.h"
#include "common/visible_text.h"
#include "printset/settings.h"
#include "printset/shared_tmp.h"

namespace {

constexpr const char* kDebugLogPath = "/tmp/kxlt_lprng_debuglog.txt";

// The message of an error code: "Error: " and the detail, then pszAfterDetail;
// or pszPlain when no detail is given. A code with only one form has the
// other null.
struct ErrorMessage {
  const char* pszAfterDetail;
  const char* pszPlain;
};

constexpr ErrorMessage kErrorMessages[] = {
    {nullptr, nullptr},  // 0: no error
    {" :cannot open file !!\n", "Error: cannot open file !!\n"},
    {" :invalid option !!\n", "Error: invalid option !!\n"},
    {nullptr, "Error: exception handling !!\n"},
    {nullptr, "Error: section not found !!\n"},
    {nullptr, "Error: invalid printer name at rc-file !!\n"},
    {" :invalid format found in paperinf !!\n", nullptr},
    {": paper info not found in paperinf !!\n", nullptr},
    {": this model is not supported !!\n", nullptr},
    {nullptr, "Error: memory allocation failed !!\n"},
    {nullptr, "Error: error occurred at print phase !!\n"},
    {" :prohibited item is selected !!\n", "Error: prohibited item is selected !!\n"},
    {" :out of setting range !!\n", "Error: out of setting range !!\n"},
};
constexpr uint32_t kErrorCodeCount = sizeof kErrorMessages / sizeof kErrorMessages[0];

// Bounds of the debug log. An rc file of millions of numeric lines would
// otherwise have every run, a listing included, write gigabytes into /tmp.
// One run writes at most kRunLogBytes, then kLeftOutLine once; a run that
// finds the file too full to take that much more starts it afresh, so the
// file stays under kLogFileBytes.
constexpr size_t kRunLogBytes = 64 << 10;
constexpr off_t kLogFileBytes = 1 << 20;
constexpr char kLeftOutLine[] = "kxprintset: the rest of this run's log lines were left out\n";

// The debug log stream, opened by the first WriteDebugLog of the process.
FILE* pDebugLog = nullptr;
// Set when this run writes no log at all.
bool bLogLeftAlone = false;
// What this run has written to it, and whether it has left lines out.
size_t nRunLogBytes = 0;
bool bRunLogCut = false;

// Empties the log when this run's lines might take it to its bound.
bool KeepLogUnderBound(int nFd) {
  struct stat status {};
  if (fstat(nFd, &status) != 0) {
    return false;
  }
  const off_t nRoom = kLogFileBytes - static_cast<off_t>(kRunLogBytes + sizeof kLeftOutLine);
  return status.st_size <= nRoom || ftruncate(nFd, 0) == 0;
}

// Opens the debug log for appending: a file of root's alone (mode 0600 when
// new), never another user's, nor anything a link, FIFO or folder at its
// name would lead to.
FILE* OpenDebugLog() {
  const int nFd = OpenOwnFileToAppend(kDebugLogPath, 0600);
  if (nFd < 0) {
    return nullptr;
  }
  if (!KeepLogUnderBound(nFd)) {
    ErrnoKeeper keep;
    close(nFd);
    return nullptr;
  }
  FILE* pFile = fdopen(nFd, "a");
  if (pFile == nullptr) {
    close(nFd);
  }
  return pFile;
}

// Prints an item line of the listing.
void PrintItemLine(FILE* pStream, const char* pszValue, const char* pszName) {
  std::fprintf(pStream, "   %-9s : %s\n", pszValue, pszName);
}

}  // namespace

// Prints the code's fixed message on standard error.
uint32_t ReportError(uint32_t nCode, const char* pszDetail) {
  if (nCode == 0 || nCode >= kErrorCodeCount) {
    return nCode;
  }
  const ErrorMessage& message = kErrorMessages[nCode];
  if (message.pszAfterDetail != nullptr && (pszDetail != nullptr || message.pszPlain == nullptr)) {
    std::fprintf(stderr, "Error: %s%s", pszDetail != nullptr ? pszDetail : "",
                 message.pszAfterDetail);
  } else {
    std::fputs(message.pszPlain, stderr);
  }
  return nCode;
}

int ReportFileError(const char* pszPath) {
  const int nError = errno;
  ReportError(1, pszPath);
  errno = nError;
  DiagnoseFile(pszPath);
  return 1;
}

int ReportMemoryError(const char* pszPath) {
  ReportError(9, nullptr);
  errno = ENOMEM;
  DiagnoseFile(pszPath);
  return 9;
}

// The usage heading and, in full, the options, custom labels and -rcfile.
// The listing is byte for byte as specified, but for a terminal: there the
// printer name and the label names, which come from a file that other users
// may write, show their control characters as visible escapes, as ls does.
int PrintUsage(const char* pszProgram, FILE* pStream, const char* pszPrinter, int bBrief) {
  const bool bTerminal = isatty(fileno(pStream)) != 0;
  const auto shown = [bTerminal](const char* pszText) {
    return bTerminal ? VisibleText(pszText) : std::string(pszText);
  };
  std::string printer;
  if (pszPrinter != nullptr) {
    printer = shown(pszPrinter);
    pszPrinter = printer.c_str();
    std::fprintf(pStream, "Usage on %s:\n", pszPrinter);
  } else {
    std::fputs("Usage:\n", pStream);
    pszPrinter = "[printer name]";
  }
  std::fprintf(pStream, "%s -P %s <[option command] [setting]>...\n\n", pszProgram, pszPrinter);
  if (bBrief) {
    return 0;
  }
  for (int i = 0; i < gRcInfo.nParamCount; ++i) {
    const RcParam* pParam = &gRcInfo.pParamTable[i];
    if (pParam->pszCommand == nullptr) {
      continue;
    }
    std::fprintf(pStream, " %-6s : %s\n", pParam->pszCommand, pParam->pszName);
    if (pParam->nItemCount == 0) {
      std::fputs("   numerical value\n", pStream);
    }
    for (int n = 0; n < pParam->nItemCount; ++n) {
      PrintItemLine(pStream, pParam->ppszItemValue[n], pParam->ppszItemName[n]);
    }
  }
  // Custom labels follow Media's items, the last option's.
  for (const CustomLabel& label : gCustomLabels.labels()) {
    const std::string name = shown(label.szLabelName);
    PrintItemLine(pStream, name.c_str(), name.c_str());
  }
  std::fprintf(pStream, " %-6s \n", "-rcfile");
  std::fprintf(pStream, "   %-9s\n", "The rc file full path");
  return 0;
}

// Appends to the debug log and flushes at once. A log that cannot be opened
// or written ends the process.
int WriteDebugLog(const char* pszFormat, ...) {
  if (bLogLeftAlone) {
    return 0;
  }
  if (pDebugLog == nullptr) {
    pDebugLog = OpenDebugLog();
    if (pDebugLog == nullptr) {
      DiagnoseFile(kDebugLogPath);
      std::printf("\n!!! log file open error.!!! [%s]\n", kDebugLogPath);
      std::exit(1);
    }
  }
  if (bRunLogCut) {
    return 0;
  }
  char szLine[1024];
  va_list args;
  va_start(args, pszFormat);
  int nWritten = std::vsnprintf(szLine, sizeof szLine, pszFormat, args);
  va_end(args);
  if (nWritten >= 0) {
    // A line longer than the buffer (none of the tool's is) is cut.
    const size_t nLength = std::min(static_cast<size_t>(nWritten), sizeof szLine - 1);
    bRunLogCut = nRunLogBytes + nLength > kRunLogBytes;
    nRunLogBytes += nLength;
    const char* pszText = bRunLogCut ? kLeftOutLine : szLine;
    nWritten = bRunLogCut ? 0 : static_cast<int>(nLength);
    if (std::fputs(pszText, pDebugLog) < 0) {
      nWritten = -1;
    }
  }
  if (nWritten < 0 || std::fflush(pDebugLog) != 0 || std::ferror(pDebugLog)) {
    DiagnoseFile(kDebugLogPath);
    std::printf("\n!!! log file write error.!!! [%s]\n", kDebugLogPath);
    std::exit(1);
  }
  return nWritten;
}

void LeaveDebugLogAlone() {
  bLogLeftAlone = true;
}
