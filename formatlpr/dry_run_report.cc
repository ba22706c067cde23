/*
 * Turns the record of a trial run into text: FormatDryRunJson for programs, FormatDryRunSummary
 * for a person. Both read the request out of an optional that may be empty, so each settles that
 * case before using its fields. The files are walked by one index, which selects the same file in
 * kFileNames, dry.paths and dry.would_change. The JSON is put together by hand from small helpers
 * that return finished or, in the case of Sizes, still open pieces.
 */
#include "formatlpr/dry_run_report.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "common/json_text.h"
#include "common/models.h"
#include "formatlpr/label_change.h"
#include "formatlpr/model_change.h"
#include "labelformat/tapes.h"

namespace {

// Each file: its member in the JSON document and its title in the summary.
struct FileNames {
  const char* json;
  const char* title;
};
// Rows are found by position, so their order must follow the RunFile values. The array's size is
// fixed by kRunFileCount, so a forgotten row would compile and leave null pointers.
constexpr FileNames kFileNames[kRunFileCount] = {
    {"ppd", "PPD"},
    {"func", "func"},
    {"paperinf", "paperinf"},
    {"rc", "rc"},
    {"imaging_area", "ImagingArea"},
};

const char* OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kDone:
      return "done";
    case RunOutcome::kNotFound:
      return "not_found";
    case RunOutcome::kFailed:
      return "failed";
    case RunOutcome::kUsage:
      return "usage";
    case RunOutcome::kInvalidModel:
      return "invalid_model";
  }
  // Reached only by a value that matches none of the cases above.
  return "failed";
}

// The tape as kxlabels names it: the spec id's tag without its underscores.
std::string TapeOfTag(std::string_view tag) {
  // Every underscore goes, not just padding at the end: "kxS12mm__" gives "kxS12mm".
  std::string tape(tag);
  std::erase(tape, '_');
  return tape;
}

// Only the key is quoted here. The value must already be JSON text, so a string has to pass
// through JsonString first.
std::string Member(std::string_view key, const std::string& value) {
  return JsonString(key) + ": " + value;
}

// The flag decides, not the text: an empty string that was given comes out as "" and not as null.
std::string TextOrNull(const std::string& text, bool given) {
  return given ? JsonString(text) : "null";
}

const char* Bool(bool value) {
  return value ? "true" : "false";
}

// Leaves the object open so that MadeJson can append more members; the caller must add the closing
// brace.
std::string Sizes(int64_t width, int64_t height) {
  return "{" + Member("width_mm", std::to_string(width)) + ", " +
         Member("height_mm", std::to_string(height));
}

// "made": the size, the tape and the dots the add would write.
std::string MadeJson(const LprLabelRequest& request) {
  const std::string_view tag = SpecIdTagOf(request);
  // A tag without a known shape still gives a full object, with tape_width_mm null and heat_shrink
  // false.
  const std::optional<TapeShape> shape = FindTapeShape(tag);
  return Sizes(request.nWidthMm, request.nHeightMm) + ", " +
         Member("tape", JsonString(TapeOfTag(tag))) + ", " + Member("tape_tag", JsonString(tag)) +
         ", " + Member("dots", std::to_string(request.nWidthDots)) + ", " +
         Member("tape_width_mm", shape ? JsonNumber(shape->tape_width_mm) : "null") + ", " +
         Member("heat_shrink", Bool(shape && shape->heat_shrink)) + "}";
}

std::string FilesJson(const DryRun& dry) {
  std::string json = "{";
  for (int file = 0; file < kRunFileCount; ++file) {
    // The comma goes before each entry but the first, since JSON allows none after the last.
    json += file == 0 ? "\n    " : ",\n    ";
    json += Member(kFileNames[file].json, "{" + Member("path", JsonString(dry.paths[file])) + ", " +
                                              Member("would_change", Bool(dry.would_change[file])));
    if (file == Index(RunFile::kPpd)) {
      json += ", " + Member("left_alone", Bool(dry.ppd_left_alone));
    }
    json += "}";
  }
  return json + "\n  }";
}

std::string NotesJson(const std::vector<std::string>& notes) {
  std::string json = "[";
  for (size_t i = 0; i < notes.size(); ++i) {
    json += (i == 0 ? "\n    " : ",\n    ") + JsonString(notes[i]);
  }
  // An empty list closes on the same line, as "[]".
  return json + (notes.empty() ? "]" : "\n  ]");
}

// What the summary says of a file.
const char* FileFate(const DryRun& dry, int file) {
  // Tested before would_change, so it wins in the summary; the JSON gives both flags.
  if (file == Index(RunFile::kPpd) && dry.ppd_left_alone) {
    return "left alone";
  }
  return dry.would_change[file] ? "would change" : "unchanged";
}

