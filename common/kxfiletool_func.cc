// Reading the func file: enable flags, ranges and the custom label list.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/kxfiletool.h"

namespace {

constexpr const char* kSelectionHeader = "[SelectionItem]";
constexpr const char* kSpecIdMark = "KxL";
// Layout of a custom label line: spec id, "/", name.
constexpr size_t kSpecIdLength = 25;
constexpr size_t kNameLengthOffset = 13;
constexpr size_t kSlashOffset = 25;
constexpr size_t kNameOffset = 26;
constexpr size_t kReadBufferSize = 64 * 1024;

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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// --- Hash indexes of the custom label list ---

using LabelField = char (CustomLabel::*)[kMaxLabelText + 1];

uint32_t HashText(const char* pszText) {
  uint32_t nHash = 2166136261u;  // FNV-1a
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pszText); *p != 0; ++p) {
    nHash = (nHash ^ *p) * 16777619u;
  }
  return nHash;
}

// The slot that holds the record whose field is the text, or the free slot
// where such a record would go. The indexes are never more than half full.
int32_t FindSlot(const CustomLabelSlot* pSlots, int32_t nSlotCount, const CustomLabel* pLabels,
                 LabelField field, const char* pszText, uint32_t nHash) {
  const uint32_t nMask = static_cast<uint32_t>(nSlotCount) - 1;
  for (uint32_t i = nHash & nMask;; i = (i + 1) & nMask) {
    const CustomLabelSlot& slot = pSlots[i];
    if (slot.nRecord < 0 ||
        (slot.nHash == nHash && std::strcmp(pLabels[slot.nRecord].*field, pszText) == 0)) {
      return static_cast<int32_t>(i);
    }
  }
}

int FindLabel(const CustomLabelList* pList, const CustomLabelSlot* pSlots, LabelField field,
              const char* pszText) {
  if (pList->nSlotCount == 0) {
    return -1;
  }
  const int32_t nSlot =
      FindSlot(pSlots, pList->nSlotCount, pList->pLabels, field, pszText, HashText(pszText));
  return pSlots[nSlot].nRecord;
}

// Makes room for one more record; false when memory runs out (the list
// keeps its records then).
bool GrowRecords(CustomLabelList* pList) {
  if (pList->nCount < pList->nCapacity) {
    return true;
  }
  if (pList->nCapacity > INT32_MAX / 2) {
    return false;
  }
  const int32_t nCapacity = pList->nCapacity == 0 ? 16 : pList->nCapacity * 2;
  void* pMemory =
      std::realloc(pList->pLabels, static_cast<size_t>(nCapacity) * sizeof(CustomLabel));
  if (pMemory == nullptr) {
    return false;
  }
  pList->pLabels = static_cast<CustomLabel*>(pMemory);
  pList->nCapacity = nCapacity;
  return true;
}

// Moves the used slots of an index into a larger one, by their hashes.
void Rehash(const CustomLabelSlot* pOld, int32_t nOldCount, CustomLabelSlot* pNew,
            int32_t nNewCount) {
  const uint32_t nMask = static_cast<uint32_t>(nNewCount) - 1;
  for (int32_t n = 0; n < nOldCount; ++n) {
    if (pOld[n].nRecord < 0) {
      continue;
    }
    uint32_t i = pOld[n].nHash & nMask;
    while (pNew[i].nRecord >= 0) {
      i = (i + 1) & nMask;
    }
    pNew[i] = pOld[n];
  }
}

// Keeps the indexes at most half full with one more record; false when
// memory runs out (the old indexes stay).
bool GrowIndexes(CustomLabelList* pList) {
  const int64_t nNeeded = 2 * (static_cast<int64_t>(pList->nCount) + 1);
  if (pList->nSlotCount >= nNeeded) {
    return true;
  }
  int64_t nSlotCount = pList->nSlotCount == 0 ? 32 : pList->nSlotCount;
  while (nSlotCount < nNeeded) {
    nSlotCount *= 2;
  }
  if (nSlotCount > INT32_MAX) {
    return false;
  }
  const size_t nBytes = static_cast<size_t>(nSlotCount) * sizeof(CustomLabelSlot);
  auto* pNames = static_cast<CustomLabelSlot*>(std::malloc(nBytes));
  auto* pSpecIds = static_cast<CustomLabelSlot*>(std::malloc(nBytes));
  if (pNames == nullptr || pSpecIds == nullptr) {
    std::free(pNames);
    std::free(pSpecIds);
    return false;
  }
  const int32_t nSlots = static_cast<int32_t>(nSlotCount);
  for (int32_t i = 0; i < nSlots; ++i) {
    pNames[i] = CustomLabelSlot{-1, 0};
    pSpecIds[i] = CustomLabelSlot{-1, 0};
  }
  Rehash(pList->pNameSlots, pList->nSlotCount, pNames, nSlots);
  Rehash(pList->pSpecIdSlots, pList->nSlotCount, pSpecIds, nSlots);
  std::free(pList->pNameSlots);
  std::free(pList->pSpecIdSlots);
  pList->pNameSlots = pNames;
  pList->pSpecIdSlots = pSpecIds;
  pList->nSlotCount = nSlots;
  return true;
}

}  // namespace

