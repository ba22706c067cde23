/*
 * Walks the text once, one character per step, and builds the shown copy from escapes and
 * unchanged bytes.
 */
#include "common/visible_text.h"

#include <cstdio>

#include "common/json_text.h"

namespace {

// Appends the escape of one control byte.
void AppendEscape(unsigned char byte, std::string* shown) {
  switch (byte) {
    case 0x1B:
      *shown += "\\e";
      return;
    case '\t':
      *shown += "\\t";
      return;
    case '\n':
      *shown += "\\n";
      return;
    case '\r':
      *shown += "\\r";
      return;
    default:
      char escape[5];
      // Four characters and the terminator, as in \x07, fill the buffer exactly.
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      *shown += escape;
  }
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const size_t length = Utf8SequenceLength(text, at);
    // A byte from 0x80 to 0x9F is escaped only where no UTF-8 sequence starts; inside a valid
    // character the loop has stepped over it, as with the 0x82 of E2 82 AC.
    if (byte < 0x20 || byte == 0x7F || (length == 0 && byte >= 0x80 && byte <= 0x9F)) {
      AppendEscape(byte, &shown);
      ++at;
    } else if (IsC1Control(text, at)) {
      AppendEscape(byte, &shown);
      AppendEscape(static_cast<unsigned char>(text[at + 1]), &shown);
      at += 2;
    } else {
      // A character of UTF-8, or a byte of another encoding.
      const size_t count = length == 0 ? 1 : length;
      shown.append(text.substr(at, count));
      at += count;
    }
  }
  return shown;
}
