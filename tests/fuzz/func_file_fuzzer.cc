// Fuzzes the func file reader. The input is a func file: ReadFuncFile reads
// it, and the custom label list it builds must be the one that a plain
// reading of the custom label lines gives, findable by name and spec id;
// enable flags and ranges must stay within the option table.
#include <string>
#include <string_view>
#include <vector>

#include "modelfiles/func_file.h"
#include "tests/func_labels.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kxtest::ExpectedLabel;
using kxtest::ExpectedLabels;

std::string gFuncPath;

void CheckLabels(const CustomLabelList& labels, const std::vector<ExpectedLabel>& expected) {
  KX_FUZZ_CHECK(labels.size() == static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < labels.size(); ++i) {
    const CustomLabel& label = labels[i];
    KX_FUZZ_CHECK(label.szLabelName == expected[static_cast<size_t>(i)].name);
    KX_FUZZ_CHECK(label.szSpecId == expected[static_cast<size_t>(i)].spec_id);
    KX_FUZZ_CHECK(labels.FindByName(label.szLabelName) == i);
    KX_FUZZ_CHECK(labels.FindBySpecId(label.szSpecId) == i);
  }
}

// A text that no label of the list has as its name (or its spec id).
std::string UnlistedText(const char* stem, const CustomLabelList& labels, bool spec_id) {
  for (int n = 0;; ++n) {
    const std::string text = stem + std::to_string(n);
    if ((spec_id ? labels.FindBySpecId(text) : labels.FindByName(text)) < 0) {
      return text;
    }
  }
}

// A listed name or spec id adds nothing; new ones add one label at the end;
// a text of 33 characters is refused.
void CheckAdding(CustomLabelList* labels) {
  const int32_t count = labels->size();
  const std::string new_name = UnlistedText("new label ", *labels, false);
  const std::string new_spec_id = UnlistedText("KxL_kxS12mm__", *labels, true);
  if (count > 0) {
    const CustomLabel first = (*labels)[0];
    KX_FUZZ_CHECK(labels->Add(first.szLabelName, new_spec_id) == count);
    KX_FUZZ_CHECK(labels->Add(new_name, first.szSpecId) == count);
  }
  const std::string too_long(kMaxLabelText + 1, 'x');
  KX_FUZZ_CHECK(labels->Add(too_long, new_spec_id) == -1);
  KX_FUZZ_CHECK(labels->Add(new_name, new_spec_id) == count + 1);
  KX_FUZZ_CHECK(labels->FindByName(new_name) == count);
  KX_FUZZ_CHECK(labels->FindBySpecId(new_spec_id) == count);
}

// The func file sets enable flags of existing items and ranges of numeric
// options; nothing else of the table.
void CheckTable(const OptionTable& table) {
  for (int i = 0; i < kParamCount; ++i) {
    const RcParam& param = table[static_cast<size_t>(i)];
    for (int item = 0; item < kMaxItems; ++item) {
      const int16_t enable = param.anItemEnable[item];
      KX_FUZZ_CHECK(enable == 0 || (enable == 1 && item < param.nItemCount));
    }
    // Ranges are read as 32-bit numbers and kept in 16 bits, so a number
    // beyond that wraps and the two bounds may come out of order.
    if (OptionKind(i) != kParamNumerical) {
      KX_FUZZ_CHECK(param.nMin == 0 && param.nMax == 0);
    }
  }
  KX_FUZZ_CHECK(table[kMediaPosition].nIndex == 2);
  KX_FUZZ_CHECK(table[1].nValue == 1);  // Copies
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  gFuncPath = kxfuzz::SetUpTarget() + "/kxlt7100func";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = kxfuzz::InputBytes(data, size);
  kxfuzz::WriteFileBytes(gFuncPath, bytes);
  FuncFile func;
  KX_FUZZ_CHECK(ReadFuncFile(gFuncPath.c_str(), &func) == 0);
  CheckLabels(func.labels, ExpectedLabels(bytes));
  CheckTable(func.options);
  CheckAdding(&func.labels);
  return 0;
}