// Reads the model's func file once per run.
int LoadFuncFile(const char* pszPath) {
  FILE* pFile = std::fopen(pszPath, "r");
  if (pFile == nullptr) {
    return static_cast<int>(ReportError(1, pszPath));
  }
  // Func files with many custom labels are read in large blocks.
  std::setvbuf(pFile, nullptr, _IOFBF, kReadBufferSize);
  DebugTrace("LoadFuncFile: file(%s)\n", pszPath);
  bool bInSection = false;
  char szLine[kLineBufferSize];
  char szValue[kValueBufferSize];
  while (ReadLine(szLine, sizeof szLine, pFile) != nullptr) {
    // Custom label lines count wherever they stand, blanks and all.
    const char* pszMark = std::strstr(szLine, kSpecIdMark);
    if (pszMark != nullptr) {
      CustomLabel label;
      if (ParseCustomLabelLine(pszMark, &label) == 1) {
        AddCustomLabel(&gCustomLabels, label.szLabelName, label.szSpecId);
      }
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
  std::fclose(pFile);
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

// Reads spec id and name from a custom label line: the name length is the
// hexadecimal number at offset 13, the "/" stands at offset 25 and the name
// follows it.
int ParseCustomLabelLine(const char* pszText, CustomLabel* pLabel) {
  if (pszText == nullptr || pszText[0] == '\0') {
    return -1;
  }
  const char* pszMark = std::strstr(pszText, kSpecIdMark);
  if (pszMark == nullptr) {
    return 0;
  }
  const size_t nLength = std::strlen(pszMark);
  if (nLength <= kSlashOffset || pszMark[kSlashOffset] != '/') {
    return 0;
  }
  const int nHigh = HexDigit(pszMark[kNameLengthOffset]);
  const int nLow = HexDigit(pszMark[kNameLengthOffset + 1]);
  if (nHigh < 0 || nLow < 0) {
    return 0;
  }
  // A longer name is one the list refuses; the line yields no label.
  const size_t nNameLength = static_cast<size_t>(nHigh * 16 + nLow);
  if (nNameLength > static_cast<size_t>(kMaxLabelText)) {
    return 0;
  }
  const size_t nAvailable = nLength - kNameOffset;
  const size_t nCopied = nNameLength < nAvailable ? nNameLength : nAvailable;
  std::memcpy(pLabel->szSpecId, pszMark, kSpecIdLength);
  pLabel->szSpecId[kSpecIdLength] = '\0';
  std::memcpy(pLabel->szLabelName, pszMark + kNameOffset, nCopied);
  pLabel->szLabelName[nCopied] = '\0';
  return 1;
}

// Appends a label; the first of several with one name or one spec id wins.
int AddCustomLabel(CustomLabelList* pList, const char* pszLabelName, const char* pszSpecId) {
  const size_t nNameLength = std::strlen(pszLabelName);
  const size_t nSpecIdLength = std::strlen(pszSpecId);
  if (nNameLength > static_cast<size_t>(kMaxLabelText) ||
      nSpecIdLength > static_cast<size_t>(kMaxLabelText)) {
    return -1;
  }
  const uint32_t nNameHash = HashText(pszLabelName);
  const uint32_t nSpecIdHash = HashText(pszSpecId);
  if (pList->nSlotCount > 0) {
    const int32_t nNameSlot = FindSlot(pList->pNameSlots, pList->nSlotCount, pList->pLabels,
                                       &CustomLabel::szLabelName, pszLabelName, nNameHash);
    const int32_t nSpecIdSlot = FindSlot(pList->pSpecIdSlots, pList->nSlotCount, pList->pLabels,
                                         &CustomLabel::szSpecId, pszSpecId, nSpecIdHash);
    if (pList->pNameSlots[nNameSlot].nRecord >= 0 ||
        pList->pSpecIdSlots[nSpecIdSlot].nRecord >= 0) {
      return pList->nCount;
    }
  }
  if (pList->nCount == INT32_MAX || !GrowRecords(pList) || !GrowIndexes(pList)) {
    return -1;
  }
  const int32_t nNew = pList->nCount;
  CustomLabel* pLabel = &pList->pLabels[nNew];
  std::memcpy(pLabel->szLabelName, pszLabelName, nNameLength + 1);
  std::memcpy(pLabel->szSpecId, pszSpecId, nSpecIdLength + 1);
  pList->pNameSlots[FindSlot(pList->pNameSlots, pList->nSlotCount, pList->pLabels,
                             &CustomLabel::szLabelName, pszLabelName, nNameHash)] =
      CustomLabelSlot{nNew, nNameHash};
  pList->pSpecIdSlots[FindSlot(pList->pSpecIdSlots, pList->nSlotCount, pList->pLabels,
                               &CustomLabel::szSpecId, pszSpecId, nSpecIdHash)] =
      CustomLabelSlot{nNew, nSpecIdHash};
  pList->nCount = nNew + 1;
  return pList->nCount;
}

int FindCustomLabelByName(const CustomLabelList* pList, const char* pszLabelName) {
  return FindLabel(pList, pList->pNameSlots, &CustomLabel::szLabelName, pszLabelName);
}

int FindCustomLabelBySpecId(const CustomLabelList* pList, const char* pszSpecId) {
  return FindLabel(pList, pList->pSpecIdSlots, &CustomLabel::szSpecId, pszSpecId);
}

void FreeCustomLabels(CustomLabelList* pList) {
  std::free(pList->pLabels);
  std::free(pList->pNameSlots);
  std::free(pList->pSpecIdSlots);
  *pList = CustomLabelList{nullptr, 0, 0, nullptr, nullptr, 0};
}
