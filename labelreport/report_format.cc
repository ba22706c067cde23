// Printing a report.
#include "labelreport/report_format.h"

#include <algorithm>
#include <cstdio>

#include "common/json_text.h"
#include "common/visible_text.h"

namespace {

// Turns a finished LabelReport into text: an aligned table, a JSON document or a plain list of
// disagreements. The functions build and return strings; they open no file and print nothing
// themselves. Table cells pass through VisibleText and then AlignColumns, while JSON strings pass
// through JsonString, which does its own escaping. The ppd_used flag steers all three outputs, so
// that a PPD nobody read is not taken for one that lacks a format. This array and the in_file
// flags share one index order, that of FormatFile.
constexpr const char* kFileNames[kFormatFileCount] = {"func", "paperinf", "imaging_area", "ppd"};

// Characters of a text as a terminal shows them: every byte that does not
// continue a UTF-8 sequence.
size_t DisplayWidth(std::string_view text) {
  // Continuation bytes have the top bits 10, so "é" (C3 A9) counts once: A9 & C0 is 80 and is
  // skipped.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

// The rows with the control characters of each cell made visible: names,
// media and spec ids come from files that other users may write.
std::vector<std::vector<std::string>> Visible(std::vector<std::vector<std::string>> rows) {
  // The rows arrive by value, so the escapes land in a copy and the caller's cells keep their raw
  // bytes.
  for (auto& row : rows) {
    for (std::string& cell : row) {
      cell = VisibleText(cell);
    }
  }
  return rows;
}

std::string Quoted(std::string_view key) {
  return JsonString(key) + ": ";
}

// What an option takes, keyed like "settings": {"min": 1, "max": 999} for a
// numeric option, the list of its enabled item values for the others.
std::string AllowedJson(const PrintSetting& setting) {
  // Drops the leading "-", so "-copy" becomes "copy". The option must not be empty, since
  // substr(1) throws on an empty string.
  std::string json = Quoted(setting.option.substr(1));
  if (setting.numeric) {
    return json + "{\"min\": " + std::to_string(setting.min) +
           ", \"max\": " + std::to_string(setting.max) + "}";
  }
  json += "[";
  for (size_t i = 0; i < setting.allowed_items.size(); ++i) {
    json += (i == 0 ? "" : ", ") + JsonString(setting.allowed_items[i]);
  }
  return json + "]";
}

// A name's bytes, when some are not part of valid UTF-8, as a reader of the
// JSON needs them to act on the name: the bytes in hex, and a display text
// with each stray byte written as "\xc9". Empty for a UTF-8 name, whose
// "name" already holds its bytes.
std::string LosslessNameFields(std::string_view name) {
  bool utf8 = true;
  std::string hex;
  std::string display;
  // Room for the longest escape, "\xc9": four characters and the ending NUL.
  char escape[8];
  for (size_t at = 0; at < name.size();) {
    const size_t length = Utf8SequenceLength(name, at);
    if (length == 0) {
      utf8 = false;
      // The cast keeps a byte above 7F from being sign-extended, which would print ffffffc9
      // instead of c9.
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(name[at]));
      display += escape;
    } else {
      display.append(name.substr(at, length));
    }
    // A length of 0 marks a stray byte. It still has to advance the walk by one, or the loop would
    // never end.
    const size_t step = length == 0 ? 1 : length;
    // Valid and stray bytes both go into the hex, so it holds the whole name: the bytes 41 C9 give
    // "41c9", beside the display text "A\xc9".
    for (size_t i = at; i < at + step; ++i) {
      std::snprintf(escape, sizeof escape, "%02x", static_cast<unsigned char>(name[i]));
      hex += escape;
    }
    at += step;
  }
  if (utf8) {
    return "";
  }
  // The trailing comma lets the caller append the result between two fields unconditionally; an
  // empty result leaves the list well formed.
  return Quoted("name_hex") + JsonString(hex) + ", " + Quoted("name_text") + JsonString(display) +
         ", ";
}

std::string FormatJsonFormat(const LabelFormat& format, bool with_ppd) {
  std::string json = "    {";
  json += Quoted("name") + JsonString(format.name) + ", ";
  json += LosslessNameFields(format.name);
  json += Quoted("spec_id") + JsonString(format.spec_id) + ", ";
  json += Quoted("tape") + JsonString(format.tape) + ", ";
  json += Quoted("tape_width_mm") +
          (format.tape_shape ? JsonNumber(format.tape_shape->tape_width_mm) : "null") + ", ";
  // False also covers a tape without a known shape; a reader can tell that case by the null in
  // tape_width_mm.
  json += Quoted("heat_shrink") +
          (format.tape_shape && format.tape_shape->heat_shrink ? "true" : "false") + ",\n     ";
  json += Quoted("width_mm") + std::to_string(format.width_mm) + ", ";
  json += Quoted("height_mm") + std::to_string(format.height_mm) + ",\n     ";
  json += Quoted("width_requests");
  // The range is written only when both ends are known, otherwise as null, so a reader never gets
  // half a range.
  if (format.min_width_request && format.max_width_request) {
    json += "{" + Quoted("min") + std::to_string(*format.min_width_request) + ", " + Quoted("max") +
            std::to_string(*format.max_width_request) + "}";
  } else {
    json += "null";
  }
  json += ",\n     " + Quoted("files") + "{";
  for (int file = 0; file < kFormatFileCount; ++file) {
    const bool is_ppd = file == static_cast<int>(FormatFile::kPpd);
    json += Quoted(kFileNames[file]);
    // Null means that the PPD was not consulted, false that it was read and has no line for the
    // format.
    json += is_ppd && !with_ppd ? "null" : format.in_file[file] ? "true" : "false";
    // The PPD entry closes the "files" object, so kPpd has to stay the last index of FormatFile.
    json += is_ppd ? "}, " : ", ";
  }
  json += Quoted("selected") + (format.selected ? "true" : "false") + "}";
  return json;
}

}  // namespace

