#include "formatcups/ppd_remove.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/models.h"
#include "common/replace_file.h"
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
bool RemoveFromBlock(std::string_view block, PpdCopyWriter& copy, std::string_view spec_id,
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

// Finds the first "*PageSize" entry of `label_name` in `block`: true, its
// spec id in `spec_id`, when there is one. `encoding` follows the PPD's
// "*LanguageEncoding:" line as the blocks go by.
bool FindPageSizeEntry(std::string_view block, std::string_view label_name,
                       PpdNameEncoding* encoding, std::string* spec_id) {
  std::string candidate_id;
  bool found = false;
  ForEachKeywordLine(block, [&](size_t start) {
    const std::string_view text = TextOf(LineAt(block, start));
    ReadLanguageEncodingLine(text, encoding);
    found = IsPageSizeEntryOf(text, label_name, &candidate_id, *encoding);
    return !found;
  });
  if (found) {
    *spec_id = candidate_id;
  }
  return found;
}

// The spec ids that the blocks already read may hold. Every 25 bytes of
// them that begin with "KxL" (the only places where a spec id can be) set
// two bits of a fixed table; a spec id whose two bits are not both set is
// in none of those blocks. Set bits may also come from other ids by chance,
// which only costs a second read of those blocks. The table stays the same
// size whatever the PPD holds.
class SpecIdSightings {
 public:
  void Add(std::string_view block) {
    for (size_t at = block.find(kSpecIdStart);
         at != std::string_view::npos && at + kSpecIdLength <= block.size();
         at = block.find(kSpecIdStart, at + 1)) {
      const Bits bits = BitsOf(block.substr(at, kSpecIdLength));
      Set(bits.first);
      Set(bits.second);
    }
  }

  bool MayHold(std::string_view spec_id) const {
    const Bits bits = BitsOf(spec_id);
    return IsSet(bits.first) && IsSet(bits.second);
  }

 private:
  static constexpr std::string_view kSpecIdStart = "KxL";
  static constexpr size_t kBitCount = size_t{1} << 19;
  static constexpr size_t kWordBits = 64;

  struct Bits {
    size_t first;
    size_t second;
  };
  static Bits BitsOf(std::string_view spec_id) {
    const uint64_t hash = std::hash<std::string_view>{}(spec_id);
    return {static_cast<size_t>(hash % kBitCount), static_cast<size_t>((hash >> 32) % kBitCount)};
  }
  void Set(size_t bit) { words_[bit / kWordBits] |= uint64_t{1} << (bit % kWordBits); }
  bool IsSet(size_t bit) const { return (words_[bit / kWordBits] >> (bit % kWordBits) & 1) != 0; }

  std::vector<uint64_t> words_ = std::vector<uint64_t>(kBitCount / kWordBits);
};

// Writes into the copy the PPD's first `length` bytes, the whole lines read
// before the block that holds the format's "*PageSize" entry; `in` is left
// where it was. When those lines cannot hold the spec id, the kernel copies
// them as they are; otherwise (or where the kernel cannot copy files) they
// are read once more, leaving out the format's lines. False when a read or
// a write fails (errno set).
bool CopyLinesBeforeEntry(int in, size_t length, bool may_hold_spec_id, PpdCopyWriter& copy,
                          std::string_view spec_id, std::string_view media) {
  if (length == 0) {
    return true;
  }
  if (!may_hold_spec_id) {
    switch (copy.CopyRange(in, 0, length)) {
      case PpdCopyWriter::kCopied:
        return true;
      case PpdCopyWriter::kFailed:
        return false;
      case PpdCopyWriter::kNotSupported:
        break;
    }
  }
  const off_t resume = lseek(in, 0, SEEK_CUR);
  if (resume < 0 || lseek(in, 0, SEEK_SET) != 0) {
    return false;
  }
  bool ok = true;
  {
    PpdBlockReader reader(in);
    size_t left = length;
    errno = 0;
    while (ok && left > 0) {
      std::string_view block = reader.Next();
      if (block.empty()) {
        // The PPD cannot have grown shorter under the lock: a read error.
        if (errno == 0) {
          errno = EIO;
        }
        return false;
      }
      block = block.substr(0, left);  // whole lines: `length` ends a line
      left -= block.size();
      ok = RemoveFromBlock(block, copy, spec_id, media);
    }
  }
  return ok && lseek(in, resume, SEEK_SET) == resume;
}

// Removes the format of `label_name` from the PPD open at `in`, returning
// as RemovePpdLabelFormat does. The PPD is read once: up to the block that
// holds the name's "*PageSize" entry it is only looked at, and no copy is
// made unless the name is found there, so a name that is not there leaves
// the PPD's folder alone. From that block on the copy is written without
// the format's lines; the lines before it go in as CopyLinesBeforeEntry
// puts them.
int32_t RemoveWhileLooking(int in, const std::string& path, std::string_view label_name,
                           std::string_view media) {
  std::string spec_id;
  // Declared in the PPD's head; libcups reads texts as Latin-1 until then.
  PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
  SpecIdSightings sightings;
  PpdBlockReader reader(in);
  size_t passed = 0;  // the bytes of the blocks before the entry's
  errno = 0;
  std::string_view block = reader.Next();
  for (; !block.empty() && !FindPageSizeEntry(block, label_name, &encoding, &spec_id);
       block = reader.Next()) {
    sightings.Add(block);
    passed += block.size();
  }
  if (block.empty()) {
    // A read error (a folder in the PPD's place, say) is no "not found".
    if (reader.failed()) {
      if (errno == 0) {
        errno = EIO;
      }
      return -1;
    }
    return 1;
  }
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.keep_owner_and_mode = true;
  if (!copy.Open(path, options)) {
    return -1;
  }
  bool ok = true;
  {
    // The copy is written through its descriptor alone; its stream stays
    // empty, so Commit's flush finds nothing to write.
    PpdCopyWriter writer(fileno(copy.stream()));
    CopyInBackgroundIfLarge(&writer, in);
    // The block in hand outlives the reread of the lines before it: it
    // lies in the first reader's buffer.
    ok = CopyLinesBeforeEntry(in, passed, sightings.MayHold(spec_id), writer, spec_id, media);
    if (ok) {
      errno = 0;
    }
    for (; ok && !block.empty(); block = reader.Next()) {
      ok = RemoveFromBlock(block, writer, spec_id, media);
    }
    ok = FinishBlocks(reader, &writer, ok);
  }
  if (!ok) {
    copy.Rollback();
    return -1;
  }
  return copy.Commit() ? 0 : -1;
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
    // Declared in the PPD's head; libcups reads texts as Latin-1 until then.
    PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
    errno = 0;
    for (std::string_view block = reader.Next(); !block.empty() && result == Lookup::kNotFound;
         block = reader.Next()) {
      if (FindPageSizeEntry(block, label_name, &encoding, spec_id)) {
        result = Lookup::kFound;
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
  close(in);
  errno = saved;
  return result;
}

int32_t RemovePpdLabelFormat(CupsLabelRequest request) {
  const std::string ppd_path(FieldText(request.szPpdPath));
  const int in = open(ppd_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return -1;
  }
  const int32_t result = RemoveWhileLooking(in, ppd_path, FieldText(request.szLabelName),
                                            DefaultMediaByType(request.nModelType));
  const int saved = errno;
  close(in);
  errno = saved;
  return result;
}
