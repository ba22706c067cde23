// The option table, the settings record and the operations on options.
#include "common/kxfiletool.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

// Fails the run on a programming error, naming the expression, the source
// and the line.
#define KX_ASSERT(expr)                                                                    \
  do {                                                                                     \
    if (!(expr)) {                                                                         \
      std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", #expr, kSourceStem, \
                   __LINE__);                                                              \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace {

constexpr const char* kSourceStem = "../../common/kxfiletool";

// Kinds by position: bit n set when option n is of that kind.
constexpr uint32_t kSelectionBits = 0x5BE5;
constexpr uint32_t kNumericalBits = 0x241A;

constexpr const char* kOffOn[] = {"OFF", "ON"};
constexpr const char* kHalftoneItems[] = {"ErrorDiffusion", "Binary", "Dither"};
constexpr const char* kResolutionItems[] = {"360", "720"};
// Media's items: the tapes of the tape printers, from the one list of the
// tapes, then the four labels that are no tape.
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots) value,
#define KX_HEAT_SHRINK_TAPE KX_STANDARD_TAPE
constexpr const char* kMediaValues[] = {
#include "common/tapes.def"
    "kxFL21x45mm", "kxSAV1789", "kxSAV1957", "kxSAV2067"};
#undef KX_STANDARD_TAPE
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots) display,
constexpr const char* kMediaNames[] = {
#include "common/tapes.def"
    "FL 21x45 mm", "AV1789", "AV1957", "AV2067"};
#undef KX_STANDARD_TAPE
#undef KX_HEAT_SHRINK_TAPE
static_assert(std::size(kMediaValues) == 16 && std::size(kMediaNames) == 16);

// True when a Media item's value is its tape's tag without the "_".
constexpr bool ValueMatchesTag(std::string_view value, std::string_view tag) {
  std::string_view::size_type at = 0;
  for (const char c : tag) {
    if (c != '_' && (at == value.size() || value[at++] != c)) {
      return false;
    }
  }
  return at == value.size();
}
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots) \
  static_assert(ValueMatchesTag(value, tag), "a Media item must name its tape's tag");
#define KX_HEAT_SHRINK_TAPE KX_STANDARD_TAPE
#include "common/tapes.def"
#undef KX_STANDARD_TAPE
#undef KX_HEAT_SHRINK_TAPE

// The position of a Media item's value; the build fails for a value that
// is no item.
consteval int16_t MediaItem(std::string_view value) {
  for (size_t i = 0; i < std::size(kMediaValues); ++i) {
    if (kMediaValues[i] == value) {
      return static_cast<int16_t>(i);
    }
  }
  throw "no such Media item";
}

template <size_t N>
constexpr RcParam Selection(const char* pszName, const char* pszCommand,
                            const char* const (&items)[N], int16_t nIndex) {
  return RcParam{pszName, pszCommand, static_cast<int16_t>(N), items, items, {}, 0, 0, 0, nIndex};
}

constexpr RcParam Numerical(const char* pszName, const char* pszCommand, int16_t nValue) {
  return RcParam{pszName, pszCommand, 0, nullptr, nullptr, {}, 0, 0, nValue, -1};
}

// The options at their start values, in the order of the rc file's lines
// and of the usage listing.
constexpr std::array<RcParam, kParamCount> kStartTable = {
    Selection("Collate", "-collate", kOffOn, 0),
    Numerical("Copies", "-copy", 1),
    Selection("Chain", "-chain", kOffOn, 0),
    Numerical("Brightness", "-brit", 0),
    Numerical("Contrast", "-cont", 0),
    Selection("Halftone", "-half", kHalftoneItems, 0),
    Selection("HalfCut", "-hcut", kOffOn, 1),
    Selection("NoCut", "-nocut", kOffOn, 1),
    Selection("TrimTape", "-trimtape", kOffOn, 0),
    Selection("AutoTypeCut", "-cut", kOffOn, 0),
    Numerical("CutLabel", "-cutlabel", 0),
    Selection("Mirror", "-mirro", kOffOn, 0),
    Selection("Resolution", "-reso", kResolutionItems, 0),
    Numerical("Margin", "-margin", 0),
    RcParam{"Media", "-media", 16, kMediaNames, kMediaValues, {}, 0, 0, 0, MediaItem("kxS9mm")},
};

constinit std::array<RcParam, kParamCount> gParamTable = kStartTable;

}  // namespace

constinit RcInfo gRcInfo = {"", kParamCount, gParamTable.data(), ""};
CustomLabelList gCustomLabels;
constinit int32_t nCustomMediaIndex = -1;

void ResetSettings() {
  gParamTable = kStartTable;
  gRcInfo.szPrinterName[0] = '\0';
  gRcInfo.nParamCount = kParamCount;
  gRcInfo.pParamTable = gParamTable.data();
  gRcInfo.szMediaText[0] = '\0';
  gCustomLabels.Clear();
  nCustomMediaIndex = -1;
}

