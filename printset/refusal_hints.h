// What kxprintset says after a refusal: the cause, and what would be taken.
//
// The error messages of kxprintset are fixed texts ("Error: -copy two :out
// of setting range !!") that scripts and the print filters' maintainers
// know; they stay as they are. After each one that leaves the reader
// guessing, the driver says one more line on standard error
// (common/diagnostics.h) with a hint made here:
//
//   Error: -mirro on :invalid option !!
//   kxprintset_lt7100: -mirro takes OFF or ON (case counts)
//
// The hints read what is valid from the run's settings (printset/
// settings.h) after the func file was read, so they name the items that
// the model enables and the ranges it gives, as the refusal applied them.
// Each function returns the hint's text, without the program's name.
#ifndef KX_PRINTSET_REFUSAL_HINTS_H_
#define KX_PRINTSET_REFUSAL_HINTS_H_

#include <string>

// Our own long switch of kxprintset: chooses a custom label as the Media
// setting by its spec id, for a caller that cannot pass the name's bytes (a
// name that is not UTF-8) or must not pick a twin of the name.
inline constexpr const char* kMediaSpecIdSwitch = "--media-spec-id";

// A command line refused before any file is read: too few arguments, or a
// first argument that is not "-P".
std::string FirstArgumentsHint(int argc, const char* const* argv);

// Arguments after "-P printer" that do not come in pairs.
std::string UnpairedHint(int argc, const char* const* argv);

// An "-rcfile" path longer than the tool takes.
std::string LongRcPathHint();

// The pair at argv[nAt] and argv[nAt + 1] that failed with nResult (-1 no
// such option or item, -2 item not enabled, -3 number out of range).
std::string PairHint(int nResult, int argc, const char* const* argv, int nAt);

// The option whose command is nearest to `command` (at most two edits
// away, the leading "-" counted), or an empty text.
std::string ClosestCommand(const std::string& command);

#endif  // KX_PRINTSET_REFUSAL_HINTS_H_
