#include "common/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/errno_keeper.h"
#include "common/models.h"

// KX_PACKAGE and KX_VERSION come from the project's name and version, which
// the package carries too (common/CMakeLists.txt).
#ifndef KX_PACKAGE
#error "KX_PACKAGE must be defined by the build"
#endif
#ifndef KX_VERSION
#error "KX_VERSION must be defined by the build"
#endif

namespace {

const char* pszProgramName = "kx";
bool bQuiet = false;
std::vector<std::string>* pCopiedLines = nullptr;

// Room for a line: the name, a path of up to PATH_MAX bytes and a reason.
constexpr size_t kLineSize = 2 * PATH_MAX;

}  // namespace

void SetProgramName(const char* pszArgument0) {
  if (pszArgument0 == nullptr || pszArgument0[0] == '\0') {
    return;
  }
  const char* pszSlash = std::strrchr(pszArgument0, '/');
  pszProgramName = pszSlash != nullptr ? pszSlash + 1 : pszArgument0;
}

const char* ProgramName() {
  return pszProgramName;
}

void Diagnose(const char* pszFormat, ...) {
  if (bQuiet) {
    return;
  }
  const ErrnoKeeper keep_errno;
  char szLine[kLineSize];
  int nUsed = std::snprintf(szLine, sizeof szLine, "%s: ", pszProgramName);
  if (nUsed < 0) {
    return;
  }
  va_list args;
  va_start(args, pszFormat);
  const int nText = std::vsnprintf(szLine + nUsed, sizeof szLine - nUsed, pszFormat, args);
  va_end(args);
  if (nText < 0) {
    return;
  }
  nUsed += nText;
  if (static_cast<size_t>(nUsed) >= sizeof szLine - 1) {
    nUsed = sizeof szLine - 2;  // cut, but still one line
  }
  const size_t nName = std::strlen(pszProgramName) + 2;
  if (pCopiedLines != nullptr && static_cast<size_t>(nUsed) >= nName) {
    pCopiedLines->emplace_back(szLine + nName, static_cast<size_t>(nUsed) - nName);
  }
  szLine[nUsed++] = '\n';
  // What the program printed on standard output comes first, should both
  // go to one place.
  std::fflush(stdout);
  // One write: a line is never split by another process's output.
  const char* pszLeft = szLine;
  size_t nLeft = static_cast<size_t>(nUsed);
  while (nLeft > 0) {
    const ssize_t nWritten = write(STDERR_FILENO, pszLeft, nLeft);
    if (nWritten < 0 && errno == EINTR) {
      continue;
    }
    if (nWritten <= 0) {
      return;  // nowhere to say it
    }
    pszLeft += nWritten;
    nLeft -= static_cast<size_t>(nWritten);
  }
}

void DiagnoseFile(const char* pszPath) {
  Diagnose("%s: %s", pszPath, std::strerror(errno));
}

void SilenceDiagnostics(bool bSilenced) {
  bQuiet = bSilenced;
}

void CopyDiagnostics(std::vector<std::string>* pLines) {
  pCopiedLines = pLines;
}

InfoRequest InfoRequestOf(int argc, const char* const* argv) {
  if (argc != 2 || argv[1] == nullptr) {
    return InfoRequest::kNone;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    return InfoRequest::kHelp;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

void PrintVersion(FILE* out) {
  std::fprintf(out, "%s (%s) %s\n", pszProgramName, KX_PACKAGE, KX_VERSION);
}

bool DiagnosePendingChange(std::string_view model, const char* pszWhatThen) {
  const ErrnoKeeper keep_errno;
  const std::string journal = ModelFilePath(ModelFile::kUndoJournal, model);
  if (journal.empty() || access(journal.c_str(), F_OK) != 0) {
    return false;
  }
  Diagnose("%s: a kxformatlpr change was left unfinished; %s", journal.c_str(), pszWhatThen);
  return true;
}