std::string AlignColumns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; the max keeps a short row from cutting off the widths of columns
    // already measured.
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], DisplayWidth(row[column]));
    }
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t column = 0; column < row.size(); ++column) {
      line += row[column];
      if (column + 1 < row.size()) {
        // The subtraction cannot wrap below zero, because the first pass measured these same
        // cells. With "OPTION" (6) as the widest, "-copy" (5) gets 6 - 5 + 2 = 3 blanks.
        line.append(widths[column] - DisplayWidth(row[column]) + 2, ' ');
      }
    }
    text += line + "\n";
  }
  return text;
}

std::string FormatReportTable(const LabelReport& report) {
  const bool with_ppd = report.ppd_used;
  std::string text = "Custom label formats of " + report.model;
  if (with_ppd) {
    text += " and the PPD of " + report.printer + ":\n";
  } else if (!report.printer.empty()) {
    text += " (kxformatcups leaves the PPD of " + report.printer + " alone):\n";
  } else {
    text += ":\n";
  }
  if (report.formats.empty()) {
    text += "(none)\n";
  } else {
    // The headings are an ordinary first row, so they count towards the column widths.
    std::vector<std::vector<std::string>> rows = {{"NAME", "SPEC ID", "TAPE", "WIDTH", "HEIGHT",
                                                   "FUNC", "PAPERINF", "IMAGINGAREA", "PPD",
                                                   "MEDIA"}};
    for (const LabelFormat& format : report.formats) {
      rows.push_back(
          {format.name, format.spec_id, format.tape, std::to_string(format.width_mm) + " mm",
           std::to_string(format.height_mm) + " mm", YesNo(format.in_file[0]),
           YesNo(format.in_file[1]), YesNo(format.in_file[2]),
           with_ppd ? YesNo(format.in_file[3]) : "-", format.selected ? "selected" : ""});
    }
    // Escaping comes before aligning: an escape is longer than the character it replaces, and
    // widths measured earlier would be too small.
    text += AlignColumns(Visible(rows));
  }
  text += "\nPrint settings of " + report.model + ":\n";
  std::vector<std::vector<std::string>> rows = {{"OPTION", "RC KEY", "SETTING"}};
  for (const PrintSetting& setting : report.settings) {
    // An empty key means that the rc file has no line for this option, so the table says so
    // instead of showing a value.
    if (setting.key.empty()) {
      rows.push_back({setting.option, "-", "(no line in the rc file)"});
    } else {
      rows.push_back({setting.option, setting.key, setting.value});
    }
  }
  text += AlignColumns(Visible(rows));
  if (!report.disagreements.empty()) {
    text += "\nDisagreements:\n";
    for (const std::string& disagreement : report.disagreements) {
      text += VisibleText(disagreement) + "\n";
    }
  }
  return text;
}