std::string SizeLine(const LprLabelRequest& request) {
  char line[256];
  if (IsRollLabelModel(request.nModelType)) {
    // The casts make the arguments match %lld whatever integer type the request uses.
    std::snprintf(line, sizeof line, "Size: %lld x %lld mm, as asked (a roll-label model)\n",
                  static_cast<long long>(request.nWidthMm),
                  static_cast<long long>(request.nHeightMm));
  } else {
    // A width of 12 fitted to 10 reads "Size: 10 x 50 mm (asked 12 x 50 mm)".
    std::snprintf(
        line, sizeof line, "Size: %lld x %lld mm (asked %lld x %lld mm), tape %s, %lld dots\n",
        static_cast<long long>(request.nWidthMm), static_cast<long long>(request.nHeightMm),
        static_cast<long long>(request.nAskedWidthMm),
        static_cast<long long>(request.nAskedHeightMm), request.szTapeTag.c_str(),
        static_cast<long long>(request.nWidthDots));
  }
  return line;
}

}  // namespace

std::string FormatDryRunJson(const DryRun& dry) {
  const bool known = dry.request.has_value();
  const bool add = known && dry.action == LprAction::kAdd;
  // Without a request an empty one stands in, so the fields below can be read; known and add keep
  // its values out of the document.
  const LprLabelRequest request = known ? *dry.request : LprLabelRequest{};
  std::string action = "null";
  if (known) {
    action = JsonString(add ? "add" : "delete");
  }
  std::string spec_id = "null";
  // An add shows the layout of the id to come, a delete the id it found, and null means there is
  // neither.
  if (add) {
    spec_id = JsonString(SpecIdLayout(request));
  } else if (!dry.deleted_spec_id.empty()) {
    spec_id = JsonString(dry.deleted_spec_id);
  }

  std::string json = "{\n";
  json += "  " + Member("version", std::to_string(kDryRunJsonVersion)) + ",\n";
  json += "  " + Member("action", action) + ",\n";
  json += "  " + Member("outcome", JsonString(OutcomeName(dry.outcome))) + ",\n";
  json += "  " + Member("status", std::to_string(dry.status)) + ",\n";
  // Taken from the record and not the request, so a model can be named even when there is no
  // request.
  json += "  " + Member("model", TextOrNull(dry.model, !dry.model.empty())) + ",\n";
  json += "  " + Member("printer", TextOrNull(request.szPrinter, known)) + ",\n";
  json += "  " + Member("name", TextOrNull(request.szLabelName, known)) + ",\n";
  // The + binds tighter than ?:, so the brace closes Sizes only and null stays bare.
  json += "  " +
          Member("requested",
                 add ? Sizes(request.nAskedWidthMm, request.nAskedHeightMm) + "}" : "null") +
          ",\n";
  json += "  " + Member("made", add ? MadeJson(request) : "null") + ",\n";
  json += "  " + Member("spec_id", spec_id) + ",\n";
  json += "  " + Member("files", known ? FilesJson(dry) : "null") + ",\n";
  json += "  " + Member("pending_change", Bool(dry.pending_change)) + ",\n";
  json += "  " +
          Member("journal", known ? "{" + Member("path", JsonString(dry.journal_path)) + ", " +
                                        Member("max_bytes", std::to_string(kMaxJournalBytes)) + "}"
                                  : "null") +
          ",\n";
  json += "  " + Member("notes", NotesJson(dry.notes)) + ",\n";
  json += "  " + Member("stdout", JsonString(dry.out)) + "\n";
  return json + "}\n";
}

std::string FormatDryRunSummary(const DryRun& dry) {
  // Must come before the dereference below.
  if (!dry.request) {
    return "";
  }
  const LprLabelRequest& request = *dry.request;
  const bool add = dry.action == LprAction::kAdd;
  std::string text = std::string("Dry run, nothing changed: ") + (add ? "an add" : "a delete") +
                     " of \"" + request.szLabelName + "\" on " + request.szModel + ", printer " +
                     request.szPrinter + "\n";
  if (add) {
    text += SizeLine(request);
    text += "Spec id: " + SpecIdLayout(request) + " (\"?\": the clock's, when it is made)\n";
  } else {
    text += "Spec id: " + dry.deleted_spec_id + "\n";
  }
  for (int file = 0; file < kRunFileCount; ++file) {
    char line[64];
    // The padding fits the longest words, "would change" (12) and "ImagingArea" (11), so this part
    // takes 29 characters of the 64. The path is appended outside the buffer, whatever its length.
    std::snprintf(line, sizeof line, "  %-12s  %-11s  ", FileFate(dry, file),
                  kFileNames[file].title);
    text += line + dry.paths[file] + "\n";
  }
  text += "Undo journal: " + dry.journal_path + ", at most " + std::to_string(kMaxJournalBytes) +
          " bytes\n";
  return text;
}
