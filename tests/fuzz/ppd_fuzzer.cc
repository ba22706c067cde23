// Fuzzes the PPD lookup and the PPD rewrites. The input is a PPD file:
// - FindPpdSpecIdByName finds each label name that a "*PageSize" line
//   carries at its first such line;
// - label names survive the PPD's hex forms, and a PageSize entry made for
//   a name is found as that name's entry;
// - removing a format takes out exactly the lines that hold its spec id,
//   setting back the default lines that named it;
// - adding a format whose name is new puts its entries before their anchor
//   lines, and removing it again gives back the file byte for byte.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/models.h"
#include "labelargs/args.h"
#include "labelformat/specid.h"
#include "labelformat/tapes.h"
#include "modelfiles/label_lines.h"
#include "ppdedit/ppd_change.h"
#include "ppdedit/ppd_entries.h"
#include "ppdfiles/ppd_encoding.h"
#include "ppdfiles/ppd_formats.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string gPpdPath;

// Bounds on the work of one input: names looked up, and formats removed.
constexpr size_t kMostNamesLooked = 6;
constexpr size_t kMostRemovals = 2;

constexpr std::string_view kDefaultKeywords[] = {
    "*DefaultPageSize:",
    "*DefaultPageRegion:",
    "*DefaultImageableArea:",
    "*DefaultPaperDimension:",
};

// A label name found in the PPD, with the spec id of its first entry.
struct Entry {
  std::string name;
  std::string spec_id;
};

// A label name as the command line takes it: 1 to 32 bytes without control
// bytes.
bool IsLabelName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxLabelNameLength && !HasControlByte(name);
}

// A label name from the first bytes of a line.
std::string NameFrom(std::string_view line) {
  std::string name;
  for (const char c : line) {
    if (name.size() < kMaxLabelNameLength && !HasControlByte(std::string_view(&c, 1))) {
      name += c;
    }
  }
  return name.empty() ? "Shelf" : name;
}

// How the PPD under test is changed: replaced.
PpdChange change;

// A request on the PPD under test.
CupsLabelRequest Request(std::string_view name, std::string_view spec_id, int64_t width_dots,
                         int64_t height_mm) {
  CupsLabelRequest request{};
  request.nModelType = 3;
  std::string_view("kxS12mm").copy(request.szDefaultMedia, sizeof request.szDefaultMedia - 1);
  gPpdPath.copy(request.szPpdPath, sizeof request.szPpdPath - 1);
  name.copy(request.szLabelName, sizeof request.szLabelName - 1);
  spec_id.copy(request.szSpecId, sizeof request.szSpecId - 1);
  request.nWidthMm = 12;
  request.nHeightMm = height_mm;
  request.nWidthDots = width_dots;
  return request;
}

// The "*PageSize" lines' label names, each with its first line's spec id,
// in file order.
std::vector<Entry> PageSizeEntries(const std::vector<std::string_view>& lines) {
  std::vector<Entry> entries;
  for (const std::string_view line : lines) {
    const std::string_view text = kxfuzz::SearchText(line);
    Entry entry;
    std::string raw_name;
    if (!text.starts_with("*PageSize") || !ReadLabelKey(text, &entry.spec_id, &raw_name) ||
        !DecodePpdName(text.substr(text.find("KxL") + kNameOffset), raw_name.size(), &entry.name)) {
      continue;
    }
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const Entry& earlier) { return earlier.name == entry.name; })) {
      entries.push_back(entry);
    }
  }
  return entries;
}

void CheckLookup(const std::vector<Entry>& entries) {
  for (size_t i = 0; i < entries.size() && i < kMostNamesLooked; ++i) {
    std::string spec_id;
    KX_FUZZ_CHECK(FindPpdSpecIdByName(gPpdPath, entries[i].name, &spec_id) == Lookup::kFound);
    // A name of Latin-1 characters may also stand in Latin-1 bytes, in an
    // earlier line, whose spec id the lookup then gives.
    if (NameBytesForPpd(entries[i].name, PpdNameEncoding::kLatin1) == entries[i].name) {
      KX_FUZZ_CHECK(spec_id == entries[i].spec_id);
    }
  }
}

