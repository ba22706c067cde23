// Fuzzes the func file reader. The input is a func file: LoadFuncFile reads
// it, and the custom label list it builds must be the one that a plain
// reading of the custom label lines gives, findable by name and spec id;
// enable flags and ranges must stay within the option table.
#include <string>
#include <string_view>
#include <vector>

#include "common/kxfiletool.h"
#include "tests/func_labels.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kxtest::ExpectedLabel;
using kxtest::ExpectedLabels;

std::string gFuncPath;

void CheckLabels(const std::vector<ExpectedLabel>& expected) {
  KX_FUZZ_CHECK(gCustomLabels.size() == static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < gCustomLabels.size(); ++i) {
    const CustomLabel& label = gCustomLabels[i];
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
  const int32_t count = gCustomLabels.size();
  const std::string new_name = UnlistedText("new label ", FindCustomLabelByName);
  const std::string new_spec_id = UnlistedText("KxL_kxS12mm__", FindCustomLabelBySpecId);
  if (count > 0) {
    const CustomLabel first = gCustomLabels[0];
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
