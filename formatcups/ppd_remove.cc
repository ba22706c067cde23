#include "formatcups/ppd_remove.h"

#include <cerrno>
#include <cstdio>

#include "common/line_reader.h"
#include "common/models.h"
#include "common/replace_file.h"
#include "common/root_checks.h"
#include "formatcups/kept_lines.h"
#include "formatcups/ppd_entries.h"
#include "labelformat/lines.h"
#include "labelformat/specid.h"
#include "modelfiles/label_lines.h"

namespace {

// Only the PageSize choices are searched for a name.
constexpr std::string_view kPageSizePrefix = "*PageSize";

// The default lines, tested in this order; a default that named the removed
// format is set back to the model's default media.
constexpr std::string_view kDefaultKeywords[] = {
    "*DefaultPageSize:",
    "*DefaultPageRegion:",
    "*DefaultImageableArea:",
    "*DefaultPaperDimension:",
};

// What a removal writes in place of a line whose text holds the spec id at
// `key`.
std::string Replacement(std::string_view text, size_t key, std::string_view media) {
  // A default line names the format after its keyword. A keyword after the
  // spec id belongs to a label name (a format named "x*DefaultPageSize"
  // puts "*DefaultPageSize:" in its own entries), so those entries go too.
  const std::string_view before_key = text.substr(0, key);
  for (const std::string_view keyword : kDefaultKeywords) {
    if (before_key.find(keyword) != std::string_view::npos) {
      std::string reset(keyword);
      reset += '\t';
      reset += media;
      reset += '\n';
      return reset;
    }
  }
  return "";  // an entry of the format: dropped
}

}  // namespace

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
  FILE* in = OpenStreamToRead(path.c_str());
  if (in == nullptr) {
    return Lookup::kError;
  }
  Lookup result = Lookup::kNotFound;
  {
    LineReader reader(in);
    std::string candidate_id;
    errno = 0;
    while (reader.ReadFileLine() > 0) {
      // Most lines are passed over before their text is measured.
      if (reader.line().starts_with(kPageSizePrefix) &&
          IsPageSizeEntryOf(reader.text(), label_name, &candidate_id, encoding)) {
        *spec_id = candidate_id;
        result = Lookup::kFound;
        break;
      }
    }
    // A read error (a folder in the PPD's place, say) is no "not found".
    if (result == Lookup::kNotFound && reader.failed()) {
      if (errno == 0) {
        errno = EIO;
      }
      result = Lookup::kError;
    }
  }
  const int saved = errno;
  std::fclose(in);
  errno = saved;
  return result;
}

int32_t RemovePpdLabelFormat(CupsLabelRequest request) {
  const std::string path(FieldText(request.szPpdPath));
  std::string spec_id;
  switch (FindPpdSpecIdByName(path, FieldText(request.szLabelName), &spec_id)) {
    case Lookup::kError:
      return -1;
    case Lookup::kNotFound:
      return 1;  // no copy is made: the PPD's folder is left alone
    case Lookup::kFound:
      break;
  }
  const std::string_view media = DefaultMediaByType(request.nModelType);
  // Every line that holds the spec id goes, the default lines among them
  // reset; text searches stop at a line's first zero byte.
  KeptLines kept;
  const auto remove_format = [&](const LineReader& line, FILE* copy) {
    // A line without the spec id anywhere is kept before its text is
    // measured.
    const std::string_view text =
        line.line().find(spec_id) == std::string_view::npos ? std::string_view() : line.text();
    const size_t key = text.find(spec_id);
    if (key == std::string_view::npos) {
      return kept.Keep(line.line(), copy);
    }
    return kept.Flush(copy) && WriteAll(Replacement(text, key, media), copy) >= 0;
  };
  return RewriteFile(path, ReplaceFile::Options(), remove_format,
                     [&](FILE* copy) { return kept.Flush(copy); });
}
