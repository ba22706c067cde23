#include "formatcups/ppd_add.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "common/replace_file.h"
#include "formatcups/kept_lines.h"
#include "formatcups/ppd_entries.h"
#include "formatcups/ppd_remove.h"
#include "labelformat/lines.h"
#include "labelformat/specid.h"

namespace {

// An entry and the lines it is written before.
struct Anchor {
  std::string_view prefix;  // the line begins with this text, exactly
  bool first_only;          // before the first such line, or before every one
  std::string entry;
  bool written = false;
};

// The spec id of the new format: the one given, or a new one.
std::string GivenOrNewSpecId(const CupsLabelRequest& request) {
  const std::string_view given = FieldText(request.szSpecId);
  if (!given.empty()) {
    return std::string(given);
  }
  return NewSpecId(kCupsOwnTag, FieldText(request.szLabelName), request.nWidthMm,
                   request.nHeightMm);
}

// True for a line that begins with "*" and a capital letter: a main keyword
// of the PPD ("*PageSize", "*CloseUI", ...). Every anchor and every
// "*PageSize" entry begins so; comments ("*%") and the other lines, most of
// a large PPD, need no further test.
bool IsKeywordLine(std::string_view line) {
  return line.size() >= 2 && line[0] == '*' && line[1] >= 'A' && line[1] <= 'Z';
}

// The anchor that the line begins with, if any.
Anchor* AnchorOf(std::string_view line, std::span<Anchor> anchors) {
  for (Anchor& anchor : anchors) {
    if ((!anchor.first_only || !anchor.written) && line.starts_with(anchor.prefix)) {
      return &anchor;
    }
  }
  return nullptr;
}

// Rewrites the PPD with the format's four entries, each written just before
// its anchor lines. With `only_if_new`, the rewrite also looks for a
// "*PageSize" entry of the name, and finding one drops the copy (result 1,
// the PPD untouched).
int32_t AddEntries(const CupsLabelRequest& request, bool only_if_new) {
  const std::string spec_id = GivenOrNewSpecId(request);
  const std::string_view name = FieldText(request.szLabelName);
  const std::string path(FieldText(request.szPpdPath));
  PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
  if (!ReadPpdNameEncoding(path, &encoding)) {
    return -1;
  }
  Anchor anchors[] = {
      {"*CloseUI: *PageSize", false, FormatPpdPageSize(spec_id, name, encoding)},
      {"*CloseUI: *PageRegion", false, FormatPpdPageRegion(spec_id, name, encoding)},
      {"*ImageableArea", true,
       FormatPpdImageableArea(spec_id, name, request.nWidthDots, request.nHeightMm, encoding)},
      {"*PaperDimension", true,
       FormatPpdPaperDimension(spec_id, name, request.nWidthDots, request.nHeightMm, encoding)},
  };
  bool name_found = false;
  std::string found_spec_id;
  KeptLines kept;
  const auto add_before_anchors = [&](const LineReader& line, FILE* copy) {
    if (!IsKeywordLine(line.line())) {
      return kept.Keep(line.line(), copy);
    }
    if (only_if_new && !name_found) {
      name_found = IsPageSizeEntryOf(line.text(), name, &found_spec_id, encoding);
    }
    Anchor* anchor = AnchorOf(line.line(), anchors);
    if (anchor != nullptr) {
      anchor->written = true;
      if (!kept.Flush(copy) || WriteAll(anchor->entry, copy) < 0) {
        return false;
      }
    }
    return kept.Keep(line.line(), copy);
  };
  return RewriteFile(
      path, ReplaceFile::Options(), add_before_anchors,
      [&](FILE* copy) { return kept.Flush(copy); }, [&] { return !name_found; });
}

}  // namespace

int32_t AddPpdLabelFormat(CupsLabelRequest request) {
  return AddEntries(request, false);
}

int32_t AddPpdLabelFormatIfNew(CupsLabelRequest request) {
  return AddEntries(request, true);
}
