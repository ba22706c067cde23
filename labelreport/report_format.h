// The three ways kxlabels prints a report: an aligned table for a person,
// one JSON document for programs (its shape is in kxlabels(8)), and the
// disagreements alone for --check. The table and the disagreements show
// control characters as visible escapes (common/visible_text.h); the JSON
// escapes them as JSON does.
#ifndef KX_LABELREPORT_REPORT_FORMAT_H_
#define KX_LABELREPORT_REPORT_FORMAT_H_

#include <string>
#include <string_view>
#include <vector>

#include "labelreport/label_report.h"

// The version of the JSON document's shape; a change that could break a
// reader gets a new one.
constexpr int kReportJsonVersion = 1;

std::string FormatReportTable(const LabelReport& report);
std::string FormatReportJson(const LabelReport& report);
// One line per disagreement, or one line saying that the files agree.
std::string FormatReportCheck(const LabelReport& report);

// Pieces, for the tests.
// Rows as columns aligned by the characters (not bytes) of UTF-8 text, two
// blanks apart; the last column is not padded.
std::string AlignColumns(const std::vector<std::vector<std::string>>& rows);

#endif  // KX_LABELREPORT_REPORT_FORMAT_H_
