/*
 * Turns byte strings and doubles into JSON tokens. JsonString walks its input once, and at each
 * position the length from Utf8SequenceLength decides whether a whole sequence is copied or a
 * single byte is escaped. The functions share no state; both helpers need `at` to be no greater
 * than the text's size, and Utf8SequenceLength reads text[at] at once, so there it must be less.
 */
#include "common/json_text.h"

#include <charconv>
#include <cstdio>

size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned int code = 0;
  if (byte < 0x80) {
    return 1;
  } else if ((byte & 0xE0) == 0xC0) {
    length = 2, code = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    length = 3, code = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    length = 4, code = byte & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    // Each continuation byte adds six bits: C3 89 gives (0x03 << 6) | 0x09 = 0xC9.
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  constexpr unsigned int kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
  // reach.
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsC1Control(std::string_view text, size_t at) {
  return text.size() - at >= 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const size_t length = Utf8SequenceLength(text, at);
    char escape[8];
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else if (length == 0) {
      // A byte of another encoding (a Latin-1 name, say): its character.
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
      // Only one byte is passed, so the next is judged afresh as a possible start.
      ++at;
      continue;
    } else if (IsC1Control(text, at)) {
      // A C1 control, which a terminal may obey: escaped like the others.
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
      json += escape;
      at += length;
      continue;
    } else {
      json.append(text.substr(at, length));
      at += length;
      continue;
    }
    ++at;
  }
  return json + "\"";
}

std::string JsonNumber(double value) {
  char text[32];
  // to_chars writes no NUL, so result.ptr marks the end.
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}
