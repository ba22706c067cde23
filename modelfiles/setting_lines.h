// How the func and rc files are read, line by line.
//
// Both files are read as fgets reads them into a buffer of kLineBufferSize
// bytes: a line of more than 1023 bytes comes in pieces of at most 1023
// bytes, each taken as a line of its own, and a text search on a piece
// stops at its first zero byte. The blanks of a setting line do not count,
// and "key=value" splits at the first "=".
#ifndef KX_MODELFILES_SETTING_LINES_H_
#define KX_MODELFILES_SETTING_LINES_H_

#include "common/line_reader.h"

// Buffer sizes of the file formats: a line (1023 characters and the NUL),
// a path or a value (1024 characters and the NUL).
constexpr int kLineBufferSize = 1024;
constexpr int kValueBufferSize = 1025;

// Reads one line as fgets does with a buffer of nSize bytes (at most
// kLineBufferSize): at most nSize - 1 bytes, the rest of a longer line
// coming as the next lines; the newline is cut off. Null at the end of the
// file or on a read error, which ends the reading there as it ends fgets.
// Throws std::bad_alloc when memory runs out.
char* ReadLine(char* pszBuffer, int nSize, LineReader* pReader);

// Removes every space and tab from the line, in place.
char* StripBlanks(char* pszLine);

// Splits "key=value": copies everything after the first "=" into pszValue
// (kValueBufferSize bytes). Returns the position of the option named by the
// key (modelfiles/print_options.h), -1 for no option, -2 when the line has
// no "=".
int ParseKeyValueLine(const char* pszLine, char* pszValue);

#endif  // KX_MODELFILES_SETTING_LINES_H_
