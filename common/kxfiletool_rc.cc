// Reading and writing the rc file, and the rc name file beside it.
#include <cstring>
#include <string>

#include "common/diagnostics.h"
#include "common/kxfiletool.h"
#include "common/replace_file.h"
#include "common/root_checks.h"

namespace {

// The rc name file: "/var/tmp/lprng_<section name>_rcname".
constexpr const char* kRcNamePrefix = "/var/tmp/lprng_";
constexpr const char* kRcNameSuffix = "_rcname";
constexpr size_t kMaxSectionName = sizeof(RcInfo::szPrinterName) - 1;

// Takes the section name out of a header line "[name]" ("]" optional; what
// follows it is ignored). False for a name that is empty, longer than 31
// characters, or holds a "/" (the name becomes part of the rc name file's
// path).
bool ReadSectionName(const char* pszLine, RcInfo* pRcInfo) {
  const char* pszName = pszLine + 1;
  const size_t nLength = std::strcspn(pszName, "]");
  if (nLength == 0 || nLength > kMaxSectionName || std::memchr(pszName, '/', nLength) != nullptr) {
    return false;
  }
  std::memcpy(pRcInfo->szPrinterName, pszName, nLength);
  pRcInfo->szPrinterName[nLength] = '\0';
  return true;
}

// Applies one "key=value" line of the section, without the func file's
// checks. Unknown keys and lines without "=" are ignored.
void ApplyRcLine(const char* pszLine, RcInfo* pRcInfo) {
  char szValue[kValueBufferSize];
  const int nPosition = ParseKeyValueLine(pszLine, szValue);
  switch (GetParamType(nPosition, pRcInfo)) {
    case kParamSelection:
      if (SelectParamItem(nPosition, szValue, pRcInfo, 0) == -1 && nPosition == kMediaPosition) {
        pRcInfo->pParamTable[kMediaPosition].nIndex = -1;
        std::memcpy(pRcInfo->szMediaText, szValue, std::strlen(szValue) + 1);
      }
      break;
    case kParamNumerical:
      SetNumericalParam(nPosition, szValue, pRcInfo, 0);
      break;
    default:
      break;
  }
}

// The value written for an option: its selected item, or for Media the
// selected custom label's spec id.
const char* SelectedValue(int nPosition, const RcParam* pParam) {
  if (nPosition == kMediaPosition && nCustomMediaIndex >= 0 &&
      nCustomMediaIndex < gCustomLabels.size()) {
    return gCustomLabels[nCustomMediaIndex].szSpecId;
  }
  if (pParam->nIndex < 0 || pParam->nIndex >= pParam->nItemCount) {
    return "";  // nothing selected; cannot happen after ResolveCustomMedia
  }
  return pParam->ppszItemValue[pParam->nIndex];
}

// Writes the whole rc file to a stream; false when a write fails.
bool WriteRcContent(FILE* pFile) {
  bool bOk = std::fprintf(pFile, "[%s]\n", gRcInfo.szPrinterName) >= 0;
  for (int i = 0; i < gRcInfo.nParamCount && bOk; ++i) {
    const RcParam* pParam = &gRcInfo.pParamTable[i];
    if (GetParamType(i, &gRcInfo) == kParamNumerical) {
      bOk = std::fprintf(pFile, "%s=%d\n", pParam->pszName, pParam->nValue) >= 0;
    } else {
      bOk = std::fprintf(pFile, "%s=%s\n", pParam->pszName, SelectedValue(i, pParam)) >= 0;
    }
  }
  return bOk;
}

}  // namespace

// Reads the section header and the settings of the rc file.
int LoadRcFile(const char* pszPath, RcInfo* pRcInfo) {
  FILE* pFile = OpenStreamToRead(pszPath);
  if (pFile == nullptr) {
    return ReportFileError(pszPath);
  }
  bool bInSection = false;
  bool bMalformed = false;
  LineReader reader(pFile);
  char szLine[kLineBufferSize];
  while (!bMalformed && ReadLine(szLine, sizeof szLine, &reader) != nullptr) {
    StripBlanks(szLine);
    if (szLine[0] == '\0' || szLine[0] == '#') {
      continue;
    }
    if (!bInSection) {
      // The first line that counts must be the one header.
      bMalformed = szLine[0] != '[' || !ReadSectionName(szLine, pRcInfo);
      bInSection = true;
    } else if (szLine[0] == '[') {
      bMalformed = true;
    } else {
      ApplyRcLine(szLine, pRcInfo);
    }
  }
  // A read error is no end of the file: the save would write the table
  // with the settings that were never read, and lose them.
  const bool bReadFailed = !bMalformed && std::ferror(pFile) != 0;
  std::fclose(pFile);
  if (bMalformed) {
    ReportError(5, nullptr);
    Diagnose("%s: its section header is missing, repeated or malformed", pszPath);
    return 5;
  }
  if (bReadFailed) {
    return ReportFileError(pszPath);
  }
  return 0;
}

// A Media value that is no standard item names a custom label by its
// spec id; when no label has it, Media falls back to "kxHS18mm".
void ResolveCustomMedia() {
  RcParam* pMedia = &gRcInfo.pParamTable[kMediaPosition];
  if (pMedia->nIndex != -1) {
    return;
  }
  const int nLabel = gCustomLabels.FindBySpecId(gRcInfo.szMediaText);
  if (nLabel >= 0) {
    nCustomMediaIndex = nLabel;
  } else {
    pMedia->nIndex = MediaFallbackIndex();
  }
}

// Records which rc file is in use, for the print filters. The file lies in
// a world-writable folder: it is always a new file of root's, readable by
// all and writable by no one else, so that no other user can point the
// filters at an rc file of theirs.
int WriteRcNameFile(const char* pszRcPath) {
  const std::string path = kRcNamePrefix + std::string(gRcInfo.szPrinterName) + kRcNameSuffix;
  if (!WriteOwnFileWhole(path.c_str(), pszRcPath, 0644)) {
    return ReportFileError(path.c_str());
  }
  return 0;
}

// Replaces the rc file with one written from the table: the new content goes
// to a copy beside it, which is flushed to disk and renamed over the rc path
// in one step. Any failure leaves the old file as it was.
int SaveRcFile(const char* pszRcPath) {
  // The new rc file keeps the old one's owner, group and mode.
  ReplaceFile copy;
  if (copy.Open(pszRcPath, ReplaceFile::Options{}) && WriteRcContent(copy.stream()) &&
      copy.Commit()) {
    return 0;
  }
  return ReportFileError(pszRcPath);
}
