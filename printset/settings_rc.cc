// Reading and writing the rc file, and the rc name file beside it.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <span>
#include <string>

#include "common/diagnostics.h"
#include "common/models.h"
#include "common/replace_file.h"
#include "common/root_checks.h"
#include "modelfiles/rc_file.h"
#include "printset/messages.h"
#include "printset/settings.h"
#include "printset/shared_tmp.h"

namespace {

// The rc name file: "/var/tmp/lprng_<section name>_rcname".
constexpr const char* kRcNamePrefix = "/var/tmp/lprng_";
constexpr const char* kRcNameSuffix = "_rcname";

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

// Reads the section header and the settings of the rc file, applying each
// setting as it is read.
int LoadRcFile(const char* pszPath, RcInfo* pRcInfo) {
  RcFile rc;
  int nRead = 0;
  std::string media_text = pRcInfo->szMediaText;
  const std::span<RcParam, kParamCount> table(pRcInfo->pParamTable, kParamCount);
  const NumberSet log = [](int nPosition, int32_t nNumber, const RcParam& param) {
    LogNumericalParam(0, nPosition, nNumber, param, 0);
  };
  try {
    nRead = ReadRcFile(pszPath, &rc, [&](const RcSetting& setting) {
      ApplyRcSetting(setting, table, &media_text, log);
    });
  } catch (const std::bad_alloc&) {
    return ReportMemoryError(pszPath);
  }
  // Why the file could not be read.
  const int nReadError = errno;
  std::snprintf(pRcInfo->szMediaText, sizeof pRcInfo->szMediaText, "%s", media_text.c_str());
  if (!rc.section.empty()) {
    std::snprintf(pRcInfo->szPrinterName, sizeof pRcInfo->szPrinterName, "%s", rc.section.c_str());
  }
  if (rc.bMalformed) {
    ReportError(5, nullptr);
    Diagnose("%s: its section header is missing, repeated or malformed", pszPath);
    return 5;
  }
  if (nRead != 0) {
    errno = nReadError;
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

namespace {

// The rc path that a file of root's at `pszPath` names; "" when there is
// none, or the file is another user's (planted, so it names nothing).
std::string RcPathNamedIn(const char* pszPath) {
  const int nFd = OpenFileToRead(pszPath);
  if (nFd < 0) {
    return "";
  }
  struct stat status {};
  char szNamed[PATH_MAX + 1];
  ssize_t nRead = -1;
  if (fstat(nFd, &status) == 0 && status.st_uid == 0) {
    nRead = read(nFd, szNamed, sizeof szNamed);
  }
  close(nFd);
  return nRead > 0 ? std::string(szNamed, static_cast<size_t>(nRead)) : "";
}

// True when the run speaks for the queue of the rc file's section: the
// section is the model's own id, as a stock rc file gives it, or the
// administrator named that queue with -P.
bool SpeaksForQueue(std::string_view section, const char* pszModelId, const char* pszPrinter) {
  return section == pszModelId || section == pszPrinter;
}

}  // namespace

// Records which rc file is in use, for the print filters. The file lies in
// a world-writable folder: it is always a new file of root's, readable by
// all and writable by no one else, so that no other user can point the
// filters at an rc file of theirs.
//
// The rc files are 0666, so their section names are anyone's to write: a
// section changed to another queue's name would have this run point that
// queue's filters here. So a file of root's that names another rc file is
// taken over only by a run that speaks for the queue (SpeaksForQueue), and
// otherwise left as it is. A queue's rc name file then names the rc file of
// the last run that spoke for it; a name that no run has written yet goes
// to the first, and the queue's own next run puts it right.
int WriteRcNameFile(const char* pszRcPath, const char* pszModelId, const char* pszPrinter) {
  const std::string_view section = gRcInfo.szPrinterName;
  const std::string path = kRcNamePrefix + std::string(section) + kRcNameSuffix;
  if (const std::string named = RcPathNamedIn(path.c_str());
      !named.empty() && named != pszRcPath && !SpeaksForQueue(section, pszModelId, pszPrinter)) {
    ReportError(1, path.c_str());
    Diagnose(
        "%s names %s, another rc file of queue %s; left as it is (a run with -P %s takes "
        "the queue over)",
        path.c_str(), named.c_str(), gRcInfo.szPrinterName, gRcInfo.szPrinterName);
    return 1;
  }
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
