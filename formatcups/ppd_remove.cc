#include "formatcups/ppd_remove.h"

#include <cerrno>
#include <cstdio>

#include "formatcups/ppd_entries.h"
#include "labeltool/lines.h"
#include "labeltool/specid.h"
#include "labeltool/tapes.h"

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

// The model's default media; the tool only runs for tape models.
const char* DefaultMedia(int32_t nModelType) {
  const int32_t last = static_cast<int32_t>(std::size(DefaultMediaByType)) - 1;
  return DefaultMediaByType[nModelType >= 0 && nModelType <= last ? nModelType : last];
}

// What a removal writes for one line of the PPD.
bool RemoveFromLine(const LineReader& line, FILE* copy, std::string_view spec_id,
                    std::string_view media) {
  const std::string_view text = line.text();
  const size_t key = text.find(spec_id);
  if (key == std::string_view::npos) {
    return CopyLine(line, copy);
  }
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
      return WriteAll(reset, copy) >= 0;
    }
  }
  return true;  // an entry of the format: dropped
}

}  // namespace

bool IsPageSizeEntryOf(std::string_view text, std::string_view label_name, std::string* spec_id) {
  if (!text.starts_with(kPageSizePrefix)) {
    return false;
  }
  // The one reading rule gives the spec id and the plain name's length; the
  // name itself may be longer in the PPD, where it is written in hex forms.
  std::string raw_name;
  if (!ReadLabelKey(text, spec_id, &raw_name) || raw_name.size() != label_name.size()) {
    return false;
  }
  const size_t key = text.find("KxL");
  std::string name;
  return DecodePpdName(text.substr(key + kNameOffset), raw_name.size(), &name) &&
         name == label_name;
}

int32_t FindPpdSpecIdByName(const std::string& path, std::string_view label_name,
                            std::string* spec_id) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) {
    return -1;
  }
  int32_t result = 0;
  {
    LineReader reader(in);
    std::string candidate_id;
    errno = 0;
    while (reader.ReadFileLine() > 0) {
      if (IsPageSizeEntryOf(reader.text(), label_name, &candidate_id)) {
        *spec_id = candidate_id;
        result = 1;
        break;
      }
    }
    // A read error (a folder in the PPD's place, say) is no "not found".
    if (result == 0 && reader.failed()) {
      if (errno == 0) {
        errno = EIO;
      }
      result = -1;
    }
  }
  const int saved = errno;
  std::fclose(in);
  errno = saved;
  return result;
}

int32_t RemovePpdLabelFormat(CupsLabelRequest request) {
  const std::string ppd_path(FieldText(request.szPpdPath));
  std::string spec_id;
  const int32_t found = FindPpdSpecIdByName(ppd_path, FieldText(request.szLabelName), &spec_id);
  if (found < 0) {
    return -1;
  }
  if (found == 0) {
    return 1;
  }
  const std::string_view media = DefaultMedia(request.nModelType);
  ReplaceFile::Options options;
  options.keep_owner_and_mode = true;
  return RewriteFile(ppd_path, options, [&](const LineReader& line, FILE* copy) {
    return RemoveFromLine(line, copy, spec_id, media);
  });
}
