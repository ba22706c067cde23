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
#ifndef KX_COMMON_SPEC_ID_LAYOUT_H_
#define KX_COMMON_SPEC_ID_LAYOUT_H_

#include <cstddef>

constexpr const char* kSpecIdMark = "KxL";
constexpr size_t kSpecIdLength = 25;
constexpr size_t kTapeTagOffset = 3;
constexpr size_t kTapeTagLength = 10;
constexpr size_t kNameLengthOffset = 13;
constexpr size_t kSlashOffset = 25;
constexpr size_t kNameOffset = 26;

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

#endif  // KX_COMMON_SPEC_ID_LAYOUT_H_
