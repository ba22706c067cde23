// What kxlabels reports of a model: its custom label formats, where each one
// is written, and the print settings of its rc file.
//
// A format is known by its spec id. The func file names the formats that
// kxprintset offers; a spec id that only the paperinf, ImagingArea or PPD
// file holds is a format too, one that is missing from the func file. Each
// format's tape and size are read from its spec id, which records them as
// kxformatlpr settled them.
//
// The report is read without changing anything: no debug log, no rc name
// file, nothing rewritten. The caller holds the locks of labelreport/report_lock.h
// while it reads, so that no run of the tools is seen half done.
#ifndef KX_LABELREPORT_LABEL_REPORT_H_
#define KX_LABELREPORT_LABEL_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/models.h"
#include "labelformat/tapes.h"

// The files of a model that hold a format's lines, in the order a report
// lists them.
enum class FormatFile { kFunc, kPaperinf, kImagingArea, kPpd };
constexpr int kFormatFileCount = 4;

struct LabelFormat {
  std::string name;  // as the func file gives it (else the first file that names it)
  std::string spec_id;
  std::string tape;  // the tape's Media item, such as "kxS12mm" (labelformat/tapes.h)
  // The full width and family of the tape, for a tag of a tape of the
  // tables (none for "kxRoll" and "kxCustom").
  std::optional<TapeShape> tape_shape;
  int64_t width_mm = 0;
  int64_t height_mm = 0;
  // The requested widths that kxformatlpr fits to this very tape and width,
  // when any does (a width above the tape's printable width becomes it).
  std::optional<int64_t> min_width_request;
  std::optional<int64_t> max_width_request;
  // Whether each file holds the format's line; the PPD only when a printer
  // was given.
  bool in_file[kFormatFileCount] = {};
  bool selected = false;  // the rc file's Media value is its spec id
};

// One print option as kxprintset reads it from the rc file.
struct PrintSetting {
  std::string option;  // kxprintset's switch, such as "-copy"
  // The rc file's key, such as "Copies"; for the media the key its value was
  // read from ("Media", or a roll-label model's "MediaSize"), empty when the
  // file names no media.
  std::string key;
  std::string value;  // a custom label's name for its spec id
  bool numeric = false;
  // What kxprintset takes for the option, as the func file allows it: the
  // range of a numeric option, the enabled item values of a selection (for
  // Media the standard items; the custom formats are the report's).
  int min = 0;
  int max = 0;
  std::vector<std::string> allowed_items;
};

struct LabelReport {
  std::string model;        // the model id, such as "lt7100"
  std::string model_name;   // the model's own name, such as "LT-7100"
  bool tape_model = false;  // a tape printer, whose formats a queue's PPD holds too
  std::string printer;      // empty when none was given
  // The PPD of `printer` was read: one was given, and kxformatcups serves
  // the model (it leaves the PPD of a roll-label model alone, so that PPD
  // holds no format and none is expected there).
  bool ppd_used = false;
  std::vector<LabelFormat> formats;    // func file order, then the others
  std::vector<PrintSetting> settings;  // kxprintset's table order
  // The rc key that the media setting was read from, empty for none.
  std::string media_key;
  // The disagreements between the files, one sentence each.
  std::vector<std::string> disagreements;
};

// The paths a report reads; `root` is put in front of each (tests use a
// scratch folder, an installed system none). `ppd` is empty when the report
// does not use the PPD: no printer, or a model kxformatcups does not serve.
struct ReportPaths {
  std::string func, paperinf, imaging_area, rc, ppd;
};
ReportPaths PathsOfReport(const ModelInfo& model, std::string_view printer,
                          std::string_view root = kInstalledRoot);

// The most formats a report holds, and the most format lines it keeps of
// each file: a report of more is refused, so that kxlabels' memory and its
// JSON document stay bounded whatever another user writes into the files.
constexpr size_t kMaxReportFormats = 100000;

// Reads the report of `model` (and of the PPD in `paths`, when it has one).
// False, after a line on standard error that names the file
// (common/diagnostics.h), when a file that must be there cannot be read: the
// func and rc files, and the PPD of a printer that was named; when memory
// runs out while a file is read; when the rc file's header is malformed;
// and when the files hold more than kMaxReportFormats formats. A paperinf or
// ImagingArea file that does not exist holds no format.
bool ReadLabelReport(const ModelInfo& model, std::string_view printer, const ReportPaths& paths,
                     LabelReport* report);

#endif  // KX_LABELREPORT_LABEL_REPORT_H_
