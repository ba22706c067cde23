// The layout of a spec id and of the lines keyed by it, which kxprintset
// reads in the func file and the label tools write and read everywhere.
//
//   offset  0  "KxL"
//   offset  3  tape tag, 10 characters ("_kxS12mm__")
//   offset 13  name length in bytes, 2 hex digits (01 to 20)
//   offset 15  width in mm, 2 hex digits
//   offset 17  length in mm modulo 4096, 3 hex digits
//   offset 20  clock seconds modulo 16, 1 hex digit
//   offset 21  clock microseconds modulo 65536, 4 hex digits
//
// Lines carry the spec id, "/" and the label name, which starts at offset 26
// and runs for exactly the name length: names may hold blanks, slashes and
// colons, and readers need no delimiter.
//
// Every reader finds a label key in a line by one rule, FindLabelKey; each
// then asks what it needs of the rest (the func file's reader a "/" at
// offset 25 and a name of at most 32 bytes, the label tools' lookups the
// whole name, modelfiles/label_lines.h).
#ifndef KX_MODELFILES_SPEC_ID_LAYOUT_H_
#define KX_MODELFILES_SPEC_ID_LAYOUT_H_

#include <cstddef>
#include <optional>
#include <string_view>

constexpr const char* kSpecIdMark = "KxL";
constexpr size_t kSpecIdLength = 25;
constexpr size_t kTapeTagOffset = 3;
constexpr size_t kTapeTagLength = 10;
constexpr size_t kNameLengthOffset = 13;
constexpr size_t kWidthOffset = 15;
constexpr size_t kLengthOffset = 17;
constexpr size_t kClockFieldsOffset = 20;  // the clock seconds, then microseconds
constexpr size_t kSlashOffset = 25;
constexpr size_t kNameOffset = 26;

// Longest label name: the tools take names of 1 to 32 bytes, and the func
// file's reader lists no longer one.
constexpr size_t kMaxLabelNameLength = 32;
// Longest name the label tools' lookups take out of a line (their 100-byte
// buffer).
constexpr size_t kMaxCandidateNameLength = 99;

// The value of a hex digit (either case), or -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Fields after the tape tag: name length, width, length, seconds and
// microseconds, all upper-case hex digits.
constexpr size_t kSpecIdHexDigits = kSpecIdLength - kNameLengthOffset;

// True when the text is a whole spec id of the layout above: "KxL", ten tag
// characters (letters, digits, "_" and the "." of "_kxS3.5mm_"), then twelve
// upper-case hex digits. Anything else written where a spec id goes could
// break the PPD's lines.
constexpr bool IsWellFormedSpecId(std::string_view text) {
  if (text.size() != kSpecIdLength || !text.starts_with(kSpecIdMark)) {
    return false;
  }
  for (const char c : text.substr(kTapeTagOffset, kTapeTagLength)) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '.') {
      return false;
    }
  }
  for (const char c : text.substr(kNameLengthOffset)) {
    if (HexDigitValue(c) < 0 || (c >= 'a' && c <= 'f')) {
      return false;
    }
  }
  return true;
}

// A label key found in a text.
struct LabelKeyText {
  std::string_view text;  // the text from the spec id's "KxL" on
  size_t nNameLength;     // what the name length field says
};

// The label key of a text: its first "KxL" starts the spec id, and the two
// characters at offsets 13 and 14 from there are the name length in hex.
// None when the text holds no "KxL" or no such two hex digits.
constexpr std::optional<LabelKeyText> FindLabelKey(std::string_view text) {
  const size_t nMark = text.find(kSpecIdMark);
  if (nMark == std::string_view::npos || text.size() - nMark < kNameLengthOffset + 2) {
    return std::nullopt;
  }
  text.remove_prefix(nMark);
  const int nHigh = HexDigitValue(text[kNameLengthOffset]);
  const int nLow = HexDigitValue(text[kNameLengthOffset + 1]);
  if (nHigh < 0 || nLow < 0) {
    return std::nullopt;
  }
  return LabelKeyText{text, static_cast<size_t>(nHigh * 16 + nLow)};
}

#endif  // KX_MODELFILES_SPEC_ID_LAYOUT_H_