char* ReadLine(char* pszBuffer, int nSize, LineReader* pReader) {
  const size_t nLongest = static_cast<size_t>(std::clamp(nSize, 2, kLineBufferSize)) - 1;
  if (pReader->ReadFileLine(nLongest) == 0 || pReader->failed()) {
    if (pReader->out_of_memory()) {
      throw std::bad_alloc();
    }
    return nullptr;
  }
  std::string_view piece = pReader->line();
  if (piece.ends_with('\n')) {
    piece.remove_suffix(1);
  }
  piece.copy(pszBuffer, piece.size());
  pszBuffer[piece.size()] = '\0';
  return pszBuffer;
}

// Removes spaces and tabs wherever they stand.
char* StripBlanks(char* pszLine) {
  char* pszTo = pszLine;
  for (const char* pszFrom = pszLine; *pszFrom != '\0'; ++pszFrom) {
    if (*pszFrom != ' ' && *pszFrom != '\t') {
      *pszTo++ = *pszFrom;
    }
  }
  *pszTo = '\0';
  return pszLine;
}

// Splits a "key=value" line and finds the option named by the key.
int ParseKeyValueLine(const char* pszLine, char* pszValue) {
  const char* pszEqual = std::strchr(pszLine, '=');
  if (pszEqual == nullptr) {
    return -2;
  }
  std::snprintf(pszValue, kValueBufferSize, "%s", pszEqual + 1);
  const size_t nKeyLength = static_cast<size_t>(pszEqual - pszLine);
  for (int i = 0; i < gRcInfo.nParamCount; ++i) {
    const char* pszName = gRcInfo.pParamTable[i].pszName;
    if (std::strlen(pszName) == nKeyLength && std::strncmp(pszName, pszLine, nKeyLength) == 0) {
      return i;
    }
  }
  return -1;
}

// Finds the option whose command switch is the text.
int FindParamByCommand(const char* pszCommand) {
  for (int i = 0; i < gRcInfo.nParamCount; ++i) {
    const char* pszSwitch = gRcInfo.pParamTable[i].pszCommand;
    if (pszSwitch != nullptr && std::strcmp(pszSwitch, pszCommand) == 0) {
      return i;
    }
  }
  return -1;
}

// The kind of an option is fixed by its position.
int GetParamType(int nPosition, const RcInfo* pRcInfo) {
  KX_ASSERT(pRcInfo);
  if (nPosition < 0 || nPosition >= pRcInfo->nParamCount || nPosition >= kParamCount) {
    return kParamNone;
  }
  const uint32_t nBit = 1u << nPosition;
  if ((kSelectionBits & nBit) != 0) {
    return kParamSelection;
  }
  if ((kNumericalBits & nBit) != 0) {
    return kParamNumerical;
  }
  return kParamNone;
}

// Selects the item whose value equals the text exactly.
int SelectParamItem(int nPosition, const char* pszValue, RcInfo* pRcInfo, int bCheck) {
  KX_ASSERT(pRcInfo);
  if (nPosition < 0 || nPosition >= pRcInfo->nParamCount) {
    return -1;
  }
  RcParam* pParam = &pRcInfo->pParamTable[nPosition];
  for (int i = 0; i < pParam->nItemCount && i < kMaxItems; ++i) {
    if (std::strcmp(pParam->ppszItemValue[i], pszValue) != 0) {
      continue;
    }
    if (bCheck && pParam->anItemEnable[i] != 1) {
      pParam->nIndex = -1;
      return -2;
    }
    pParam->nIndex = static_cast<int16_t>(i);
    return 0;
  }
  return -1;
}

// Sets a numeric option; every value set or refused leaves a debug log line.
int SetNumericalParam(int nPosition, const char* pszValue, RcInfo* pRcInfo, int bCheck) {
  KX_ASSERT(pRcInfo);
  KX_ASSERT(nPosition >= 0 && nPosition < pRcInfo->nParamCount);
  RcParam* pParam = &pRcInfo->pParamTable[nPosition];
  const int32_t nNumber = static_cast<int32_t>(std::strtol(pszValue, nullptr, 10));
  int nResult = 0;
  if (bCheck && (nNumber < pParam->nMin || nNumber > pParam->nMax)) {
    nResult = -3;
  } else {
    pParam->nValue = static_cast<int16_t>(nNumber);
  }
  WriteDebugLog("SetNumericalParam: check(%d) index(%d) val(%d) min(%d) max(%d) nResult(%d)\n",
                bCheck ? 1 : 0, nPosition, nNumber, pParam->nMin, pParam->nMax, nResult);
  return nResult;
}

int16_t MediaFallbackIndex() {
  return MediaItem(kMediaFallback);
}
