// Fuzzes the spec id reading rule and the making of spec ids. The input is a
// file of lines (a func or paperinf file, say):
// - every line is read with ReadLabelKey, which must agree with the rule
//   written out here;
// - FindSpecIdByName must find each name that a line carries at its first
//   line;
// - a spec id made with MakeSpecId for a name taken from each line has the
//   fixed layout, and read back from a custom label line (by ReadLabelKey
//   and by the func file reader, ReadFuncFile) gives the name length and the
//   name.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "labelargs/args.h"
#include "labelformat/lines.h"
#include "labelformat/specid.h"
#include "labelformat/tapes.h"
#include "modelfiles/func_file.h"
#include "modelfiles/label_lines.h"
#include "ppdedit/ppd_change.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string gLinesPath;
std::string gFuncPath;

// The longest file that FindSpecIdByName is checked on for every name; it
// reads the whole file once per name.
constexpr size_t kMostNamesLooked = 8;

// A label key read out of a line.
struct Key {
  std::string spec_id;
  std::string name;
};

// The reading rule: the spec id starts at the first "KxL"; the two
// characters at offsets 13 and 14 are the name length in hex; the name is
// that many bytes from offset 26 and must be there whole (at most 99).
bool ReadKey(std::string_view text, Key* key) {
  const size_t mark = text.find("KxL");
  if (mark == std::string_view::npos || text.size() < mark + 15) {
    return false;
  }
  unsigned length = 0;
  for (const char c : text.substr(mark + 13, 2)) {
    const int digit = HexDigitValue(c);
    if (digit < 0) {
      return false;
    }
    length = length * 16 + static_cast<unsigned>(digit);
  }
  if (length > 99 || text.size() < mark + 26 + length) {
    return false;
  }
  key->spec_id = text.substr(mark, 25);
  key->name = text.substr(mark + 26, length);
  return true;
}

void CheckReadLabelKey(std::string_view text) {
  Key expected;
  std::string spec_id;
  std::string name;
  const bool read = ReadLabelKey(text, &spec_id, &name);
  KX_FUZZ_CHECK(read == ReadKey(text, &expected));
  if (read) {
    KX_FUZZ_CHECK(spec_id == expected.spec_id && name == expected.name);
  }
}

// FindSpecIdByName gives the spec id of the first line that carries the name.
void CheckFindByName(const std::vector<std::string_view>& lines) {
  std::vector<Key> first_keys;
  for (const std::string_view line : lines) {
    Key key;
    if (!ReadKey(kxfuzz::SearchText(line), &key)) {
      continue;
    }
    bool seen = false;
    for (const Key& earlier : first_keys) {
      seen = seen || earlier.name == key.name;
    }
    if (!seen) {
      first_keys.push_back(key);
    }
  }
  for (size_t i = 0; i < first_keys.size() && i < kMostNamesLooked; ++i) {
    std::string spec_id;
    KX_FUZZ_CHECK(FindSpecIdByName(gLinesPath, first_keys[i].name, &spec_id) == Lookup::kFound);
    KX_FUZZ_CHECK(spec_id == first_keys[i].spec_id);
  }
}

// Every tag a spec id is made with.
std::vector<std::string_view> AllTags() {
  std::vector<std::string_view> tags{kRollLabelTag, kCupsOwnTag};
  for (const TapeTable* table : {&StandardTapeTable, &HeatShrinkTapeTable}) {
    tags.insert(tags.end(), table->tags.begin(), table->tags.end());
  }
  return tags;
}

// A label name as the command line takes it: 1 to 32 bytes without control
// bytes, here from the line's first bytes.
std::string NameFrom(std::string_view line) {
  std::string name;
  for (const char c : line) {
    if (name.size() < kMaxLabelNameLength && !HasControlByte(std::string_view(&c, 1))) {
      name += c;
    }
  }
  return name.empty() ? "x" : name;
}

// Upper-case hex of at least `digits` digits.
std::string Hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*" PRIX64, digits, value);
  return text;
}

// A made spec id has the fixed layout, and its custom label and paperinf
// lines give back the name by the reading rule.
void CheckMadeSpecId(std::string_view line) {
  static const std::vector<std::string_view> tags = AllTags();
  const uint64_t hash = kxfuzz::HashBytes(line);
  const std::string name = NameFrom(line);
  const std::string_view tag = tags[hash % tags.size()];
  const int64_t width = static_cast<int64_t>(1 + (hash >> 8) % 300);
  const auto height = static_cast<int64_t>(hash >> 3);
  const auto seconds = static_cast<long>(hash >> 17);
  const auto microseconds = static_cast<long>(hash >> 29);
  const std::string spec_id = MakeSpecId(tag, name, width, height, seconds, microseconds);

  const std::string expected =
      "KxL" + std::string(tag) + Hex(name.size(), 2) + Hex(width > 0xFF ? 0xFF : width, 2) +
      Hex(static_cast<uint64_t>(height) & 0xFFF, 3) + Hex(static_cast<uint64_t>(seconds) & 0xF, 1) +
      Hex(static_cast<uint64_t>(microseconds) & 0xFFFF, 4);
  KX_FUZZ_CHECK(spec_id.size() == kSpecIdLength);
  KX_FUZZ_CHECK(spec_id == expected);

  // Read back from a custom label line, with its newline and without, and
  // from a paperinf line.
  const std::string label_line = FormatCustomLabelLine(spec_id, name);
  std::string read_id;
  std::string read_name;
  KX_FUZZ_CHECK(ReadLabelKey(label_line, &read_id, &read_name));
  KX_FUZZ_CHECK(read_id == spec_id && read_name == name);
  KX_FUZZ_CHECK(
      ReadLabelKey(FormatPaperinfLine(spec_id, name, width, height), &read_id, &read_name));
  KX_FUZZ_CHECK(read_id == spec_id && read_name == name);

  // The func file reader lists it, from the line with its newline and
  // from a last line without one.
  for (const std::string& func_text : {label_line, label_line.substr(0, label_line.size() - 1)}) {
    kxfuzz::WriteFileBytes(gFuncPath, "[CustomTape]\n" + func_text);
    FuncFile func;
    KX_FUZZ_CHECK(ReadFuncFile(gFuncPath.c_str(), &func) == 0 && func.labels.size() == 1);
    KX_FUZZ_CHECK(func.labels[0].szSpecId == spec_id && func.labels[0].szLabelName == name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::string folder = kxfuzz::SetUpTarget();
  gLinesPath = folder + "/paperinflt7100";
  gFuncPath = folder + "/kxlt7100func";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = kxfuzz::InputBytes(data, size);
  const std::vector<std::string_view> lines = kxfuzz::SplitLines(bytes);
  for (const std::string_view line : lines) {
    CheckReadLabelKey(kxfuzz::SearchText(line));
    CheckMadeSpecId(line);
  }
  // Also the whole input as one text, zero bytes and all.
  CheckReadLabelKey(bytes);
  kxfuzz::WriteFileBytes(gLinesPath, bytes);
  CheckFindByName(lines);
  return 0;
}
