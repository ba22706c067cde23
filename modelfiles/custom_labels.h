// The custom label formats that a func file lists, as kxprintset offers
// them: by name, as further Media items, and by spec id, as the rc file's
// Media value.
#ifndef KX_MODELFILES_CUSTOM_LABELS_H_
#define KX_MODELFILES_CUSTOM_LABELS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "modelfiles/spec_id_layout.h"

// Longest custom label name and spec id a list keeps.
constexpr int kMaxLabelText = static_cast<int>(kMaxLabelNameLength);

// A custom label format: its name and its spec id.
struct CustomLabel {
  char szLabelName[kMaxLabelText + 1];
  char szSpecId[kMaxLabelText + 1];
};
static_assert(sizeof(CustomLabel) == 66, "a custom label record is two 33-byte texts");

// The custom labels of a func file, in file order; no two share a name and
// no two share a spec id. Two ordered indexes find a label by its name and
// by its spec id, in a number of steps that no func file can push past the
// logarithm of its length. Adding a label throws std::bad_alloc when memory
// runs out; the list is then unchanged.
class CustomLabelList {
 public:
  const std::vector<CustomLabel>& labels() const { return labels_; }
  int32_t size() const { return static_cast<int32_t>(labels_.size()); }
  const CustomLabel& operator[](int32_t nPosition) const {
    return labels_[static_cast<size_t>(nPosition)];
  }

  // Appends a label unless its name or spec id is listed already. Returns
  // the number of labels, or -1 for a text longer than kMaxLabelText.
  int32_t Add(std::string_view name, std::string_view spec_id);
  // Position of the label with this name (or spec id), or -1.
  int32_t FindByName(std::string_view name) const;
  int32_t FindBySpecId(std::string_view spec_id) const;
  void Clear();

 private:
  using Index = std::map<std::string, int32_t, std::less<>>;

  std::vector<CustomLabel> labels_;
  Index byName_;
  Index bySpecId_;
};

#endif  // KX_MODELFILES_CUSTOM_LABELS_H_
