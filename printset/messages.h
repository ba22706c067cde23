// Everything kxprintset says: the error reports on standard error, the usage
// listing on standard output, the debug log file, and the trace sink
// (modelfiles/debug_trace.h).
#ifndef KX_PRINTSET_MESSAGES_H_
#define KX_PRINTSET_MESSAGES_H_

#include <cstdint>
#include <cstdio>

// Prints the code's message on standard error and returns the code.
uint32_t ReportError(uint32_t nCode, const char* pszDetail);
// Reports code 1 for the file at pszPath, then the path and the system's
// text for errno in a line of its own (common/diagnostics.h). Returns 1.
int ReportFileError(const char* pszPath);
// Reports code 9, memory ran out, then the file that was being read and
// the system's text for ENOMEM in a line of its own. Returns 9.
int ReportMemoryError(const char* pszPath);
// Prints the usage heading and, unless bBrief, every option with its items,
// the custom labels and the -rcfile line. Returns 0.
int PrintUsage(const char* pszProgram, FILE* pStream, const char* pszPrinter, int bBrief);
// Appends a formatted text to the debug log; ends the process with status 1
// when the log cannot be opened or written.
int WriteDebugLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
// From now on WriteDebugLog writes nothing: a listing by a user who is not
// root leaves no file of that user's in /tmp.
void LeaveDebugLogAlone();

#endif  // KX_PRINTSET_MESSAGES_H_
