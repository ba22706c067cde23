#include "ppdedit/ppd_change.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "common/diagnostics.h"
#include "common/errno_keeper.h"
#include "common/models.h"
#include "common/visible_text.h"
#include "labelformat/lines.h"
#include "labelformat/specid.h"
#include "ppdedit/ppd_entries.h"
#include "ppdfiles/ppd_encoding.h"
#include "ppdfiles/ppd_formats.h"

namespace {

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
      return std::string(keyword) + "\t" + std::string(media) + "\n";
    }
  }
  return "";  // an entry of the format: dropped
}

// An entry of the new format and the lines it is written before.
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

// The anchor that the line begins with, if any.
Anchor* AnchorOf(std::string_view line, std::span<Anchor> anchors) {
  for (Anchor& anchor : anchors) {
    if ((!anchor.first_only || !anchor.written) && line.starts_with(anchor.prefix)) {
      return &anchor;
    }
  }
  return nullptr;
}

// Rewrites the PPD without the format named in the request, and for an add
// with the new format's entries.
int32_t ChangePpd(const CupsLabelRequest& request, bool add, PpdChange* change) {
  const std::string path(FieldText(request.szPpdPath));
  const std::string_view name = FieldText(request.szLabelName);
  std::string old_spec_id;
  switch (FindPpdSpecIdByName(path, name, &old_spec_id)) {
    case Lookup::kError:
      return -1;
    case Lookup::kNotFound:
      if (!add) {
        return 1;  // no copy is made: the PPD's folder is left alone
      }
      break;
    case Lookup::kFound:
      break;
  }
  PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
  if (add && !ReadPpdNameEncoding(path, &encoding)) {
    return -1;
  }
  const std::string new_spec_id = add ? GivenOrNewSpecId(request) : "";
  Anchor anchors[] = {
      {"*CloseUI: *PageSize", false, FormatPpdPageSize(new_spec_id, name, encoding)},
      {"*CloseUI: *PageRegion", false, FormatPpdPageRegion(new_spec_id, name, encoding)},
      {"*ImageableArea", true,
       FormatPpdImageableArea(new_spec_id, name, request.nWidthDots, request.nHeightMm, encoding)},
      {"*PaperDimension", true,
       FormatPpdPaperDimension(new_spec_id, name, request.nWidthDots, request.nHeightMm, encoding)},
  };
  const std::string_view media = FieldText(request.szDefaultMedia);
  const auto edit = [&](const LineReader& line, FILE* copy) {
    // Every line that holds the old spec id goes, the default lines among
    // them reset; text searches stop at a line's first zero byte.
    if (!old_spec_id.empty() && line.line().find(old_spec_id) != std::string_view::npos) {
      const std::string_view text = line.text();
      if (const size_t key = text.find(old_spec_id); key != std::string_view::npos) {
        return WriteAll(Replacement(text, key, media), copy) >= 0;
      }
    }
    if (Anchor* anchor = add ? AnchorOf(line.line(), anchors) : nullptr; anchor != nullptr) {
      anchor->written = true;
      if (WriteAll(anchor->entry, copy) < 0) {
        return false;
      }
    }
    return CopyLine(line, copy);
  };
  Rewrite rewrite(change->mode);
  if (rewrite.Prepare(path, ReplaceFile::Options(), edit) != 0 ||
      !rewrite.Commit(change->before_rename)) {
    return -1;
  }
  change->changed = change->changed || rewrite.changed();
  return 0;
}

}  // namespace

int32_t RemovePpdLabelFormat(CupsLabelRequest request, PpdChange* change) {
  return ChangePpd(request, false, change);
}

int32_t AddPpdLabelFormat(CupsLabelRequest request, PpdChange* change) {
  return ChangePpd(request, true, change);
}

void DiagnosePpdFailure(const char* pszPpdPath) {
  const ErrnoKeeper keep;
  const int error = errno;
  struct stat st {};
  if (error == ENOENT && lstat(pszPpdPath, &st) != 0 && errno == ENOENT) {
    const std::string_view printer = PrinterOfPpdPath(pszPpdPath);
    Diagnose("queue %s has no PPD: %s: %s", VisibleText(printer).c_str(),
             VisibleText(pszPpdPath).c_str(), std::strerror(error));
    return;
  }
  errno = error;
  DiagnoseFile(pszPpdPath);
}