// A name comes back from its PPD form, and the PageSize entry made for it
// is its entry.
void CheckNameForms(std::string_view name, std::string_view spec_id) {
  std::string decoded;
  KX_FUZZ_CHECK(DecodePpdName(EncodePpdName(name), name.size(), &decoded));
  KX_FUZZ_CHECK(decoded == name);
  std::string found;
  KX_FUZZ_CHECK(IsPageSizeEntryOf(FormatPpdPageSize(spec_id, name), name, &found));
  KX_FUZZ_CHECK(found == spec_id);
  const PpdNameEncoding latin1 = PpdNameEncoding::kLatin1;
  found.clear();
  KX_FUZZ_CHECK(IsPageSizeEntryOf(FormatPpdPageSize(spec_id, name, latin1), name, &found, latin1));
  KX_FUZZ_CHECK(found == spec_id);
}

// Decoding any text gives the length asked for, or fails.
void CheckDecoding(std::string_view line) {
  const size_t slash = line.find('/');
  const std::string_view text = slash == std::string_view::npos ? line : line.substr(slash + 1);
  std::string name;
  for (size_t length = 0; length <= 4 && length <= text.size(); ++length) {
    if (DecodePpdName(text, length * 3, &name)) {
      KX_FUZZ_CHECK(name.size() == length * 3);
    }
  }
}

// The PPD without the format of `spec_id`: every line that holds it is
// dropped, but a default line (its keyword before the spec id) is set back
// to the tape models' media.
std::string WithoutFormat(const std::vector<std::string_view>& lines, std::string_view spec_id) {
  std::string result;
  for (const std::string_view line : lines) {
    const std::string_view text = kxfuzz::SearchText(line);
    const size_t key = text.find(spec_id);
    if (key == std::string_view::npos) {
      result += line;
      continue;
    }
    for (const std::string_view keyword : kDefaultKeywords) {
      if (text.substr(0, key).find(keyword) != std::string_view::npos) {
        result += std::string(keyword) + "\t" + "kxS12mm" + "\n";
        break;
      }
    }
  }
  return result;
}

void CheckRemovals(std::string_view bytes, const std::vector<std::string_view>& lines,
                   const std::vector<Entry>& entries) {
  size_t removed = 0;
  for (const Entry& entry : entries) {
    if (removed == kMostRemovals) {
      break;
    }
    if (!IsLabelName(entry.name)) {
      continue;
    }
    kxfuzz::WriteFileBytes(gPpdPath, bytes);
    KX_FUZZ_CHECK(RemovePpdLabelFormat(Request(entry.name, "", 0, 0), &change) == 0);
    KX_FUZZ_CHECK(kxfuzz::ReadFileBytes(gPpdPath) == WithoutFormat(lines, entry.spec_id));
    ++removed;
  }
}

// The PPD with a new format's entries: the PageSize and PageRegion choices
// before every line that closes their option, the ImageableArea and
// PaperDimension entries before the first entry of their kind.
std::string WithFormat(const std::vector<std::string_view>& lines, const CupsLabelRequest& request,
                       PpdNameEncoding encoding, bool* has_page_size) {
  const std::string_view name = FieldText(request.szLabelName);
  const std::string_view spec_id = FieldText(request.szSpecId);
  bool imageable_area = false;
  bool paper_dimension = false;
  *has_page_size = false;
  std::string result;
  for (const std::string_view line : lines) {
    if (line.starts_with("*CloseUI: *PageSize")) {
      result += FormatPpdPageSize(spec_id, name, encoding);
      *has_page_size = true;
    } else if (line.starts_with("*CloseUI: *PageRegion")) {
      result += FormatPpdPageRegion(spec_id, name, encoding);
    } else if (!imageable_area && line.starts_with("*ImageableArea")) {
      result +=
          FormatPpdImageableArea(spec_id, name, request.nWidthDots, request.nHeightMm, encoding);
      imageable_area = true;
    } else if (!paper_dimension && line.starts_with("*PaperDimension")) {
      result +=
          FormatPpdPaperDimension(spec_id, name, request.nWidthDots, request.nHeightMm, encoding);
      paper_dimension = true;
    }
    result += line;
  }
  return result;
}

