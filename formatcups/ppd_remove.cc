#include "formatcups/ppd_remove.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "formatcups/ppd_entries.h"
#include "labeltool/lines.h"
#include "labeltool/specid.h"
#include "labeltool/tapes.h"

namespace {

// Stream buffer size of the lookup.
constexpr size_t kFindStreamBuffer = 1 << 20;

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

// True when the line is a "*PageSize" entry of the label `label_name`; its
// spec id is then in `spec_id`. `raw_name` and `name` are working space.
bool IsPageSizeOf(std::string_view text, std::string_view label_name, std::string* spec_id,
                  std::string* raw_name, std::string* name) {
  if (!text.starts_with(kPageSizePrefix)) {
    return false;
  }
  // The one reading rule gives the spec id and the plain name's length; the
  // name itself may be longer in the PPD, where it is written in hex forms.
  if (!ReadLabelKey(text, spec_id, raw_name) || raw_name->size() != label_name.size()) {
    return false;
  }
  const size_t key = text.find("KxL");
  return DecodePpdName(text.substr(key + kNameOffset), raw_name->size(), name) &&
         *name == label_name;
}

// The model's default media; the tool only runs for tape models.
const char* DefaultMedia(int32_t nModelType) {
  const int32_t last = static_cast<int32_t>(std::size(DefaultMediaByType)) - 1;
  return DefaultMediaByType[nModelType >= 0 && nModelType <= last ? nModelType : last];
}

// What a removal writes for one line of the PPD.
bool RemoveFromLine(const LineReader& line, FILE* copy, std::string_view spec_id,
                    std::string_view media) {
  const std::string_view text = line.text();
  if (text.find(spec_id) == std::string_view::npos) {
    return CopyLine(line, copy);
  }
  for (const std::string_view keyword : kDefaultKeywords) {
    if (text.find(keyword) != std::string_view::npos) {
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

int32_t FindPpdSpecIdByName(const std::string& path, std::string_view label_name,
                            std::string* spec_id) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) {
    return -1;
  }
  // A large buffer: a big PPD is read in few system calls.
  std::vector<char> buffer(kFindStreamBuffer);
  std::setvbuf(in, buffer.data(), _IOFBF, buffer.size());
  int32_t result = 0;
  {
    LineReader reader(in);
    std::string candidate_id;
    std::string raw_name;
    std::string name;
    errno = 0;
    while (reader.ReadFileLine() > 0) {
      if (IsPageSizeOf(reader.text(), label_name, &candidate_id, &raw_name, &name)) {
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
