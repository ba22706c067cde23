/*
 * Holds a constant table of options with their start settings, and the functions that look up,
 * select and set them. Media's values and names come from repeated includes of one tape list, with
 * checks at build time that they agree. Callers change their own copies of the table: lookups by
 * name or switch give a position, OptionKind tells which setter suits it, and SelectItem or
 * SetNumber stores the setting. Both setters can check it against the enable flags or range, which
 * start at zero.
 */
#include "modelfiles/print_options.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kOffOn[] = {"OFF", "ON"};
constexpr const char* kHalftoneItems[] = {"ErrorDiffusion", "Binary", "Dither"};
constexpr const char* kResolutionItems[] = {"360", "720"};
// Media's items: the tapes of the tape printers, from the one list of the
// tapes, then the four labels that are no tape.
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) value,
// The alias is expanded where it is used, so it follows the redefinition of KX_STANDARD_TAPE below
// and needs none of its own.
#define KX_HEAT_SHRINK_TAPE KX_STANDARD_TAPE
constexpr const char* kMediaValues[] = {
#include "common/tapes.def"
    "kxFL21x45mm", "kxSAV1789", "kxSAV1957", "kxSAV2067"};
#undef KX_STANDARD_TAPE
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) display,
constexpr const char* kMediaNames[] = {
#include "common/tapes.def"
    "FL 21x45 mm", "AV1789", "AV1957", "AV2067"};
#undef KX_STANDARD_TAPE
#undef KX_HEAT_SHRINK_TAPE
// Names and values are paired by index, so the two arrays must stay equally long; 16 is also the
// item count written in the Media entry.
static_assert(std::size(kMediaValues) == 16 && std::size(kMediaNames) == 16);

// True when a Media item's value is its tape's tag without the "_".
constexpr bool ValueMatchesTag(std::string_view value, std::string_view tag) {
  std::string_view::size_type at = 0;
  for (const char c : tag) {
    // The size test comes first so that a value shorter than the tag is never read past its end.
    // For example, tag "a_b" matches "ab" but not "a".
    if (c != '_' && (at == value.size() || value[at++] != c)) {
      return false;
    }
  }
  // Characters left over in the value are a mismatch too.
  return at == value.size();
}
#define KX_STANDARD_TAPE(tag, value, display, max_mm, print_mm, dots, tape_mm) \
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
  // Reaching a throw during constant evaluation is what stops the build.
  throw "no such Media item";
}

// The items serve as both display names and values, and their count comes from the array's type.
// All enable flags start at 0.
template <size_t N>
constexpr RcParam Selection(const char* pszName, const char* pszCommand,
                            const char* const (&items)[N], int16_t nIndex) {
  return RcParam{pszName, pszCommand, static_cast<int16_t>(N), items, items, {}, 0, 0, 0, nIndex};
}

// An item count of 0 is what marks the option as numeric. Its range starts as 0 to 0 until one is
// set.
constexpr RcParam Numerical(const char* pszName, const char* pszCommand, int16_t nValue) {
  return RcParam{pszName, pszCommand, 0, nullptr, nullptr, {}, 0, 0, nValue, -1};
}

// The order matters: an entry's index is the position that the lookups return, and Media must stay
// at kMediaPosition.
constexpr OptionTable kStartTable = {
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
static_assert(std::string_view(kStartTable[kMediaPosition].pszName) == "Media");

}  // namespace

const OptionTable& StartOptionTable() {
  return kStartTable;
}

int OptionKind(int nPosition) {
  // Takes the -1 of a failed lookup as it is, so callers need not test for it first.
  if (nPosition < 0 || nPosition >= kParamCount) {
    return kParamNone;
  }
  return kStartTable[static_cast<size_t>(nPosition)].nItemCount > 0 ? kParamSelection
                                                                    : kParamNumerical;
}

int FindOptionByName(std::string_view key) {
  for (int i = 0; i < kParamCount; ++i) {
    if (key == kStartTable[static_cast<size_t>(i)].pszName) {
      return i;
    }
  }
  return -1;
}

int FindOptionByCommand(std::string_view command) {
  for (int i = 0; i < kParamCount; ++i) {
    if (command == kStartTable[static_cast<size_t>(i)].pszCommand) {
      return i;
    }
  }
  return -1;
}

std::vector<std::string> EnabledItemValues(const RcParam& param) {
  std::vector<std::string> items;
  // The second bound keeps the index inside anItemEnable.
  for (int i = 0; i < param.nItemCount && i < kMaxItems; ++i) {
    if (param.anItemEnable[i] == 1) {
      items.emplace_back(param.ppszItemValue[i]);
    }
  }
  return items;
}

int16_t MediaFallbackIndex() {
  // Resolved at build time, so a fallback that is not in the list cannot compile.
  return MediaItem(kMediaFallback);
}

int SelectItem(RcParam* pParam, std::string_view value, bool bCheck) {
  for (int i = 0; i < pParam->nItemCount && i < kMaxItems; ++i) {
    if (value != pParam->ppszItemValue[i]) {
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

// Text without leading digits gives 0, and reading stops at the first character that does not fit:
// "12x" gives 12.
int32_t ReadSettingNumber(const char* pszText) {
  return static_cast<int32_t>(std::strtol(pszText, nullptr, 10));
}

int SetNumber(RcParam* pParam, int32_t nNumber, bool bCheck) {
  if (bCheck && (nNumber < pParam->nMin || nNumber > pParam->nMax)) {
    return -3;
  }
  // A number that passed the check fits, as both bounds are 16-bit; unchecked, 70000 is stored as
  // 4464.
  pParam->nValue = static_cast<int16_t>(nNumber);
  return 0;
}
