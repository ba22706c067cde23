#include "formatcups/ppd_remove.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/models.h"
#include "formatcups/ppd_blocks.h"
#include "formatcups/ppd_entries.h"
#include "labeltool/specid.h"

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

// The first place of the spec id in `block` from `from` on, or npos. Most
// lines of a large PPD hold no "K" at all, so a search for the first byte
// (a vector search) passes them over faster than a search for the whole.
size_t FindSpecId(std::string_view block, size_t from, std::string_view spec_id) {
  const char* end = block.data() + block.size();
  for (const char* at = block.data() + from; static_cast<size_t>(end - at) >= spec_id.size();
       ++at) {
    at = static_cast<const char*>(std::memchr(at, spec_id[0], static_cast<size_t>(end - at)));
    if (at == nullptr || static_cast<size_t>(end - at) < spec_id.size()) {
      break;
    }
    if (std::memcmp(at, spec_id.data(), spec_id.size()) == 0) {
      return static_cast<size_t>(at - block.data());
    }
  }
  return std::string_view::npos;
}

// Writes a block of the PPD without the lines that hold the spec id, the
// default lines among them reset to `media`.
bool RemoveFromBlock(std::string_view block, const PpdCopyWriter& copy, std::string_view spec_id,
                     std::string_view media) {
  size_t unwritten = 0;  // the block's bytes from here on are not in the copy yet
  size_t from = 0;
  while (!spec_id.empty() && from < block.size()) {
    const size_t at = FindSpecId(block, from, spec_id);
    if (at == std::string_view::npos) {
      break;
    }
    const size_t start = block.substr(0, at).rfind('\n') + 1;  // npos + 1 is 0
    const std::string_view line = LineAt(block, start);
    from = start + line.size();
    // Text searches stop at a line's first zero byte.
    const std::string_view text = TextOf(line);
    const size_t key = text.find(spec_id);
    if (key == std::string_view::npos) {
      continue;
    }
    if (!copy.Write(block.substr(unwritten, start - unwritten)) ||
        !copy.Write(Replacement(text, key, media))) {
      return false;
    }
    unwritten = from;
  }
  return copy.Write(block.substr(unwritten));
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
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return Lookup::kError;
  }
  Lookup result = Lookup::kNotFound;
  {
    PpdBlockReader reader(in);
    std::string candidate_id;
    // Declared in the PPD's head; libcups reads texts as Latin-1 until then.
    PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
    errno = 0;
    for (std::string_view block = reader.Next(); !block.empty() && result == Lookup::kNotFound;
         block = reader.Next()) {
      ForEachKeywordLine(block, [&](size_t start) {
        const std::string_view text = TextOf(LineAt(block, start));
        ReadLanguageEncodingLine(text, &encoding);
        if (!IsPageSizeEntryOf(text, label_name, &candidate_id, encoding)) {
          return true;
        }
        *spec_id = candidate_id;
        result = Lookup::kFound;
        return false;
      });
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
  close(in);
  errno = saved;
  return result;
}

int32_t RemovePpdLabelFormat(CupsLabelRequest request) {
  const std::string ppd_path(FieldText(request.szPpdPath));
  std::string spec_id;
  switch (FindPpdSpecIdByName(ppd_path, FieldText(request.szLabelName), &spec_id)) {
    case Lookup::kError:
      return -1;
    case Lookup::kNotFound:
      return 1;
    case Lookup::kFound:
      break;
  }
  const std::string_view media = DefaultMediaByType(request.nModelType);
  return RewritePpd(ppd_path, [&](std::string_view block, const PpdCopyWriter& copy) {
    return RemoveFromBlock(block, copy, spec_id, media);
  });
}
