#include "ppdfiles/ppd_formats.h"

#include <functional>

#include "common/line_reader.h"
#include "modelfiles/spec_id_layout.h"

namespace {

// Only the PageSize choices name the formats.
constexpr std::string_view kPageSizePrefix = "*PageSize";

// Reads a hex group "<XX...>" at the start of `text` into `bytes`. Returns
// the group's length in the text, or 0 when `text` does not start with one.
size_t ReadHexGroup(std::string_view text, std::string* bytes) {
  bytes->clear();
  size_t at = 1;
  while (at + 1 < text.size() && HexDigitValue(text[at]) >= 0 && HexDigitValue(text[at + 1]) >= 0) {
    bytes->push_back(static_cast<char>(HexDigitValue(text[at]) * 16 + HexDigitValue(text[at + 1])));
    at += 2;
  }
  if (bytes->empty() || at >= text.size() || text[at] != '>') {
    return 0;
  }
  return at + 1;
}

// Hands the text of each "*PageSize" line of the PPD to `take` until it
// says to stop. kFound when it stopped, kNotFound at the end of the PPD,
// kError with errno when the PPD cannot be opened or read up to there (a
// queue's PPD is never optional, and a folder in its place is no "not
// found").
Lookup ForEachPageSizeLine(const std::string& path,
                           const std::function<bool(std::string_view)>& take) {
  switch (ForEachFileLine(path.c_str(), [&](const LineReader& line) {
    // Most lines are passed over before their text is measured.
    return !(line.line().starts_with(kPageSizePrefix) && take(line.text()));
  })) {
    case LinesEnd::kStopped:
      return Lookup::kFound;
    case LinesEnd::kEnd:
      return Lookup::kNotFound;
    case LinesEnd::kFailed:
      break;
  }
  return Lookup::kError;
}

// Decodes `text` into `name`, a "<" followed by pairs of hex digits and ">"
// standing for those bytes and anything else for itself, until `name` holds
// at least `least` bytes or the text ends.
void DecodeHexForms(std::string_view text, size_t least, std::string* name) {
  name->clear();
  std::string bytes;
  for (size_t at = 0; at < text.size() && name->size() < least;) {
    const size_t group = text[at] == '<' ? ReadHexGroup(text.substr(at), &bytes) : 0;
    if (group > 0) {
      *name += bytes;
      at += group;
    } else {
      *name += text[at++];
    }
  }
}

// The name of an entry's key, decoded: its text runs to the ":" that ends
// the key (a name's own ":" is written "<3A>"), or to the line's end.
std::string KeyName(std::string_view name_text) {
  std::string name;
  DecodeHexForms(name_text.substr(0, name_text.find_first_of(":\n")),
                 std::numeric_limits<size_t>::max(), &name);
  return name;
}

}  // namespace

bool DecodePpdName(std::string_view text, size_t plain_length, std::string* label_name) {
  DecodeHexForms(text, plain_length, label_name);
  return label_name->size() == plain_length;
}

bool IsPageSizeEntryOf(std::string_view text, std::string_view label_name, std::string* spec_id,
                       PpdNameEncoding encoding) {
  if (!text.starts_with(kPageSizePrefix)) {
    return false;
  }
  // The one reading rule gives the spec id and the plain name's length; the
  // name itself may be longer in the PPD, where it is written in hex forms.
  std::string raw_name;
  if (!ReadLabelKey(text, spec_id, &raw_name) || raw_name.size() != label_name.size()) {
    return false;
  }
  const std::string_view name_text = text.substr(text.find(kSpecIdMark) + kNameOffset);
  // The name in the PPD's encoding, or as given (as entries were written
  // before names followed the PPD's encoding).
  const std::string ppd_form = NameBytesForPpd(label_name, encoding);
  std::string name;
  return (DecodePpdName(name_text, ppd_form.size(), &name) && name == ppd_form) ||
         (ppd_form != label_name && DecodePpdName(name_text, label_name.size(), &name) &&
          name == label_name);
}

Lookup FindPpdSpecIdByName(const std::string& path, std::string_view label_name,
                           std::string* spec_id) {
  PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
  if (!ReadPpdNameEncoding(path, &encoding)) {
    return Lookup::kError;
  }
  std::string candidate_id;
  const Lookup result = ForEachPageSizeLine(path, [&](std::string_view text) {
    return IsPageSizeEntryOf(text, label_name, &candidate_id, encoding);
  });
  if (result == Lookup::kFound) {
    *spec_id = candidate_id;
  }
  return result;
}

bool ReadPpdFormats(const std::string& path, std::vector<LabelKey>* formats, size_t max_formats) {
  bool full = false;
  const Lookup result = ForEachPageSizeLine(path, [&](std::string_view text) {
    LabelKey key;
    if (ReadLabelKey(text, &key.spec_id, &key.name)) {
      full = formats->size() == max_formats;
      if (!full) {
        key.name = KeyName(text.substr(text.find(kSpecIdMark) + kNameOffset));
        formats->push_back(std::move(key));
      }
    }
    return full;
  });
  return full ? StopAtKeyBound() : result != Lookup::kError;
}
