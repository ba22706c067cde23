// Reading the func file: enable flags, ranges and the custom labels.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/kxfiletool.h"
#include "common/kxfiletool_labels.h"
#include "common/line_reader.h"
#include "common/root_checks.h"
#include "common/spec_id_layout.h"

namespace {

constexpr const char* kSelectionHeader = "[SelectionItem]";
// Block size of the func file's line reader. The fuzz build sets a small
// one, so that its short inputs hold lines that span blocks.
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

// Reads the custom label of a text from its "KxL" on (`nTextSize` bytes
// at most; it ends sooner at a zero byte): the name's length, or -1 when
// the text holds no label. The name length is the hexadecimal number at
// offset 13, the "/" stands at offset 25 and the name follows it, cut short
// where the text ends.
int ReadLabelAt(const char* pszMark, size_t nTextSize, CustomLabel* pLabel) {
  // No more of the text than the longest name reaches is looked at.
  const size_t nLength = strnlen(pszMark, std::min(nTextSize, kNameOffset + kMaxLabelText));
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

// Hands the custom label of a line's text, from its first "KxL" (and
// `nTextSize` bytes at most), to the queue, if the text holds one. Only
// texts of at most kMaxLabelText characters come out of ReadLabelAt, which
// the list accepts.
void TakeLabel(const char* pszMark, size_t nTextSize, CustomLabelQueue* pLabels) {
  const int nNameLength = ReadLabelAt(pszMark, nTextSize, pLabels->Next());
  if (nNameLength >= 0) {
    pLabels->Push(static_cast<size_t>(nNameLength), kSpecIdLength);
  }
}

// True for a line that begins with "KxL": past its custom label, it can
// set nothing else. Blanks taken out, it is no comment and no header, and
// its key, if it has one, names no option.
bool IsPlainLabelLine(std::string_view line) {
  // Compared by hand: starts_with and substr check their bounds through the
  // C++ runtime library when they are not inlined, and this tool runs
  // without it.
  const size_t nMarkLength = std::strlen(kSpecIdMark);
  return line.size() >= nMarkLength && std::memcmp(line.data(), kSpecIdMark, nMarkLength) == 0;
}

// What the func file's lines have set so far.
struct FuncReading {
  CustomLabelQueue* pLabels;
  bool bInSection = false;
};

// Reads one line of the func file, as a text of at most kLineBufferSize - 1
// bytes without its newline; the text ends at a zero byte, if it has one.
void ReadFuncLine(std::string_view line, FuncReading* pReading) {
  if (IsPlainLabelLine(line)) {
    TakeLabel(line.data(), line.size(), pReading->pLabels);
    return;
  }
  char szLine[kLineBufferSize];
  std::memcpy(szLine, line.data(), line.size());
  szLine[line.size()] = '\0';
  // Custom label lines count wherever they stand, blanks and all.
  const char* pszMark = std::strstr(szLine, kSpecIdMark);
  if (pszMark != nullptr) {
    TakeLabel(pszMark, kLineBufferSize, pReading->pLabels);
  }
  StripBlanks(szLine);
  if (szLine[0] == '\0' || szLine[0] == '#') {
    return;
  }
  if (szLine[0] == '[' || !pReading->bInSection) {
    pReading->bInSection = std::strcmp(szLine, kSelectionHeader) == 0;
    if (pReading->bInSection) {
      DebugTrace("Section OK :%s\n", szLine);
    }
    return;
  }
  char szValue[kValueBufferSize];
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

// Reads a whole line of the file, newline included, in the pieces that a
// line buffer of kLineBufferSize bytes takes: a longer line is read as
// several lines, as it always has been.
void ReadFuncFileLine(std::string_view line, FuncReading* pReading) {
  constexpr size_t kPiece = kLineBufferSize - 1;
  while (!line.empty()) {
    std::string_view piece(line.data(), std::min(line.size(), kPiece));
    line.remove_prefix(piece.size());
    if (piece.back() == '\n') {
      piece.remove_suffix(1);
    }
    ReadFuncLine(piece, pReading);
  }
}

}  // namespace

// Reads the model's func file once per run.
int LoadFuncFile(const char* pszPath) {
  FILE* pFile = OpenStreamToRead(pszPath);
  if (pFile == nullptr) {
    return static_cast<int>(ReportError(1, pszPath));
  }
  DebugTrace("LoadFuncFile: file(%s)\n", pszPath);
  // Every custom label line is at least kShortestLabelLine bytes long, so
  // the file's size bounds the number of labels it can add.
  struct stat status {};
  if (fstat(fileno(pFile), &status) == 0 && status.st_size > 0) {
    ReserveCustomLabels(&gCustomLabels, status.st_size / kShortestLabelLine + 1);
  }
  CustomLabelQueue labels(&gCustomLabels);
  FuncReading reading{&labels};
  // A func file may hold many thousands of custom label lines: the reader
  // takes it in large blocks, and each line where it lies in the block.
  LineReader reader(pFile, kStreamBufferSize);
  while (reader.ReadFileLine() > 0) {
    ReadFuncFileLine(reader.line(), &reading);
  }
  labels.Flush();
  // A read error is no end of the file: the custom labels and allowances
  // after it would be missing, and a Media setting that names one of those
  // labels would be saved as the fallback item.
  const bool bOutOfMemory = reader.out_of_memory() || labels.out_of_memory();
  const bool bReadFailed = reader.failed();
  std::fclose(pFile);
  if (bOutOfMemory) {
    return static_cast<int>(ReportError(9, nullptr));
  }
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
  return ReadLabelAt(pszMark, kNameOffset + kMaxLabelText, pLabel) >= 0 ? 1 : 0;
}
