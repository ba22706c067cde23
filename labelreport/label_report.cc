// Reading a model's formats and settings for kxlabels.
#include "labelreport/label_report.h"

#include <cerrno>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>

#include "common/diagnostics.h"
#include "labelformat/tapes.h"
#include "modelfiles/func_file.h"
#include "modelfiles/label_lines.h"
#include "modelfiles/print_options.h"
#include "modelfiles/rc_file.h"
#include "modelfiles/spec_id_layout.h"
#include "ppdfiles/ppd_formats.h"

namespace {

// What each file is called in a disagreement.
constexpr const char* kFileTitles[kFormatFileCount] = {"func file", "paperinf file",
                                                       "ImagingArea file", "PPD"};

// Says that `path` holds more format lines than a report reads.
bool TooManyLines(const std::string& path) {
  Diagnose("%s: more than %zu label format lines; a report reads at most %zu", path.c_str(),
           kMaxReportFormats, kMaxReportFormats);
  return false;
}

// Says that the files, up to `path`, hold more formats than a report holds.
bool TooManyFormats(const std::string& path) {
  Diagnose("%s: more than %zu label formats in the files; a report holds at most %zu", path.c_str(),
           kMaxReportFormats, kMaxReportFormats);
  return false;
}

// Reads a file by `read`, which says whether it could, and says why not.
// Memory that runs out while it reads is an error of that file; EOVERFLOW
// is a file with more format lines than a report reads.
template <typename Read>
bool ReadFileBy(const std::string& path, Read read) {
  try {
    if (read()) {
      return true;
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  if (errno == EOVERFLOW) {
    return TooManyLines(path);
  }
  DiagnoseFile(path.c_str());
  return false;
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

// The Media item of a tag's tape, or, for a tag of no tape (the roll-label
// models' and kxformatcups' own), the tag without its underscores.
std::string TapeOf(std::string_view tag) {
  if (const char* pszValue = TapeMediaValue(tag); pszValue != nullptr) {
    return pszValue;
  }
  std::string tape(tag);
  std::erase(tape, '_');
  return tape;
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
  // The format of `spec_id`, made with `name` when it is new; nullptr when
  // it would be one more than kMaxReportFormats.
  LabelFormat* Find(std::string_view spec_id, std::string_view name) {
    if (formats_.size() == kMaxReportFormats && !Has(spec_id)) {
      return nullptr;
    }
    auto [it, added] = index_.try_emplace(std::string(spec_id), formats_.size());
    if (added) {
      LabelFormat format;
      format.spec_id = spec_id;
      format.name = name;
      formats_.push_back(format);
    }
    return &formats_[it->second];
  }
  bool Has(std::string_view spec_id) const { return index_.contains(std::string(spec_id)); }
  std::vector<LabelFormat>& formats() { return formats_; }

 private:
  std::vector<LabelFormat> formats_;
  std::map<std::string, size_t, std::less<>> index_;
};

// The spec ids of the func file's lines that kxprintset passes over.
using SpecIdSet = std::set<std::string, std::less<>>;

// What a disagreement says of a func file line that kxprintset passes over.
std::string PassedOverSentence(const PassedOverLabel& label) {
  const std::string line =
      "the func file's line for \"" + label.name + "\" (" + label.spec_id + ")";
  return label.bRepeated ? line +
                               " repeats the name or spec id of an earlier line, and kxprintset "
                               "passes it over"
                         : line + " gives a name over " + std::to_string(kMaxLabelNameLength) +
                               " bytes, and kxprintset passes it over";
}

// Marks the format of `spec_id` as held by `file`; false when the set is
// full.
bool Mark(FormatSet* set, std::string_view spec_id, std::string_view name, FormatFile file) {
  LabelFormat* format = set->Find(spec_id, name);
  if (format == nullptr) {
    return false;
  }
  format->in_file[static_cast<int>(file)] = true;
  return true;
}

// Takes the custom labels of the func file as kxprintset lists them; the
// lines it passes over are disagreements.
void TakeFuncFormats(const FuncFile& func, FormatSet* set, SpecIdSet* passed_over,
                     LabelReport* report) {
  // The func file's lines are at most kMaxReportFormats: the set takes them all.
  for (const CustomLabel& label : func.labels.labels()) {
    Mark(set, label.szSpecId, label.szLabelName, FormatFile::kFunc);
  }
  for (const PassedOverLabel& label : func.passed_over) {
    report->disagreements.push_back(PassedOverSentence(label));
    passed_over->insert(label.spec_id);
  }
}

// Marks the formats of `keys`, read from `path`, as held by `file`.
bool MarkKeys(const std::string& path, const std::vector<LabelKey>& keys, FormatFile file,
              FormatSet* set) {
  for (const LabelKey& key : keys) {
    if (!Mark(set, key.spec_id, key.name, file)) {
      return TooManyFormats(path);
    }
  }
  return true;
}

// Marks the formats that the paperinf file holds.
bool ReadPaperinfFormats(const std::string& path, FormatSet* set) {
  std::vector<LabelKey> keys;
  return ReadFileBy(path, [&] { return ReadLabelKeys(path, &keys, kMaxReportFormats); }) &&
         MarkKeys(path, keys, FormatFile::kPaperinf, set);
}

// Marks the formats that the ImagingArea file holds (it carries no names).
bool ReadImagingAreaFormats(const std::string& path, FormatSet* set) {
  std::vector<std::string> spec_ids;
  if (!ReadFileBy(path, [&] { return ReadSpecIds(path, &spec_ids, kMaxReportFormats); })) {
    return false;
  }
  for (const std::string& spec_id : spec_ids) {
    if (!Mark(set, spec_id, "", FormatFile::kImagingArea)) {
      return TooManyFormats(path);
    }
  }
  return true;
}

// Marks the formats that the PPD offers as PageSize choices.
bool ReadPpdFormats(const std::string& path, FormatSet* set) {
  std::vector<LabelKey> keys;
  return ReadFileBy(path, [&] { return ::ReadPpdFormats(path, &keys, kMaxReportFormats); }) &&
         MarkKeys(path, keys, FormatFile::kPpd, set);
}

// What the rc file says of the media: the value of the Media line, or of
// the model's other media key (a roll-label model's "MediaSize"), and which.
struct RcMedia {
  bool bMediaLine = false;  // a Media line was read
  std::string text;         // Media's value when it is no standard item
  std::optional<std::string> other_value;
};

// Reads the rc file as kxprintset reads it, into the func file's table, but
// sets numbers without its debug log; keeps what it says of the media.
bool ReadRcSettings(const ModelInfo& model, const std::string& path, OptionTable* table,
                    RcMedia* media) {
  RcFile rc;
  if (FindOptionByName(model.pszMediaKey) < 0) {
    rc.other_media_key = model.pszMediaKey;
  }
  const auto apply = [&](const RcSetting& setting) {
    media->bMediaLine = media->bMediaLine || setting.nPosition == kMediaPosition;
    ApplyRcSetting(setting, *table, &media->text);
  };
  if (!ReadFileBy(path, [&] { return ReadRcFile(path.c_str(), &rc, apply) == 0; })) {
    return false;
  }
  if (rc.bMalformed) {
    Diagnose("%s: invalid printer name at rc-file", path.c_str());
    return false;
  }
  media->other_value = rc.other_media_value;
  return true;
}

// The media setting as the rc file has it. The model's own media key counts
// first: a roll-label model's filters read "MediaSize", which kxformatlpr
// writes when it deletes the format that Media named. Then the Media line:
// a standard item, or a custom label's spec id given as the label's name,
// which selects it. With neither line the setting is empty: the report
// names no medium that the file does not.
PrintSetting MediaSetting(const ModelInfo& model, const RcParam& param, const RcMedia& media,
                          const CustomLabelList& labels, LabelReport* report) {
  PrintSetting setting;
  setting.option = param.pszCommand;
  setting.key = param.pszName;
  if (media.other_value) {
    setting.key = model.pszMediaKey;
    setting.value = *media.other_value;
  } else if (!media.bMediaLine) {
    setting.key.clear();
  } else if (param.nIndex >= 0 && param.nIndex < param.nItemCount) {
    setting.value = param.ppszItemValue[param.nIndex];
  } else if (const int32_t label = labels.FindBySpecId(media.text); label >= 0) {
    setting.value = labels[label].szLabelName;
    for (LabelFormat& format : report->formats) {
      format.selected = format.selected || format.spec_id == media.text;
    }
  } else {
    setting.value = media.text;
    report->disagreements.push_back("the rc file's Media value \"" + media.text +
                                    "\" names no format of the func file and no standard "
                                    "medium");
  }
  report->media_key = setting.key;
  return setting;
}

// The settings of the option table, Media's as MediaSetting gives it.
void CollectSettings(const ModelInfo& model, const OptionTable& table,
                     const CustomLabelList& labels, const RcMedia& media, LabelReport* report) {
  for (int position = 0; position < kParamCount; ++position) {
    const RcParam& param = table[static_cast<size_t>(position)];
    PrintSetting setting;
    setting.option = param.pszCommand;
    setting.key = param.pszName;
    if (position == kMediaPosition) {
      setting = MediaSetting(model, param, media, labels, report);
    } else if (OptionKind(position) == kParamNumerical) {
      setting.numeric = true;
      setting.value = std::to_string(param.nValue);
    } else if (param.nIndex >= 0 && param.nIndex < param.nItemCount) {
      setting.value = param.ppszItemValue[param.nIndex];
    }
    setting.allowed_items = EnabledItemValues(param);
    setting.min = param.nMin;
    setting.max = param.nMax;
    report->settings.push_back(setting);
  }
}

// The disagreements of the formats: a file without a format's line. A
// format whose func file line kxprintset passes over is told of already.
void FindDisagreements(const ReportPaths& paths, bool with_ppd, const SpecIdSet& passed_over,
                       LabelReport* report) {
  const std::string* file_paths[kFormatFileCount] = {&paths.func, &paths.paperinf,
                                                     &paths.imaging_area, &paths.ppd};
  for (const LabelFormat& format : report->formats) {
    for (int file = 0; file < kFormatFileCount; ++file) {
      const bool told =
          file == static_cast<int>(FormatFile::kFunc) && passed_over.contains(format.spec_id);
      if (!format.in_file[file] && !told &&
          (file != static_cast<int>(FormatFile::kPpd) || with_ppd)) {
        report->disagreements.push_back("format \"" + format.name + "\" (" + format.spec_id +
                                        ") is missing from the " + kFileTitles[file] + " " +
                                        *file_paths[file]);
      }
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
                     LabelReport* report) {
  report->model = model.pszId;
  report->model_name = model.pszModelName;
  report->tape_model = !IsRollLabelModel(model.nModelType);
  report->printer = printer;
  report->ppd_used = !paths.ppd.empty();
  FuncFile func;
  func.nMaxLabelLines = kMaxReportFormats;
  if (!ReadFileBy(paths.func, [&] { return ReadFuncFile(paths.func.c_str(), &func) == 0; })) {
    return false;
  }
  FormatSet set;
  SpecIdSet passed_over;
  TakeFuncFormats(func, &set, &passed_over, report);
  if (!ReadPaperinfFormats(paths.paperinf, &set) ||
      !ReadImagingAreaFormats(paths.imaging_area, &set) ||
      (report->ppd_used && !ReadPpdFormats(paths.ppd, &set))) {
    return false;
  }
  report->formats = std::move(set.formats());
  for (LabelFormat& format : report->formats) {
    const std::string tag = format.spec_id.substr(kTapeTagOffset, kTapeTagLength);
    format.tape = TapeOf(tag);
    format.tape_shape = FindTapeShape(tag);
    format.width_mm = HexField(format.spec_id, kWidthOffset, 2);
    format.height_mm = HexField(format.spec_id, kLengthOffset, 3);
    FindWidthRequests(model, &format);
  }
  RcMedia media;
  if (!ReadRcSettings(model, paths.rc, &func.options, &media)) {
    return false;
  }
  FindDisagreements(paths, report->ppd_used, passed_over, report);
  CollectSettings(model, func.options, func.labels, media, report);
  return true;
}
