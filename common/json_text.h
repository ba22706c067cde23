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

// `text` as a JSON string, quotes included. The C1 controls (U+0080 to
// U+009F) are escaped too, so that no byte of the document is one a
// terminal obeys.
std::string JsonString(std::string_view text);

// A finite `value` as a JSON number, in the fewest digits that read back as
// it: 12 as "12", 3.5 as "3.5".
std::string JsonNumber(double value);

// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when no
// valid one does.
size_t Utf8SequenceLength(std::string_view text, size_t at);

// True when a C1 control (U+0080 to U+009F) in UTF-8 starts `text` at `at`.
bool IsC1Control(std::string_view text, size_t at);

#endif  // KX_COMMON_JSON_TEXT_H_
