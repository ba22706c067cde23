// Reading the func file: enable flags, ranges and the custom labels.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/kxfiletool.h"
#include "common/kxfiletool_labels.h"
#include "common/spec_id_layout.h"

namespace {

constexpr const char* kSelectionHeader = "[SelectionItem]";
// Buffer size of the func file's stream. The fuzz build sets a small one,
// so that its short inputs hold lines that span buffer fills.
#ifdef KX_FUNC_BLOCK_SIZE
constexpr size_t kStreamBufferSize = KX_FUNC_BLOCK_SIZE;
#else
constexpr size_t kStreamBufferSize = 64 * 1024;
#endif
// A custom label line with an empty name: spec id, "/" and the newline.
constexpr int64_t kShortestLabelLine = 27;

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

// Reads the custom label of a line from its "KxL" on: the name's length,
// or -1 when the text holds no label. The name length is the hexadecimal
// number at offset 13, the "/" stands at offset 25 and the name follows
// it, cut short where the text ends.
int ReadLabelAt(const char* pszMark, CustomLabel* pLabel) {
  // No more of the text than the longest name reaches is looked at.
  const size_t nLength = strnlen(pszMark, kNameOffset + kMaxLabelText);
  if (nLength <= kSlashOffset || pszMark[kSlashOffset] != '/') {
    return -1;
  }
  const int nHigh = HexDigitValue(pszMark[kNameLengthOffset]);
  const int nLow = HexDigitValue(pszMark[kNameLengthOffset + 1]);
  if (nHigh < 0 || nLow < 0) {
    return -1;
  }
  // A longer name is one the list refuses; the line yields no label.
  const size_t nNameLength = static_cast<size_t>(nHigh * 16 + nLow);
  if (nNameLength > static_cast<size_t>(kMaxLabelText)) {
    return -1;
  }
  const size_t nAvailable = nLength - kNameOffset;
  const size_t nCopied = nNameLength < nAvailable ? nNameLength : nAvailable;
  std::memcpy(pLabel->szSpecId, pszMark, kSpecIdLength);
  pLabel->szSpecId[kSpecIdLength] = '\0';
  std::memcpy(pLabel->szLabelName, pszMark + kNameOffset, nCopied);
  pLabel->szLabelName[nCopied] = '\0';
  return static_cast<int>(nCopied);
}

// Hands the custom label of a line's text, from its first "KxL", to the
// queue, if the text holds one. Only texts of at most kMaxLabelText
// characters come out of ReadLabelAt, which the list accepts.
void TakeLabel(const char* pszMark, CustomLabelQueue* pLabels) {
  const int nNameLength = ReadLabelAt(pszMark, pLabels->Next());
  if (nNameLength >= 0) {
    pLabels->Push(static_cast<size_t>(nNameLength), kSpecIdLength);
  }
}

// True for a line that begins with "KxL": past its custom label, it can
// set nothing else. Blanks taken out, it is no comment and no header, and
// its key, if it has one, names no option.
bool IsPlainLabelLine(const char* pszLine) {
  return std::strncmp(pszLine, kSpecIdMark, 3) == 0;
}

}  // namespace

// Reads the model's func file once per run.
int LoadFuncFile(const char* pszPath) {
  FILE* pFile = std::fopen(pszPath, "re");
  if (pFile == nullptr) {
    return static_cast<int>(ReportError(1, pszPath));
  }
  DebugTrace("LoadFuncFile: file(%s)\n", pszPath);
  // A func file may hold many thousands of custom label lines: the stream
  // reads it in large blocks.
  static char acStreamBuffer[kStreamBufferSize];
  std::setvbuf(pFile, acStreamBuffer, _IOFBF, sizeof acStreamBuffer);
  // Every custom label line is at least kShortestLabelLine bytes long, so
  // the file's size bounds the number of labels it can add.
  struct stat status {};
  if (fstat(fileno(pFile), &status) == 0 && status.st_size > 0) {
    ReserveCustomLabels(&gCustomLabels, status.st_size / kShortestLabelLine + 1);
  }
  bool bInSection = false;
  char szLine[kLineBufferSize];
  char szValue[kValueBufferSize];
  CustomLabelQueue labels(&gCustomLabels);
  while (ReadLine(szLine, sizeof szLine, pFile) != nullptr) {
    if (IsPlainLabelLine(szLine)) {
      TakeLabel(szLine, &labels);
      continue;
    }
    // Custom label lines count wherever they stand, blanks and all.
    const char* pszMark = std::strstr(szLine, kSpecIdMark);
    if (pszMark != nullptr) {
      TakeLabel(pszMark, &labels);
    }
    StripBlanks(szLine);
    if (szLine[0] == '\0' || szLine[0] == '#') {
      continue;
    }
    if (szLine[0] == '[' || !bInSection) {
      bInSection = std::strcmp(szLine, kSelectionHeader) == 0;
      if (bInSection) {
        DebugTrace("Section OK :%s\n", szLine);
      }
      continue;
    }
    const int nPosition = ParseKeyValueLine(szLine, szValue);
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
  labels.Flush();
  // A read error is no end of the file: the custom labels and allowances
  // after it would be missing, and a Media setting that names one of those
  // labels would be saved as the fallback item.
  const bool bReadFailed = std::ferror(pFile) != 0;
  std::fclose(pFile);
  if (bReadFailed) {
    return static_cast<int>(ReportError(1, pszPath));
  }
  return 0;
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

// Reads spec id and name from a custom label line.
int ParseCustomLabelLine(const char* pszText, CustomLabel* pLabel) {
  if (pszText == nullptr || pszText[0] == '\0') {
    return -1;
  }
  const char* pszMark = std::strstr(pszText, kSpecIdMark);
  if (pszMark == nullptr) {
    return 0;
  }
  return ReadLabelAt(pszMark, pLabel) >= 0 ? 1 : 0;
}
