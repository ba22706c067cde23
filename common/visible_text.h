// Texts from other users' files shown to a person.
//
// Label names, media and spec ids come from model files that any user may
// write on a stock install. Printed to a terminal byte for byte, a control
// character among them is obeyed: an escape sequence can clear the rows
// above it, set the window title or hide what follows. So a text shown to a
// person gives each control character as a visible escape, as `ls -b` and
// git do, and keeps every other byte:
//
//   ESC           "\e"
//   TAB, LF, CR   "\t", "\n", "\r"
//   other C0, DEL "\x07", "\x7f", ...
//   C1 controls   "\xc2\x9b", ... (U+0080 to U+009F in UTF-8, each byte)
//   a lone byte 0x80 to 0x9F (no UTF-8; a C1 control in an 8-bit
//   terminal)     "\x9b", ...
//
// A backslash stays as it is. JSON escapes control characters its own way
// (common/json_text.h).
#ifndef KX_COMMON_VISIBLE_TEXT_H_
#define KX_COMMON_VISIBLE_TEXT_H_

#include <string>
#include <string_view>

// `text` with its control characters given as visible escapes.
std::string VisibleText(std::string_view text);

#endif  // KX_COMMON_VISIBLE_TEXT_H_
