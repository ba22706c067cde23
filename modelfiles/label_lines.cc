#include "modelfiles/label_lines.h"

#include <cerrno>
#include <functional>
#include <optional>

#include "common/line_reader.h"

namespace {

// Hands each line of `path`, as a text search sees it, to `take` until it
// says to stop. kFound when it stopped, kNotFound at the end of the file or
// when there is no file, kError with errno when the file cannot be opened
// or read up to there.
Lookup ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& take) {
  switch (
      ForEachFileLine(path.c_str(), [&](const LineReader& line) { return !take(line.text()); })) {
    case LinesEnd::kStopped:
      return Lookup::kFound;
    case LinesEnd::kEnd:
      return Lookup::kNotFound;
    case LinesEnd::kFailed:
      break;
  }
  return errno == ENOENT ? Lookup::kNotFound : Lookup::kError;
}

}  // namespace

bool ReadLabelKey(std::string_view text, std::string* spec_id, std::string* label_name) {
  const std::optional<LabelKeyText> key = FindLabelKey(text);
  if (!key || key->nNameLength > kMaxCandidateNameLength ||
      key->text.size() < kNameOffset + key->nNameLength) {
    return false;
  }
  *spec_id = key->text.substr(0, kSpecIdLength);
  *label_name = key->text.substr(kNameOffset, key->nNameLength);
  return true;
}

Lookup FindSpecIdByName(const std::string& path, std::string_view label_name,
                        std::string* spec_id) {
  LabelKey key;
  const Lookup result = ForEachLine(path, [&](std::string_view text) {
    return ReadLabelKey(text, &key.spec_id, &key.name) && key.name == label_name;
  });
  if (result == Lookup::kFound) {
    *spec_id = key.spec_id;
  }
  return result;
}

bool StopAtKeyBound() {
  errno = EOVERFLOW;
  return false;
}

bool ReadLabelKeys(const std::string& path, std::vector<LabelKey>* keys, size_t max_keys) {
  bool full = false;
  const Lookup result = ForEachLine(path, [&](std::string_view text) {
    LabelKey key;
    if (ReadLabelKey(text, &key.spec_id, &key.name)) {
      full = keys->size() == max_keys;
      if (!full) {
        keys->push_back(std::move(key));
      }
    }
    return full;
  });
  return full ? StopAtKeyBound() : result != Lookup::kError;
}

bool ReadSpecIds(const std::string& path, std::vector<std::string>* spec_ids, size_t max_ids) {
  bool full = false;
  const Lookup result = ForEachLine(path, [&](std::string_view text) {
    const size_t at = text.find(kSpecIdMark);
    if (at != std::string_view::npos && text.size() - at >= kSpecIdLength) {
      full = spec_ids->size() == max_ids;
      if (!full) {
        spec_ids->emplace_back(text.substr(at, kSpecIdLength));
      }
    }
    return full;
  });
  return full ? StopAtKeyBound() : result != Lookup::kError;
}
