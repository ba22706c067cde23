// Command-line reading shared by both label tools.
#ifndef KX_LABELTOOL_ARGS_H_
#define KX_LABELTOOL_ARGS_H_

#include <cstdint>
#include <string_view>

// Reads a number the way strtol reads it in base 10: leading white space and
// a sign allowed, reading stops at the first character that is not a digit,
// no digits give 0. False when the number leaves the 64-bit range.
bool ReadDecimal(const char* text, int64_t* value);

// True when the text holds a control byte (below 0x20, or 0x7F). Such a byte
// in a label name would split or corrupt the lines the name is written into.
bool HasControlByte(std::string_view text);

// True when `argument` begins with `option` ("-Printer" begins with "-P").
bool OptionIs(std::string_view argument, std::string_view option);

#endif  // KX_LABELTOOL_ARGS_H_