// Adds a format of a new name and removes it again: both adds give the
// same file, and the removal gives back the original bytes. A name the PPD
// holds already is refused by the add for new names.
void CheckAddThenRemove(std::string_view bytes, const std::vector<std::string_view>& lines,
                        const std::string& name, const std::string& spec_id, uint64_t hash) {
  const TapeTable& table = hash % 2 == 0 ? StandardTapeTable : HeatShrinkTapeTable;
  const int64_t width_dots = table.rows[(hash >> 1) % table.rows.size()].nPrintDots;
  const auto height_mm = static_cast<int64_t>(4 + (hash >> 8) % 997);
  const CupsLabelRequest request = Request(name, spec_id, width_dots, height_mm);

  kxfuzz::WriteFileBytes(gPpdPath, bytes);
  std::string found;
  const Lookup known = FindPpdSpecIdByName(gPpdPath, name, &found);
  KX_FUZZ_CHECK(known != Lookup::kError);
  if (known == Lookup::kFound) {
    return;  // an add replaces that format: a removal's matter
  }
  if (bytes.find(spec_id) != std::string_view::npos) {
    return;  // the PPD mentions the spec id already: a removal would take that too
  }
  // The name is written in the PPD's own character set, as the add writes it.
  PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
  KX_FUZZ_CHECK(ReadPpdNameEncoding(gPpdPath, &encoding));
  bool has_page_size = false;
  const std::string added = WithFormat(lines, request, encoding, &has_page_size);
  KX_FUZZ_CHECK(AddPpdLabelFormat(request, &change) == 0);
  KX_FUZZ_CHECK(kxfuzz::ReadFileBytes(gPpdPath) == added);

  // Without a PageSize choice the format cannot be found by its name.
  const int32_t removed = RemovePpdLabelFormat(request, &change);
  KX_FUZZ_CHECK(removed == (has_page_size ? 0 : 1));
  KX_FUZZ_CHECK(kxfuzz::ReadFileBytes(gPpdPath) == (has_page_size ? bytes : added));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  gPpdPath = kxfuzz::SetUpTarget() + "/office.ppd";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = kxfuzz::InputBytes(data, size);
  const std::vector<std::string_view> lines = kxfuzz::SplitLines(bytes);
  const uint64_t hash = kxfuzz::HashBytes(bytes);
  kxfuzz::WriteFileBytes(gPpdPath, bytes);

  const std::vector<Entry> entries = PageSizeEntries(lines);
  CheckLookup(entries);

  // A name taken from one of the lines, and a spec id made for it.
  const std::string name = NameFrom(lines.empty() ? "" : lines[hash % lines.size()]);
  const TapeTable& tags = (hash >> 4) % 2 == 0 ? StandardTapeTable : HeatShrinkTapeTable;
  const std::string spec_id =
      MakeSpecId(tags.tags[(hash >> 5) % tags.tags.size()], name, 10, static_cast<int64_t>(hash),
                 static_cast<long>(hash >> 12), static_cast<long>(hash >> 20));
  CheckNameForms(name, spec_id);
  for (size_t i = 0; i < entries.size() && i < kMostNamesLooked; ++i) {
    if (IsLabelName(entries[i].name)) {
      CheckNameForms(entries[i].name, MakeSpecId("_kxS12mm__", entries[i].name, 10, 50, 7, 57920));
    }
  }
  for (const std::string_view line : lines) {
    CheckDecoding(kxfuzz::SearchText(line));
  }

  CheckRemovals(bytes, lines, entries);
  CheckAddThenRemove(bytes, lines, name, spec_id, hash);
  return 0;
}
