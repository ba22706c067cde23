// The custom labels that reading a func file should give, worked out plainly
// from its bytes, for the tests and the fuzzer of the func file reader.
#ifndef KX_TESTS_FUNC_LABELS_H_
#define KX_TESTS_FUNC_LABELS_H_

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "modelfiles/custom_labels.h"
#include "modelfiles/setting_lines.h"

namespace kxtest {

struct ExpectedLabel {
  std::string name;
  std::string spec_id;
};

// The value of a hex digit, or -1.
inline int HexDigitValue(char c) {
  constexpr std::string_view kDigits = "0123456789abcdef0123456789ABCDEF";
  const size_t at = kDigits.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at % 16);
}

// The pieces the line reader hands out: at most 1023 bytes, up to and
// including a newline; each seen up to its first zero byte and without its
// newline.
inline std::vector<std::string_view> FuncLinePieces(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  while (!bytes.empty()) {
    size_t length = std::min(bytes.size(), static_cast<size_t>(kLineBufferSize - 1));
    const size_t newline = bytes.substr(0, length).find('\n');
    if (newline != std::string_view::npos) {
      length = newline + 1;
    }
    std::string_view piece = bytes.substr(0, length);
    piece = piece.substr(0, piece.find('\0'));
    pieces.push_back(piece.substr(0, piece.find('\n')));
    bytes.remove_prefix(length);
  }
  return pieces;
}

// A custom label line: "KxL" starts the spec id, offsets 13 and 14 hold the
// name length in hex (at most 32), "/" stands at offset 25 and the name
// follows, cut short where the line ends.
inline bool ReadExpectedLabel(std::string_view line, ExpectedLabel* label) {
  const size_t mark = line.find("KxL");
  if (mark == std::string_view::npos) {
    return false;
  }
  const std::string_view key = line.substr(mark);
  if (key.size() <= 25 || key[25] != '/') {
    return false;
  }
  const int high = HexDigitValue(key[13]);
  const int low = HexDigitValue(key[14]);
  if (high < 0 || low < 0 || high * 16 + low > kMaxLabelText) {
    return false;
  }
  label->spec_id = key.substr(0, 25);
  label->name = key.substr(26, static_cast<size_t>(high * 16 + low));
  return true;
}

// The custom labels of a func file: the first of several lines with one name
// or one spec id wins.
inline std::vector<ExpectedLabel> ExpectedLabels(std::string_view bytes) {
  std::vector<ExpectedLabel> labels;
  std::set<std::string> names;
  std::set<std::string> spec_ids;
  for (const std::string_view piece : FuncLinePieces(bytes)) {
    ExpectedLabel label;
    if (ReadExpectedLabel(piece, &label) && !names.contains(label.name) &&
        !spec_ids.contains(label.spec_id)) {
      names.insert(label.name);
      spec_ids.insert(label.spec_id);
      labels.push_back(label);
    }
  }
  return labels;
}

}  // namespace kxtest

#endif  // KX_TESTS_FUNC_LABELS_H_
