// Fuzzes the func file reader. The input is a func file: LoadFuncFile reads
// it, and the custom label list it builds must be the one that a plain
// reading of the custom label lines gives, findable by name and spec id;
// enable flags and ranges must stay within the option table.
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/kxfiletool.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string gFuncPath;

struct Label {
  std::string name;
  std::string spec_id;
};

// The pieces ReadLine hands out: at most 1023 bytes, up to and including a
// newline; each seen up to its first zero byte and without its newline.
std::vector<std::string_view> ReadLinePieces(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  while (!bytes.empty()) {
    size_t length = std::min(bytes.size(), static_cast<size_t>(kLineBufferSize - 1));
    const size_t newline = bytes.substr(0, length).find('\n');
    if (newline != std::string_view::npos) {
      length = newline + 1;
    }
    std::string_view piece = kxfuzz::SearchText(bytes.substr(0, length));
    pieces.push_back(piece.substr(0, piece.find('\n')));
    bytes.remove_prefix(length);
  }
  return pieces;
}

int HexValue(char c) {
  const char* digits = "0123456789abcdef0123456789ABCDEF";
  const char* at = c != '\0' ? std::strchr(digits, c) : nullptr;
  return at == nullptr ? -1 : static_cast<int>(at - digits) % 16;
}

// A custom label line: "KxL" starts the spec id, offsets 13 and 14 hold the
// name length in hex (at most 32), "/" stands at offset 25 and the name
// follows, cut short where the line ends.
bool ReadCustomLabel(std::string_view line, Label* label) {
  const size_t mark = line.find("KxL");
  if (mark == std::string_view::npos) {
    return false;
  }
  const std::string_view key = line.substr(mark);
  if (key.size() <= 25 || key[25] != '/') {
    return false;
  }
  const int high = HexValue(key[13]);
  const int low = HexValue(key[14]);
  if (high < 0 || low < 0 || high * 16 + low > kMaxLabelText) {
    return false;
  }
  label->spec_id = key.substr(0, 25);
  label->name = key.substr(26, static_cast<size_t>(high * 16 + low));
  return true;
}

// The custom labels of a func file: the first of several lines with one name
// or one spec id wins.
std::vector<Label> ExpectedLabels(std::string_view bytes) {
  std::vector<Label> labels;
  std::set<std::string> names;
  std::set<std::string> spec_ids;
  for (const std::string_view piece : ReadLinePieces(bytes)) {
    Label label;
    if (ReadCustomLabel(piece, &label) && !names.contains(label.name) &&
        !spec_ids.contains(label.spec_id)) {
      names.insert(label.name);
      spec_ids.insert(label.spec_id);
      labels.push_back(label);
    }
  }
  return labels;
}

void CheckLabels(const std::vector<Label>& expected) {
  KX_FUZZ_CHECK(gCustomLabels.nCount == static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < gCustomLabels.nCount; ++i) {
    const CustomLabel& label = gCustomLabels.pLabels[i];
    KX_FUZZ_CHECK(label.szLabelName == expected[static_cast<size_t>(i)].name);
    KX_FUZZ_CHECK(label.szSpecId == expected[static_cast<size_t>(i)].spec_id);
    KX_FUZZ_CHECK(FindCustomLabelByName(&gCustomLabels, label.szLabelName) == i);
    KX_FUZZ_CHECK(FindCustomLabelBySpecId(&gCustomLabels, label.szSpecId) == i);
  }
}

// A text that no label of the list has as its name (or its spec id).
std::string UnlistedText(const char* stem, int (*find)(const CustomLabelList*, const char*)) {
  for (int n = 0;; ++n) {
    const std::string text = stem + std::to_string(n);
    if (find(&gCustomLabels, text.c_str()) < 0) {
      return text;
    }
  }
}

// A listed name or spec id adds nothing; new ones add one label at the end;
// a text of 33 characters is refused.
void CheckAdding() {
  const int32_t count = gCustomLabels.nCount;
  const std::string new_name = UnlistedText("new label ", FindCustomLabelByName);
  const std::string new_spec_id = UnlistedText("KxL_kxS12mm__", FindCustomLabelBySpecId);
  if (count > 0) {
    const CustomLabel first = gCustomLabels.pLabels[0];
    KX_FUZZ_CHECK(AddCustomLabel(&gCustomLabels, first.szLabelName, new_spec_id.c_str()) == count);
    KX_FUZZ_CHECK(AddCustomLabel(&gCustomLabels, new_name.c_str(), first.szSpecId) == count);
  }
  const std::string too_long(kMaxLabelText + 1, 'x');
  KX_FUZZ_CHECK(AddCustomLabel(&gCustomLabels, too_long.c_str(), new_spec_id.c_str()) == -1);
  KX_FUZZ_CHECK(AddCustomLabel(&gCustomLabels, new_name.c_str(), new_spec_id.c_str()) == count + 1);
  KX_FUZZ_CHECK(FindCustomLabelByName(&gCustomLabels, new_name.c_str()) == count);
  KX_FUZZ_CHECK(FindCustomLabelBySpecId(&gCustomLabels, new_spec_id.c_str()) == count);
}

// The func file sets enable flags of existing items and ranges of numeric
// options; nothing else of the table.
void CheckTable() {
  for (int i = 0; i < kParamCount; ++i) {
    const RcParam& param = gRcInfo.pParamTable[i];
    for (int item = 0; item < kMaxItems; ++item) {
      const int16_t enable = param.anItemEnable[item];
      KX_FUZZ_CHECK(enable == 0 || (enable == 1 && item < param.nItemCount));
    }
    // Ranges are read as 32-bit numbers and kept in 16 bits, so a number
    // beyond that wraps and the two bounds may come out of order.
    if (GetParamType(i, &gRcInfo) != kParamNumerical) {
      KX_FUZZ_CHECK(param.nMin == 0 && param.nMax == 0);
    }
  }
  KX_FUZZ_CHECK(gRcInfo.pParamTable[kMediaPosition].nIndex == 2);
  KX_FUZZ_CHECK(gRcInfo.pParamTable[1].nValue == 1);  // Copies
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  gFuncPath = kxfuzz::SetUpTarget() + "/kxlt7100func";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = kxfuzz::InputBytes(data, size);
  ResetSettings();
  kxfuzz::WriteFileBytes(gFuncPath, bytes);
  KX_FUZZ_CHECK(LoadFuncFile(gFuncPath.c_str()) == 0);
  CheckLabels(ExpectedLabels(bytes));
  CheckTable();
  CheckAdding();
  ResetSettings();
  return 0;
}
