#include "formatcups/ppd_add.h"

#include <span>
#include <string>
#include <string_view>

#include "formatcups/ppd_blocks.h"
#include "formatcups/ppd_entries.h"
#include "formatcups/ppd_remove.h"
#include "labeltool/specid.h"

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

// The anchor that the line begins with, if any. Every anchor begins with
// "*" and a capital letter, so only keyword lines need asking.
Anchor* AnchorOf(std::string_view line, std::span<Anchor> anchors) {
  for (Anchor& anchor : anchors) {
    if ((!anchor.first_only || !anchor.written) && line.starts_with(anchor.prefix)) {
      return &anchor;
    }
  }
  return nullptr;
}

// Rewrites the PPD with the format's four entries, each written just before
// its anchor lines. With `only_if_new`, the same pass looks for a
// "*PageSize" entry of the name, and finding one drops the copy (result 1,
// the PPD untouched).
int32_t AddEntries(const CupsLabelRequest& request, bool only_if_new) {
  const std::string spec_id = GivenOrNewSpecId(request);
  const std::string_view name = FieldText(request.szLabelName);
  const std::string path(FieldText(request.szPpdPath));
  const PpdNameEncoding encoding = ReadPpdNameEncoding(path);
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
  const auto add_to_block = [&](std::string_view block, PpdCopyWriter& copy) {
    size_t unwritten = 0;  // the block's bytes from here on are not in the copy yet
    const bool ok = ForEachKeywordLine(block, [&](size_t start) {
      const std::string_view line = LineAt(block, start);
      if (only_if_new && !name_found) {
        name_found = IsPageSizeEntryOf(TextOf(line), name, &found_spec_id, encoding);
      }
      Anchor* anchor = AnchorOf(line, anchors);
      if (anchor == nullptr) {
        return true;
      }
      anchor->written = true;
      const bool written =
          copy.Write(block.substr(unwritten, start - unwritten)) && copy.Write(anchor->entry);
      unwritten = start;
      return written;
    });
    return ok && copy.Write(block.substr(unwritten));
  };
  return RewritePpd(path, add_to_block, [&] { return !name_found; });
}

}  // namespace

int32_t AddPpdLabelFormat(CupsLabelRequest request) {
  return AddEntries(request, false);
}

int32_t AddPpdLabelFormatIfNew(CupsLabelRequest request) {
  return AddEntries(request, true);
}
