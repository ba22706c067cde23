// Reading a model's formats and settings for kxlabels.
#include "labels/label_report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "common/kxfiletool.h"
#include "common/line_reader.h"
#include "common/root_checks.h"
#include "common/spec_id_layout.h"
#include "labeltool/specid.h"
#include "labeltool/tapes.h"

namespace {

constexpr size_t kWidthOffset = 15;
constexpr size_t kHeightOffset = 17;
constexpr std::string_view kPageSizePrefix = "*PageSize";

// What each file is called in a disagreement.
constexpr const char* kFileTitles[kFormatFileCount] = {"func file", "paperinf file",
                                                       "ImagingArea file", "PPD"};

std::string SystemError(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// Hands every line of `path` to `take`, as a text search sees it. The file
// is opened by the tools' one rule (no link, a regular file, not too
// large). A file that does not exist is empty when `may_be_missing`; any
// other failure is an error with the system's text.
bool ForEachLine(const std::string& path, bool may_be_missing,
                 const std::function<void(std::string_view)>& take, std::string* error) {
  FILE* in = OpenStreamToRead(path.c_str());
  if (in == nullptr) {
    if (errno == ENOENT && may_be_missing) {
      return true;
    }
    *error = SystemError(path);
    return false;
  }
  LineReader reader(in);
  while (reader.ReadFileLine() > 0) {
    take(reader.text());
  }
  const bool failed = reader.failed();
  const int read_errno = errno;
  std::fclose(in);
  if (failed) {
    errno = read_errno;
    *error = SystemError(path);
    return false;
  }
  return true;
}

// A hex field of a spec id, or 0 when it is not one.
int64_t HexField(std::string_view spec_id, size_t offset, size_t length) {
  int64_t value = 0;
  for (size_t i = offset; i < offset + length && i < spec_id.size(); ++i) {
    const int digit = HexDigitValue(spec_id[i]);
    if (digit < 0) {
      return 0;
    }
    value = value * 16 + digit;
  }
  return value;
}

// The requested widths that kxformatlpr fits to the format's tape and width.
void FindWidthRequests(const ModelInfo& model, LabelFormat* format) {
  if (IsRollLabelModel(model.nModelType)) {
    // No tape: the width is taken as it is asked.
    format->min_width_request = format->max_width_request = format->width_mm;
    return;
  }
  const std::string_view tag =
      std::string_view(format->spec_id).substr(kTapeTagOffset, kTapeTagLength);
  const TapeTable& widest = StandardTapeTable;
  const int64_t widest_request = widest.rows[widest.rows.size() - 1].nMaxWidthMm;
  for (int64_t request = 1; request <= widest_request; ++request) {
    FittedTape fitted{};
    if (FitWidthToTape(format->name, request, &fitted) && fitted.szTapeTag == tag &&
        fitted.nWidthMm == format->width_mm) {
      if (!format->min_width_request) {
        format->min_width_request = request;
      }
      format->max_width_request = request;
    }
  }
}

// Gathers the formats of the four files by spec id.
class FormatSet {
 public:
  // The format of `spec_id`, made with `name` when it is new.
  LabelFormat& Find(std::string_view spec_id, std::string_view name) {
    auto [it, added] = index_.try_emplace(std::string(spec_id), formats_.size());
    if (added) {
      LabelFormat format;
      format.spec_id = spec_id;
      format.name = name;
      formats_.push_back(format);
    }
    return formats_[it->second];
  }
  bool Has(std::string_view spec_id) const { return index_.contains(std::string(spec_id)); }
  std::vector<LabelFormat>& formats() { return formats_; }

 private:
  std::vector<LabelFormat> formats_;
  std::map<std::string, size_t, std::less<>> index_;
};

// The spec id that a line carries from its first "KxL", when 25 characters
// follow.
std::optional<std::string_view> SpecIdIn(std::string_view text) {
  const size_t at = text.find(kSpecIdMark);
  if (at == std::string_view::npos || text.size() - at < kSpecIdLength) {
    return std::nullopt;
  }
  return text.substr(at, kSpecIdLength);
}

// The name of a PPD's PageSize choice: from the "/" after the spec id to the
// ":" that ends the key (as the PPD writes it, "<3A>" and all).
std::string PpdChoiceName(std::string_view text, std::string_view spec_id) {
  const size_t from = text.find(spec_id) + spec_id.size() + 1;
  if (from > text.size()) {
    return "";
  }
  const size_t colon = text.find(":\t", from);
  return std::string(text.substr(from, colon == std::string_view::npos ? text.npos : colon - from));
}

// Reads the custom label lines of the func file, as kxprintset reads them.
// Two lines with one spec id are one format.
bool ReadFuncFormats(const std::string& path, FormatSet* set, LabelReport* report,
                     std::string* error) {
  return ForEachLine(
      path, false,
      [&](std::string_view text) {
        std::string spec_id, name;
        const size_t at = text.find(kSpecIdMark);
        if (at == std::string_view::npos || text.size() <= at + kSlashOffset ||
            text[at + kSlashOffset] != '/' || !ReadLabelKey(text, &spec_id, &name)) {
          return;
        }
        if (set->Has(spec_id)) {
          report->disagreements.push_back("two lines of the func file hold the spec id " + spec_id);
        }
        set->Find(spec_id, name).in_file[static_cast<int>(FormatFile::kFunc)] = true;
      },
      error);
}

// Marks the formats that the paperinf file holds.
bool ReadPaperinfFormats(const std::string& path, FormatSet* set, std::string* error) {
  return ForEachLine(
      path, true,
      [&](std::string_view text) {
        std::string spec_id, name;
        if (ReadLabelKey(text, &spec_id, &name)) {
          set->Find(spec_id, name).in_file[static_cast<int>(FormatFile::kPaperinf)] = true;
        }
      },
      error);
}

// Marks the formats that the ImagingArea file holds (it carries no names).
bool ReadImagingAreaFormats(const std::string& path, FormatSet* set, std::string* error) {
  return ForEachLine(
      path, true,
      [&](std::string_view text) {
        if (const auto spec_id = SpecIdIn(text)) {
          set->Find(*spec_id, "").in_file[static_cast<int>(FormatFile::kImagingArea)] = true;
        }
      },
      error);
}

// Marks the formats that the PPD offers as PageSize choices.
bool ReadPpdFormats(const std::string& path, FormatSet* set, std::string* error) {
  return ForEachLine(
      path, false,
      [&](std::string_view text) {
        if (!text.starts_with(kPageSizePrefix)) {
          return;
        }
        if (const auto spec_id = SpecIdIn(text)) {
          set->Find(*spec_id, PpdChoiceName(text, *spec_id))
              .in_file[static_cast<int>(FormatFile::kPpd)] = true;
        }
      },
      error);
}

// Reads the rc file into kxprintset's option table as kxprintset does, but
// sets numbers without its debug log. Media's value when it is no standard
// item goes to `media_text`.
bool ReadRcSettings(const std::string& path, std::string* media_text, std::string* error) {
  ResetSettings();
  FILE* in = OpenStreamToRead(path.c_str());
  if (in == nullptr) {
    *error = SystemError(path);
    return false;
  }
  bool in_section = false;
  bool malformed = false;
  LineReader reader(in);
  char line[kLineBufferSize];
  char value[kValueBufferSize];
  while (!malformed && ReadLine(line, sizeof line, &reader) != nullptr) {
    StripBlanks(line);
    if (line[0] == '\0' || line[0] == '#') {
      continue;
    }
    if (!in_section) {
      const size_t name_length = std::strcspn(line + 1, "]");
      malformed = line[0] != '[' || name_length == 0 || name_length >= sizeof gRcInfo.szPrinterName;
      in_section = true;
      continue;
    }
    if (line[0] == '[') {
      malformed = true;
      continue;
    }
    const int position = ParseKeyValueLine(line, value);
    const int kind = GetParamType(position, &gRcInfo);
    RcParam& param = gRcInfo.pParamTable[position < 0 ? 0 : position];
    if (kind == kParamSelection) {
      if (SelectParamItem(position, value, &gRcInfo, 0) == -1 && position == kMediaPosition) {
        param.nIndex = -1;
        *media_text = value;
      }
    } else if (kind == kParamNumerical) {
      // kxprintset keeps the low 16 bits of the number, as here.
      param.nValue = static_cast<int16_t>(std::strtol(value, nullptr, 10));
    }
  }
  const bool read_failed = !malformed && std::ferror(in) != 0;
  const int read_errno = errno;
  std::fclose(in);
  if (malformed) {
    *error = path + ": invalid printer name at rc-file";
    return false;
  }
  if (read_failed) {
    errno = read_errno;
    *error = SystemError(path);
    return false;
  }
  return true;
}

// The settings of the option table; a custom Media value is given as its
// format's name, and selects it.
void CollectSettings(const std::string& media_text, LabelReport* report) {
  for (int position = 0; position < gRcInfo.nParamCount; ++position) {
    const RcParam& param = gRcInfo.pParamTable[position];
    PrintSetting setting{param.pszCommand, param.pszName, "", false};
    if (GetParamType(position, &gRcInfo) == kParamNumerical) {
      setting.numeric = true;
      setting.value = std::to_string(param.nValue);
    } else if (param.nIndex >= 0 && param.nIndex < param.nItemCount) {
      setting.value = param.ppszItemValue[param.nIndex];
    } else {
      setting.value = media_text;
      bool names_format = false;
      for (LabelFormat& format : report->formats) {
        if (format.spec_id == media_text && !names_format) {
          format.selected = names_format = true;
          setting.value = format.name;
        }
      }
      if (!names_format) {
        report->disagreements.push_back("the rc file's Media value \"" + media_text +
                                        "\" names no format and no standard medium");
      }
    }
    report->settings.push_back(setting);
  }
}

// The disagreements of the formats: a file without a format's line, and
// two formats of one name.
void FindDisagreements(const ReportPaths& paths, bool with_ppd, LabelReport* report) {
  const std::string* file_paths[kFormatFileCount] = {&paths.func, &paths.paperinf,
                                                     &paths.imaging_area, &paths.ppd};
  std::map<std::string, const LabelFormat*> by_name;
  for (const LabelFormat& format : report->formats) {
    for (int file = 0; file < kFormatFileCount; ++file) {
      if (!format.in_file[file] && (file != static_cast<int>(FormatFile::kPpd) || with_ppd)) {
        report->disagreements.push_back("format \"" + format.name + "\" (" + format.spec_id +
                                        ") is missing from the " + kFileTitles[file] + " " +
                                        *file_paths[file]);
      }
    }
    if (!format.in_file[static_cast<int>(FormatFile::kFunc)]) {
      continue;  // only the func file's names are offered
    }
    auto [it, added] = by_name.try_emplace(format.name, &format);
    if (!added) {
      report->disagreements.push_back("two formats are named \"" + format.name +
                                      "\": " + it->second->spec_id + " and " + format.spec_id);
    }
  }
}

}  // namespace

ReportPaths PathsOfReport(const ModelInfo& model, std::string_view printer, std::string_view root) {
  ReportPaths paths;
  paths.func = ModelFilePath(ModelFile::kFunc, model.pszId, root);
  paths.paperinf = ModelFilePath(ModelFile::kPaperinf, model.pszId, root);
  paths.imaging_area = ModelFilePath(ModelFile::kImagingArea, model.pszId, root);
  paths.rc = ModelFilePath(ModelFile::kRc, model.pszId, root);
  if (!printer.empty() && model.bCupsSide) {
    paths.ppd = PpdFilePath(printer, root);
  }
  return paths;
}

bool ReadLabelReport(const ModelInfo& model, std::string_view printer, const ReportPaths& paths,
                     LabelReport* report, std::string* error) {
  report->model = model.pszId;
  report->printer = printer;
  report->ppd_used = !paths.ppd.empty();
  FormatSet set;
  if (!ReadFuncFormats(paths.func, &set, report, error) ||
      !ReadPaperinfFormats(paths.paperinf, &set, error) ||
      !ReadImagingAreaFormats(paths.imaging_area, &set, error) ||
      (report->ppd_used && !ReadPpdFormats(paths.ppd, &set, error))) {
    return false;
  }
  report->formats = std::move(set.formats());
  for (LabelFormat& format : report->formats) {
    format.tape = format.spec_id.substr(kTapeTagOffset, kTapeTagLength);
    std::erase(format.tape, '_');
    format.width_mm = HexField(format.spec_id, kWidthOffset, 2);
    format.height_mm = HexField(format.spec_id, kHeightOffset, 3);
    FindWidthRequests(model, &format);
  }
  std::string media_text;
  if (!ReadRcSettings(paths.rc, &media_text, error)) {
    return false;
  }
  FindDisagreements(paths, report->ppd_used, report);
  CollectSettings(media_text, report);
  return true;
}
