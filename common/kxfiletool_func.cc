// Reading the func file: enable flags, ranges and the custom labels.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "common/kxfiletool.h"
#include "common/root_checks.h"
#include "common/spec_id_layout.h"

namespace {

constexpr const char* kSelectionHeader = "[SelectionItem]";

// Enables the item whose value equals the piece [pszBegin, pszEnd).
void EnableItem(RcParam* pParam, const char* pszBegin, const char* pszEnd) {
  const size_t nLength = static_cast<size_t>(pszEnd - pszBegin);
  for (int i = 0; i < pParam->nItemCount && i < kMaxItems; ++i) {
    const char* pszItem = pParam->ppszItemValue[i];
    if (std::strlen(pszItem) == nLength && std::strncmp(pszItem, pszBegin, nLength) == 0) {
      pParam->anItemEnable[i] = 1;
      return;
    }
  }
}

// Reads the decimal number in [pszBegin, pszEnd) as strtol does; the text
// goes to pszText for the trace.
int32_t ReadNumber(const char* pszBegin, const char* pszEnd, char* pszText) {
  const size_t nLength = static_cast<size_t>(pszEnd - pszBegin);
  std::memcpy(pszText, pszBegin, nLength);
  pszText[nLength] = '\0';
  return static_cast<int32_t>(std::strtol(pszText, nullptr, 10));
}

// Adds the custom label of a line, if it has one: a "/" must stand after
// the spec id, and the name is the name length's bytes after it, fewer
// where the line ends first. A name over 32 bytes is one the list refuses.
void TakeCustomLabel(std::string_view line) {
  const std::optional<LabelKeyText> key = FindLabelKey(line);
  if (!key || key->text.size() <= kSlashOffset || key->text[kSlashOffset] != '/') {
    return;
  }
  gCustomLabels.Add(key->text.substr(kNameOffset, key->nNameLength),
                    key->text.substr(0, kSpecIdLength));
}

// Reads one line (a piece of at most kLineBufferSize - 1 bytes, without its
// newline); `bInSection` tells whether the selection section is open.
void ReadFuncLine(char* pszLine, bool* pbInSection) {
  // Custom label lines count wherever they stand, blanks and all.
  TakeCustomLabel(pszLine);
  StripBlanks(pszLine);
  if (pszLine[0] == '\0' || pszLine[0] == '#') {
    return;
  }
  if (pszLine[0] == '[' || !*pbInSection) {
    *pbInSection = std::strcmp(pszLine, kSelectionHeader) == 0;
    if (*pbInSection) {
      DebugTrace("Section OK :%s\n", pszLine);
    }
    return;
  }
  char szValue[kValueBufferSize];
  const int nPosition = ParseKeyValueLine(pszLine, szValue);
  switch (GetParamType(nPosition, &gRcInfo)) {
    case kParamSelection:
      EntrySelectList(nPosition, szValue);
      break;
    case kParamNumerical:
      EntrySelectRange(nPosition, szValue);
      break;
    default:
      break;
  }
}

// Reads every line of an open func file; false on a read error.
bool ReadFuncLines(FILE* pFile) {
  bool bInSection = false;
  LineReader reader(pFile);
  char szLine[kLineBufferSize];
  while (ReadLine(szLine, sizeof szLine, &reader) != nullptr) {
    ReadFuncLine(szLine, &bInSection);
  }
  return std::ferror(pFile) == 0;
}

}  // namespace

// Reads the model's func file once per run.
int LoadFuncFile(const char* pszPath) {
  FILE* pFile = OpenStreamToRead(pszPath);
  if (pFile == nullptr) {
    return ReportFileError(pszPath);
  }
  DebugTrace("LoadFuncFile: file(%s)\n", pszPath);
  // A read error is no end of the file: the custom labels and allowances
  // after it would be missing, and a Media setting that names one of those
  // labels would be saved as the fallback item.
  bool bRead = false;
  try {
    bRead = ReadFuncLines(pFile);
  } catch (const std::bad_alloc&) {
    std::fclose(pFile);
    return static_cast<int>(ReportError(9, nullptr));
  }
  std::fclose(pFile);
  return bRead ? 0 : ReportFileError(pszPath);
}

// Enables the items of "{value,value,...}". The last piece must be closed
// by a "}", or it is dropped.
void EntrySelectList(int nPosition, const char* pszValue) {
  if (nPosition < 0 || nPosition >= gRcInfo.nParamCount || pszValue[0] != '{') {
    return;
  }
  RcParam* pParam = &gRcInfo.pParamTable[nPosition];
  const char* pszPiece = pszValue + 1;
  for (;;) {
    const char* pszComma = std::strchr(pszPiece, ',');
    if (pszComma == nullptr) {
      const char* pszBrace = std::strchr(pszPiece, '}');
      if (pszBrace != nullptr) {
        EnableItem(pParam, pszPiece, pszBrace);
      }
      return;
    }
    EnableItem(pParam, pszPiece, pszComma);
    pszPiece = pszComma + 1;
  }
}

// Sets a numeric option's range from {"min~max"}; the numbers may come in
// either order.
void EntrySelectRange(int nPosition, const char* pszValue) {
  DebugTrace("EntrySelectRange: index(%d) param(%s)\n", nPosition, pszValue);
  if (nPosition < 0 || nPosition >= gRcInfo.nParamCount || pszValue[0] != '{') {
    return;
  }
  const char* pszTilde = std::strchr(pszValue + 1, '~');
  const char* pszQuote = pszTilde != nullptr ? std::strchr(pszTilde + 1, '"') : nullptr;
  if (pszValue[1] != '"' || pszTilde == nullptr || pszQuote == nullptr) {
    DebugTrace("EntrySelectRange error: ([0]=%c) (~=%d) (\"=%d)\n", pszValue[1],
               pszTilde != nullptr ? static_cast<int>(pszTilde - pszValue) : 0,
               pszQuote != nullptr ? static_cast<int>(pszQuote - pszValue) : 0);
    return;
  }
  char szLower[kValueBufferSize];
  char szUpper[kValueBufferSize];
  const int32_t nLower = ReadNumber(pszValue + 2, pszTilde, szLower);
  const int32_t nUpper = ReadNumber(pszTilde + 1, pszQuote, szUpper);
  DebugTrace("EntrySelectRange: Min(%s) Max(%s)\n", szLower, szUpper);
  RcParam* pParam = &gRcInfo.pParamTable[nPosition];
  pParam->nMin = static_cast<int16_t>(nLower < nUpper ? nLower : nUpper);
  pParam->nMax = static_cast<int16_t>(nLower < nUpper ? nUpper : nLower);
}
