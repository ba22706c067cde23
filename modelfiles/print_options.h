// The fifteen print options that the func and rc files name.
//
// Both files key their lines by an option's name: the func file says which
// items of a selection option may be chosen and the range of a numeric one,
// the rc file holds each option's setting. This table is the one home of the
// options: their names, kxprintset's switches, their kinds and items, and
// the values a run starts with. kxprintset keeps its settings in such a
// table, and kxlabels reads the rc file into one.
#ifndef KX_MODELFILES_PRINT_OPTIONS_H_
#define KX_MODELFILES_PRINT_OPTIONS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Most items a selection option can have.
constexpr int kMaxItems = 30;
// Number of print options, and the position of Media among them.
constexpr int kParamCount = 15;
constexpr int kMediaPosition = 14;
// Media's fallback when the rc file names an unknown custom label.
constexpr const char* kMediaFallback = "kxHS18mm";

// Kinds of an option.
constexpr int kParamSelection = 0;
constexpr int kParamNumerical = 1;
constexpr int kParamNone = 3;

// One print option. A selection option has items (display names and
// values) and the index of the selected one; a numeric option has a value
// and the range the func file allows.
struct RcParam {
  const char* pszName;     // key in the rc and func files
  const char* pszCommand;  // command-line switch
  int16_t nItemCount;      // 0 for a numeric option
  const char* const* ppszItemName;
  const char* const* ppszItemValue;
  int16_t anItemEnable[kMaxItems];  // 1: the item may be chosen on the command line
  int16_t nMax;
  int16_t nMin;
  int16_t nValue;
  int16_t nIndex;  // selected item, -1 for none
};

using OptionTable = std::array<RcParam, kParamCount>;

// The options at their start values, in the order of the rc file's lines
// and of kxprintset's usage listing.
const OptionTable& StartOptionTable();

// The kind of the option at a position: a selection has items, a numeric
// option none; kParamNone for a position outside the table.
int OptionKind(int nPosition);

// Position of the option whose name is `key` (exactly, case counts), or -1.
int FindOptionByName(std::string_view key);

// Position of the option whose command switch is the text, or -1.
int FindOptionByCommand(std::string_view command);

// The values of the items that the func file enables, in item order: what
// a selection option may be set to on the command line.
std::vector<std::string> EnabledItemValues(const RcParam& param);

// Media's item position of kMediaFallback.
int16_t MediaFallbackIndex();

// Selects the item whose value is the text. -1 when there is none, and the
// selection stays; -2 when bCheck is set and the item is not enabled (the
// selection is then lost).
int SelectItem(RcParam* pParam, std::string_view value, bool bCheck);

// A setting's number, read as strtol reads it in base 10 and taken as
// 32-bit signed.
int32_t ReadSettingNumber(const char* pszText);

// Stores a numeric option's value in its 16 bits. With bCheck, -3 and no
// change when the number lies outside the option's range.
int SetNumber(RcParam* pParam, int32_t nNumber, bool bCheck);

#endif  // KX_MODELFILES_PRINT_OPTIONS_H_
