/*
 * Keeps label records in a vector and, in two maps, each record's position by name and by spec id;
 * the three must grow and shrink together.
 */
#include "modelfiles/custom_labels.h"

namespace {

int32_t Find(const auto& index, std::string_view text) {
  const auto it = index.find(text);
  return it == index.end() ? -1 : it->second;
}

}  // namespace

int32_t CustomLabelList::Add(std::string_view name, std::string_view spec_id) {
  if (name.size() > static_cast<size_t>(kMaxLabelText) ||
      spec_id.size() > static_cast<size_t>(kMaxLabelText)) {
    return -1;
  }
  if (byName_.contains(name) || bySpecId_.contains(spec_id)) {
    return size();
  }
  // The zeroed record supplies the terminators, as copy writes none; a 32-byte text leaves one
  // zero byte.
  CustomLabel label{};
  name.copy(label.szLabelName, name.size());
  spec_id.copy(label.szSpecId, spec_id.size());
  const int32_t nPosition = size();
  labels_.push_back(label);
  try {
    byName_.emplace(name, nPosition);
    bySpecId_.emplace(spec_id, nPosition);
  } catch (...) {
    // The name is present only if the second emplace threw; left there, it would point past the
    // shortened vector.
    if (const auto it = byName_.find(name); it != byName_.end()) {
      byName_.erase(it);
    }
    labels_.pop_back();
    throw;
  }
  return size();
}

int32_t CustomLabelList::FindByName(std::string_view name) const {
  return Find(byName_, name);
}

int32_t CustomLabelList::FindBySpecId(std::string_view spec_id) const {
  return Find(bySpecId_, spec_id);
}

void CustomLabelList::Clear() {
  labels_.clear();
  byName_.clear();
  bySpecId_.clear();
}
