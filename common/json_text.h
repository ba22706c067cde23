// Texts in JSON, for the programs that print a JSON document (kxlabels
// --json, kxformatlpr --dry-run --json).
//
// Label names and file contents are bytes, most often UTF-8 but sometimes
// Latin-1 (a name written for a Latin-1 PPD); a JSON text must be UTF-8. So
// valid UTF-8 is copied, '"', '\\' and control characters are escaped, and
// every byte that is not part of valid UTF-8 is written as the Latin-1
// character of its value. The document stays valid whatever the bytes.
#ifndef KX_COMMON_JSON_TEXT_H_
#define KX_COMMON_JSON_TEXT_H_

#include <string>
#include <string_view>

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

// A finite `value` as a JSON number, in the fewest digits that read back as
// it: 12 as "12", 3.5 as "3.5".
std::string JsonNumber(double value);

#endif  // KX_COMMON_JSON_TEXT_H_
