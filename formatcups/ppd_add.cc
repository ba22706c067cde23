#include "formatcups/ppd_add.h"

#include <sys/time.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "formatcups/ppd_entries.h"
#include "formatcups/ppd_remove.h"
#include "labeltool/lines.h"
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
std::string NewSpecId(const CupsLabelRequest& request) {
  const std::string_view given = FieldText(request.szSpecId);
  if (!given.empty()) {
    return std::string(given);
  }
  timeval now{};
  gettimeofday(&now, nullptr);
  return MakeSpecId(kCupsOwnTag, FieldText(request.szLabelName), request.nWidthMm,
                    request.nHeightMm, now.tv_sec, now.tv_usec);
}

// Writes the entry whose anchor the line is, if any, then the line.
bool AddBeforeAnchor(const LineReader& line, FILE* copy, std::span<Anchor> anchors) {
  for (Anchor& anchor : anchors) {
    if ((!anchor.first_only || !anchor.written) && line.line().starts_with(anchor.prefix)) {
      if (WriteAll(anchor.entry, copy) < 0) {
        return false;
      }
      anchor.written = true;
      break;
    }
  }
  return CopyLine(line, copy);
}

// Rewrites the PPD with the format's four entries. With `only_if_new`, the
// same pass looks for a "*PageSize" entry of the name, and finding one drops
// the copy (result 1, the PPD untouched).
int32_t AddEntries(const CupsLabelRequest& request, bool only_if_new) {
  const std::string spec_id = NewSpecId(request);
  const std::string_view name = FieldText(request.szLabelName);
  Anchor anchors[] = {
      {"*CloseUI: *PageSize", false, FormatPpdPageSize(spec_id, name)},
      {"*CloseUI: *PageRegion", false, FormatPpdPageRegion(spec_id, name)},
      {"*ImageableArea", true,
       FormatPpdImageableArea(spec_id, name, request.nWidthDots, request.nHeightMm)},
      {"*PaperDimension", true,
       FormatPpdPaperDimension(spec_id, name, request.nWidthDots, request.nHeightMm)},
  };
  bool name_found = false;
  std::string found_spec_id;
  ReplaceFile::Options options;
  options.keep_owner_and_mode = true;
  return RewriteFile(
      std::string(FieldText(request.szPpdPath)), options,
      [&](const LineReader& line, FILE* copy) {
        if (only_if_new && !name_found) {
          name_found = IsPageSizeEntryOf(line.text(), name, &found_spec_id);
        }
        return AddBeforeAnchor(line, copy, anchors);
      },
      nullptr, [&] { return !name_found; });
}

}  // namespace

int32_t AddPpdLabelFormat(CupsLabelRequest request) {
  return AddEntries(request, false);
}

int32_t AddPpdLabelFormatIfNew(CupsLabelRequest request) {
  return AddEntries(request, true);
}
