// The words of kxformatlpr's command line that stand alone: "--dry-run"
// and "--json", which may stand wherever a switch may.
//
//   kxformatlpr_<model> -P office -d Shelf --dry-run --json
//   kxformatlpr_<model> --dry-run -P office --json -d Shelf
//
// The words after the program's name are walked as the pairs are read: a
// word in a switch's place is an option when it is one, and the word after
// any other switch is its value, whatever it says. So "-n --dry-run" adds
// a label named "--dry-run", and a dry run is never taken for a value or a
// value for a dry run. An option given twice is a switch the second time,
// which the command line refuses; so is "--json" without "--dry-run".
#ifndef KX_FORMATLPR_RUN_OPTIONS_H_
#define KX_FORMATLPR_RUN_OPTIONS_H_

#include <string>
#include <vector>

constexpr const char* kDryRunOption = "--dry-run";
constexpr const char* kJsonOption = "--json";

struct RunOptions {
  bool dry_run = false;
  bool json = false;  // only with dry_run
};

// Takes the options out of argv: `words` gets argv[0] and every other word,
// in order. Without "--dry-run", `words` is argv as it is.
RunOptions TakeRunOptions(int argc, const char* const* argv, std::vector<std::string>* words);

// Pointers to `words`, ending in nullptr: the argv of the entry points that
// read one, made from the words that TakeRunOptions left.
std::vector<const char*> ArgvOf(const std::vector<std::string>& words);

#endif  // KX_FORMATLPR_RUN_OPTIONS_H_
