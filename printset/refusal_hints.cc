// The hints after kxprintset's refusals.
#include "printset/refusal_hints.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "printset/settings.h"

namespace {

constexpr const char* kRcFileCommand = "-rcfile";
constexpr const char* kPairsText = "then the printer name and pairs of an option and a setting";

// "a", "a or b", "a, b or c".
std::string OneOf(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) {
      joined += i + 1 == texts.size() ? " or " : ", ";
    }
    joined += texts[i];
  }
  return joined;
}

// True when two texts differ in the case of their letters only.
bool SameButCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && a != b &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// True when an item of the option, or for Media a custom label's name,
// differs from `value` in case only.
bool DiffersInCaseOnly(const RcParam& param, std::string_view value) {
  for (int i = 0; i < param.nItemCount && i < kMaxItems; ++i) {
    if (SameButCase(param.ppszItemValue[i], value)) {
      return true;
    }
  }
  if (&param != &gRcInfo.pParamTable[kMediaPosition]) {
    return false;
  }
  return std::any_of(
      gCustomLabels.labels().begin(), gCustomLabels.labels().end(),
      [value](const CustomLabel& label) { return SameButCase(label.szLabelName, value); });
}

// What -media takes on this model.
std::string MediaChoices(const RcParam& media) {
  const std::vector<std::string> items = EnabledItemValues(media);
  if (items.empty()) {
    return "-media takes a custom label's name only: the func file allows no standard medium";
  }
  return "-media takes " + OneOf(items) +
         ", or a custom label's name (-P PRINTER alone lists them)";
}

// What a selection option takes on this model.
std::string SelectionChoices(const RcParam& param) {
  if (&param == &gRcInfo.pParamTable[kMediaPosition]) {
    return MediaChoices(param);
  }
  const std::vector<std::string> items = EnabledItemValues(param);
  if (items.empty()) {
    return "the func file allows no setting of " + std::string(param.pszCommand) + " on this model";
  }
  return std::string(param.pszCommand) + " takes " + OneOf(items);
}

// A custom label's name that arguments from `nFrom` on make when joined by
// blanks, as a shell splits a name that is not quoted; empty when none.
std::string NameSplitByTheShell(int argc, const char* const* argv, int nFrom) {
  for (int i = nFrom; i < argc; ++i) {
    std::string joined = argv[i];
    for (int j = i + 1; j < argc && joined.size() < static_cast<size_t>(kMaxLabelText); ++j) {
      joined += std::string(" ") + argv[j];
      if (gCustomLabels.FindByName(joined) >= 0) {
        return joined;
      }
    }
  }
  return "";
}

// An argument as a hint shows it, cut after kShownSetting bytes so that an
// argument of any length makes a hint of one line; a setting is quoted.
constexpr size_t kShownSetting = 64;
std::string Cut(std::string_view text) {
  return std::string(text.substr(0, kShownSetting)) + (text.size() > kShownSetting ? "..." : "");
}
std::string Shown(std::string_view setting) {
  return "\"" + Cut(setting) + "\"";
}

std::string QuoteHint(const std::string& name) {
  return "\"" + name + "\" is one custom label's name: put it in quotes, as in -media \"" + name +
         "\"";
}

// True for an optional sign and decimal digits, as a whole number is written.
bool IsWholeNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    text.remove_prefix(1);
  }
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// What a numeric option takes, and why `setting` is not it.
std::string NumberHint(const RcParam& param, std::string_view setting) {
  const std::string command = param.pszCommand;
  const std::string cause = IsWholeNumber(setting) ? "" : Shown(setting) + " is no number: ";
  if (param.nMin == param.nMax) {
    return cause + command + " takes only " + std::to_string(param.nMin) +
           ": the func file gives it no range";
  }
  return cause + command + " takes a whole number from " + std::to_string(param.nMin) + " to " +
         std::to_string(param.nMax);
}

// The options, as the usage listing gives them.
std::string AllCommands() {
  std::vector<std::string> commands;
  for (int i = 0; i < gRcInfo.nParamCount; ++i) {
    commands.emplace_back(gRcInfo.pParamTable[i].pszCommand);
  }
  commands.emplace_back(kRcFileCommand);
  std::string list;
  for (size_t i = 0; i < commands.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i];
  }
  return list;
}

// Edits (insertions, deletions, changes) that make one text the other.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string FirstArgumentsHint(int argc, const char* const* argv) {
  if (argc == 2 && std::strcmp(argv[1], "-P") == 0) {
    return "-P needs a printer name after it";
  }
  const std::string_view first = argv[1];
  if (first == "--help" || first == "--version") {
    return first.data() + std::string(" stands alone");
  }
  return std::string("-P comes first, ") + kPairsText;
}

std::string UnpairedHint(int argc, const char* const* argv) {
  if (const std::string name = NameSplitByTheShell(argc, argv, 3); !name.empty()) {
    return QuoteHint(name);
  }
  return "each option takes one setting: " + Cut(argv[argc - 1]) + " has none after it";
}

std::string LongRcPathHint() {
  return "an -rcfile path has at most " + std::to_string(kMaxRcPathLength) + " characters";
}

std::string PairHint(int nResult, int argc, const char* const* argv, int nAt) {
  const std::string command = Cut(argv[nAt]);
  const std::string_view setting = argv[nAt + 1];
  const int nPosition = FindParamByCommand(argv[nAt]);
  if (command == kMediaSpecIdSwitch) {
    return "the func file has no custom label whose spec id is " + Shown(setting) + "; " + command +
           " takes a spec id as kxlabels gives it";
  }
  if (nPosition < 0) {
    if (command == "-P") {
      return "-P comes first, and only once";
    }
    if (const std::string closest = ClosestCommand(command); !closest.empty()) {
      return command + " is no option; the closest is " + closest;
    }
    return command + " is no option; the options are " + AllCommands();
  }
  const RcParam& param = gRcInfo.pParamTable[nPosition];
  if (GetParamType(nPosition, &gRcInfo) == kParamNumerical) {
    return NumberHint(param, setting);
  }
  const bool bMedia = nPosition == kMediaPosition;
  const bool bNoneAllowed = EnabledItemValues(param).empty();
  if (nResult == -2) {
    // A Media item that is not allowed is told by the list of those that are.
    const bool bSaysWhy = !bNoneAllowed;
    return (bSaysWhy ? "the func file does not allow " + command + " " + Shown(setting) + "; "
                     : "") +
           SelectionChoices(param);
  }
  const char* pszCase = DiffersInCaseOnly(param, setting) ? " (case counts)" : "";
  if (!bMedia) {
    return SelectionChoices(param) + pszCase;
  }
  if (const std::string name = NameSplitByTheShell(argc, argv, nAt + 1); !name.empty()) {
    return QuoteHint(name);
  }
  return "no custom label or tape named " + Shown(setting) + pszCase + "; " +
         SelectionChoices(param);
}

std::string ClosestCommand(const std::string& command) {
  std::string closest;
  size_t nBest = 3;
  const auto consider = [&](const char* pszCandidate) {
    const size_t nDistance = EditDistance(command, pszCandidate);
    if (nDistance < nBest) {
      nBest = nDistance;
      closest = pszCandidate;
    }
  };
  for (int i = 0; i < gRcInfo.nParamCount; ++i) {
    consider(gRcInfo.pParamTable[i].pszCommand);
  }
  consider(kRcFileCommand);
  return closest;
}
