// How kxformatlpr --dry-run tells what it found (formatlpr/dry_run.h): a
// JSON document for programs (its shape is in kxformatlpr(8)), or a short
// summary for a person.
#ifndef KX_FORMATLPR_DRY_RUN_REPORT_H_
#define KX_FORMATLPR_DRY_RUN_REPORT_H_

#include <string>

#include "formatlpr/dry_run.h"

// The version of the JSON document's shape; a change that could break a
// reader gets a new one.
constexpr int kDryRunJsonVersion = 1;

std::string FormatDryRunJson(const DryRun& dry);

// A few lines: the request, the size and tape, the spec id, and what
// becomes of each file. For a run that would be done.
std::string FormatDryRunSummary(const DryRun& dry);

#endif  // KX_FORMATLPR_DRY_RUN_REPORT_H_
