#include "formatcups/ppd_remove.h"

#include <cstdio>

#include "common/models.h"
#include "common/replace_file.h"
#include "formatcups/kept_lines.h"
#include "formatcups/ppd_entries.h"
#include "labelformat/lines.h"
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
      std::string reset(keyword);
      reset += '\t';
      reset += media;
      reset += '\n';
      return reset;
    }
  }
  return "";  // an entry of the format: dropped
}

}  // namespace

int32_t RemovePpdLabelFormat(CupsLabelRequest request) {
  const std::string path(FieldText(request.szPpdPath));
  std::string spec_id;
  switch (FindPpdSpecIdByName(path, FieldText(request.szLabelName), &spec_id)) {
    case Lookup::kError:
      return -1;
    case Lookup::kNotFound:
      return 1;  // no copy is made: the PPD's folder is left alone
    case Lookup::kFound:
      break;
  }
  const std::string_view media = DefaultMediaByType(request.nModelType);
  // Every line that holds the spec id goes, the default lines among them
  // reset; text searches stop at a line's first zero byte.
  KeptLines kept;
  const auto remove_format = [&](const LineReader& line, FILE* copy) {
    // A line without the spec id anywhere is kept before its text is
    // measured.
    const std::string_view text =
        line.line().find(spec_id) == std::string_view::npos ? std::string_view() : line.text();
    const size_t key = text.find(spec_id);
    if (key == std::string_view::npos) {
      return kept.Keep(line.line(), copy);
    }
    return kept.Flush(copy) && WriteAll(Replacement(text, key, media), copy) >= 0;
  };
  return RewriteFile(path, ReplaceFile::Options(), remove_format,
                     [&](FILE* copy) { return kept.Flush(copy); });
}
