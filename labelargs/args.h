// Command-line reading shared by both label tools.
#ifndef KX_LABELARGS_ARGS_H_
#define KX_LABELARGS_ARGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Longest value each label tool takes, in bytes: a printer name ("-P"),
// and a number ("-w", "-h", "-show"). Label names take at most
// kMaxLabelNameLength (modelfiles/spec_id_layout.h).
constexpr size_t kMaxPrinterLength = 1024;
constexpr size_t kMaxNumberLength = 32;

// Reads a number the way strtol reads it in base 10: leading white space and
// a sign allowed, reading stops at the first character that is not a digit,
// no digits give 0. False, with `value` untouched, when the number leaves
// the 64-bit range or lies outside `least` to `most`.
bool ReadDecimal(const char* text, int64_t least, int64_t most, int64_t* value);

// True when the text holds a control byte (below 0x20, or 0x7F). Such a byte
// in a label name would split or corrupt the lines the name is written into.
bool HasControlByte(std::string_view text);

// True when `argument` begins with `option` ("-Printer" begins with "-P").
bool OptionIs(std::string_view argument, std::string_view option);

// What the command line of a label tool asks for.
enum class LabelCommand {
  kUsage,  // a command-line fault: print the usage listing
  kAdd,
  kDelete,
  kInvalidModel,  // the program's name holds no model id
};

// The switches that decide which request a command line makes. A switch
// that decides nothing (-specid, -show) has kNoMark.
enum class SwitchMark { kPrinter, kAdd, kDelete, kWidth, kHeight, kNoMark };
constexpr size_t kMarkCount = static_cast<size_t>(SwitchMark::kNoMark);
using SwitchMarks = std::array<bool, kMarkCount>;

// One switch of a label tool. An argument is the switch when it begins with
// its text; the switches are tried in table order. A value of 1 to
// nMaxValueLength bytes goes to `store`, which may refuse it too, and then
// says why (RefuseValue).
template <typename Target>
struct SwitchRule {
  std::string_view name;  // the switch, such as "-P"
  size_t nMaxValueLength;
  SwitchMark mark;
  bool (*store)(const char* value, Target* target);
};

// Which request the marks make: -P always; -n with -w and -h and without
// -d adds; -d without -n deletes; anything else is a fault, and says why.
LabelCommand CommandOfMarks(const SwitchMarks& marks);

// True when the value's length is 1 to `most` bytes.
bool ValueLengthFits(const char* value, size_t most);

// Says on standard error why a command line is refused, before the usage
// listing (common/diagnostics.h): "<switch> <value>: <why>".
void RefuseValue(std::string_view option, std::string_view value, const char* why);

// Says why the words make no pairs, or a switch or its length is refused.
void RefuseWords(size_t count);
void RefuseSwitch(std::string_view argument);
void RefuseMissingValue(std::string_view argument);
void RefuseValueLength(std::string_view argument, const char* value, size_t most);

// The first rule whose switch the argument begins with, or nullptr.
template <typename Target>
const SwitchRule<Target>* RuleOfSwitch(std::string_view argument,
                                       std::span<const SwitchRule<Target>> rules) {
  for (const SwitchRule<Target>& candidate : rules) {
    if (OptionIs(argument, candidate.name)) {
      return &candidate;
    }
  }
  return nullptr;
}

// Reads the pairs of switch and value in `args` (the words after the
// program's name) by the rules, then which request they make. An odd count
// of words, a switch no rule has, or a value refused ends the reading with
// kUsage; the pairs after it are not looked at. With an odd count, a word
// in a switch's place that starts with "-" and is no switch is named, as it
// is the likelier slip than a missing value; a last word that is a switch
// is named as one without its value.
template <typename Target>
LabelCommand ReadSwitchPairs(std::span<const char* const> args,
                             std::span<const SwitchRule<Target>> rules, Target* target) {
  if (args.empty() || args.size() % 2 != 0) {
    for (size_t at = 0; at < args.size(); at += 2) {
      if (RuleOfSwitch(args[at], rules) == nullptr) {
        if (args[at][0] == '-') {
          RefuseSwitch(args[at]);
          return LabelCommand::kUsage;
        }
        RefuseWords(args.size());  // a value out of step: an unquoted blank, most likely
        return LabelCommand::kUsage;
      }
    }
    if (args.empty()) {
      RefuseWords(0);
    } else {
      RefuseMissingValue(args.back());
    }
    return LabelCommand::kUsage;
  }
  SwitchMarks marks{};
  for (size_t at = 0; at < args.size(); at += 2) {
    const SwitchRule<Target>* rule = RuleOfSwitch(args[at], rules);
    const char* value = args[at + 1];
    if (rule == nullptr) {
      RefuseSwitch(args[at]);
      return LabelCommand::kUsage;
    }
    if (!ValueLengthFits(value, rule->nMaxValueLength)) {
      RefuseValueLength(args[at], value, rule->nMaxValueLength);
      return LabelCommand::kUsage;
    }
    if (!rule->store(value, target)) {
      return LabelCommand::kUsage;
    }
    if (rule->mark != SwitchMark::kNoMark) {
      marks[static_cast<size_t>(rule->mark)] = true;
    }
  }
  return CommandOfMarks(marks);
}

#endif  // KX_LABELARGS_ARGS_H_
