#include "modelfiles/func_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/line_reader.h"
#include "modelfiles/debug_trace.h"
#include "modelfiles/setting_lines.h"

namespace {

constexpr const char* kSelectionHeader = "[SelectionItem]";

// Enables the item whose value equals the piece [pszBegin, pszEnd).
void EnableItem(RcParam* pParam, const char* pszBegin, const char* pszEnd) {
  const std::string_view piece(pszBegin, static_cast<size_t>(pszEnd - pszBegin));
  for (int i = 0; i < pParam->nItemCount && i < kMaxItems; ++i) {
    if (piece == pParam->ppszItemValue[i]) {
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
  return ReadSettingNumber(pszText);
}

// Lists the custom label of a line, if it has one: a "/" must stand after
// the spec id, and the name is the name length's bytes after it, fewer
// where the line ends first. A name length above 32 is a name too long,
// however short the line. False when the line is one more than
// nMaxLabelLines.
bool TakeCustomLabel(std::string_view line, FuncFile* pFunc) {
  const std::optional<LabelKeyText> key = FindLabelKey(line);
  if (!key || key->text.size() <= kSlashOffset || key->text[kSlashOffset] != '/') {
    return true;
  }
  const std::string_view name = key->text.substr(kNameOffset, key->nNameLength);
  const std::string_view spec_id = key->text.substr(0, kSpecIdLength);
  if (static_cast<size_t>(pFunc->labels.size()) + pFunc->passed_over.size() >=
      pFunc->nMaxLabelLines) {
    return false;
  }
  const int32_t nBefore = pFunc->labels.size();
  if (key->nNameLength > kMaxLabelNameLength || pFunc->labels.Add(name, spec_id) == nBefore) {
    const bool bRepeated = key->nNameLength <= kMaxLabelNameLength;
    pFunc->passed_over.push_back({std::string(spec_id), std::string(name), bRepeated});
  }
  return true;
}

// Reads one line (a piece of at most kLineBufferSize - 1 bytes, without its
// newline); `bInSection` tells whether the selection section is open.
// False when the line is a custom label line past nMaxLabelLines.
bool ReadFuncLine(char* pszLine, bool* pbInSection, FuncFile* pFunc) {
  // Custom label lines count wherever they stand, blanks and all.
  if (!TakeCustomLabel(pszLine, pFunc)) {
    return false;
  }
  StripBlanks(pszLine);
  if (pszLine[0] == '\0' || pszLine[0] == '#') {
    return true;
  }
  if (pszLine[0] == '[' || !*pbInSection) {
    *pbInSection = std::strcmp(pszLine, kSelectionHeader) == 0;
    if (*pbInSection) {
      DebugTrace("Section OK :%s\n", pszLine);
    }
    return true;
  }
  char szValue[kValueBufferSize];
  const int nPosition = ParseKeyValueLine(pszLine, szValue);
  RcParam* pParam = nPosition >= 0 ? &pFunc->options[static_cast<size_t>(nPosition)] : nullptr;
  switch (OptionKind(nPosition)) {
    case kParamSelection:
      EntrySelectList(pParam, szValue);
      break;
    case kParamNumerical:
      EntrySelectRange(nPosition, pParam, szValue);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

int ReadFuncFile(const char* pszPath, FuncFile* pFunc) {
  bool bFull = false;
  const bool bRead = ReadFileLines(pszPath, [&](LineReader& reader) {
    DebugTrace("LoadFuncFile: file(%s)\n", pszPath);
    bool bInSection = false;
    char szLine[kLineBufferSize];
    while (!bFull && ReadLine(szLine, sizeof szLine, &reader) != nullptr) {
      bFull = !ReadFuncLine(szLine, &bInSection, pFunc);
    }
    return true;
  });
  // Past the bound of custom label lines the rest goes unread, as after a
  // read error: the custom labels and allowances after it would be missing.
  if (bRead && bFull) {
    errno = EOVERFLOW;
  }
  return bRead && !bFull ? 0 : -1;
}

void EntrySelectList(RcParam* pParam, const char* pszValue) {
  if (pszValue[0] != '{') {
    return;
  }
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

void EntrySelectRange(int nPosition, RcParam* pParam, const char* pszValue) {
  DebugTrace("EntrySelectRange: index(%d) param(%s)\n", nPosition, pszValue);
  if (pszValue[0] != '{') {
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
  pParam->nMin = static_cast<int16_t>(nLower < nUpper ? nLower : nUpper);
  pParam->nMax = static_cast<int16_t>(nLower < nUpper ? nUpper : nLower);
}