std::string FormatReportJson(const LabelReport& report) {
  const bool with_ppd = report.ppd_used;
  const bool with_printer = !report.printer.empty();
  std::string json = "{\n";
  json += "  " + Quoted("version") + std::to_string(kReportJsonVersion) + ",\n";
  json += "  " + Quoted("model") + JsonString(report.model) + ",\n";
  json += "  " + Quoted("model_name") + JsonString(report.model_name) + ",\n";
  json += "  " + Quoted("tape_model") + (report.tape_model ? "true" : "false") + ",\n";
  json += "  " + Quoted("printer") + (with_printer ? JsonString(report.printer) : "null") + ",\n";
  json += "  " + Quoted("ppd_used") + (with_ppd ? "true" : "false") + ",\n";
  json += "  " + Quoted("formats") + "[";
  for (size_t i = 0; i < report.formats.size(); ++i) {
    // The separator goes in front of each element, which leaves no comma after the last one, as
    // JSON demands.
    json += (i == 0 ? "\n" : ",\n") + FormatJsonFormat(report.formats[i], with_ppd);
  }
  json += report.formats.empty() ? "],\n" : "\n  ],\n";
  json += "  " + Quoted("settings") + "{";
  for (size_t i = 0; i < report.settings.size(); ++i) {
    const PrintSetting& setting = report.settings[i];
    // kxprintset's switch without its "-", such as "copy".
    json += (i == 0 ? "\n    " : ",\n    ") + Quoted(setting.option.substr(1));
    // A numeric value is inserted without quotes, so its text must already be a valid JSON number.
    json += setting.numeric ? setting.value : JsonString(setting.value);
  }
  json += "\n  },\n";
  // The rc key of the media setting: "Media", a roll-label model's
  // "MediaSize", or null when the rc file names no media (then "" above).
  json += "  " + Quoted("media_key") +
          (report.media_key.empty() ? "null" : JsonString(report.media_key)) + ",\n";
  json += "  " + Quoted("allowed") + "{";
  for (size_t i = 0; i < report.settings.size(); ++i) {
    // Uses the same keys in the same order as "settings", so a reader can look up an option's
    // value and its limits under one name.
    json += (i == 0 ? "\n    " : ",\n    ") + AllowedJson(report.settings[i]);
  }
  json += "\n  },\n";
  json += "  " + Quoted("disagreements") + "[";
  for (size_t i = 0; i < report.disagreements.size(); ++i) {
    json += (i == 0 ? "\n    " : ",\n    ") + JsonString(report.disagreements[i]);
  }
  json += report.disagreements.empty() ? "]\n" : "\n  ]\n";
  return json + "}\n";
}

std::string FormatReportCheck(const LabelReport& report) {
  if (report.disagreements.empty()) {
    // The PPD is named only if it was read, so the sentence claims agreement for no file that was
    // left out.
    return "The files of " + report.model +
           (report.ppd_used ? " and the PPD of " + report.printer : "") + " agree.\n";
  }
  std::string text;
  for (const std::string& disagreement : report.disagreements) {
    // Disagreements can quote label names; with control characters escaped, a newline in a name
    // cannot split one disagreement into two lines.
    text += VisibleText(disagreement) + "\n";
  }
  return text;
}
