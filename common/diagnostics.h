// What the programs tell an administrator on standard error, beside their
// own messages.
//
// Standard output keeps each program's messages and listings as they are;
// these lines come in addition, one line per fact, each beginning with the
// name the program was started under, without its folder:
//
//   kxformatlpr_lt7100: /etc/cups/ppd/nosuch.ppd: No such file or directory
//   kxformatlpr_lt7100: -w 40: no tape of this model is that wide (widest 36 mm)
//
// A program calls SetProgramName once with its argument 0, then Diagnose
// wherever there is something to say: after a failure, the file and the
// system's error; before a usage listing, why; when a size is fitted, what
// it became. kxformatcups silences them as it silences its other messages.
#ifndef KX_COMMON_DIAGNOSTICS_H_
#define KX_COMMON_DIAGNOSTICS_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Remembers the name the program was started under, without its folder.
void SetProgramName(const char* pszArgument0);

// That name; "kx" before SetProgramName.
const char* ProgramName();

// Writes "<name>: <text>\n" on standard error in one write, the text made
// as printf makes it; a text longer than a few lines is cut. Does nothing
// while silenced. Keeps errno.
void Diagnose(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Says "<path>: <system's text for errno>", for a file that failed. Keeps
// errno.
void DiagnoseFile(const char* pszPath);

// Silences Diagnose (kxformatcups' "-show 0"), or lets it speak again.
void SilenceDiagnostics(bool bSilenced);

// From now on appends the text of every line that Diagnose writes (without
// the name and the newline) to `pLines` too, or, with nullptr, no more
// (kxformatlpr --dry-run --json gives them in its document).
void CopyDiagnostics(std::vector<std::string>* pLines);

// When the only argument is "--help" or "--version", what it asks for.
enum class InfoRequest { kNone, kHelp, kVersion };
InfoRequest InfoRequestOf(int argc, const char* const* argv);

// Prints "<name> (<package>) <version>\n" on `out`, the package and
// version being those the build was made for.
void PrintVersion(FILE* out = stdout);

// Says that an unfinished kxformatlpr change of `model` waits, when its undo
// journal is there; `what_then` says what will become of it. True when it is.
bool DiagnosePendingChange(std::string_view model, const char* pszWhatThen);

#endif  // KX_COMMON_DIAGNOSTICS_H_
