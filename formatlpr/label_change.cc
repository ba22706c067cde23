#include "formatlpr/label_change.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/diagnostics.h"
#include "formatlpr/spec_id_delete.h"
#include "labelformat/lines.h"
#include "labelformat/specid.h"
#include "modelfiles/label_lines.h"
#include "modelfiles/setting_lines.h"
#include "modelfiles/spec_id_layout.h"

namespace {

// The arguments kxformatcups is started with for a delete and for an add.
std::vector<std::string> CupsDeleteArgs(const LprLabelRequest& request) {
  return {"-P", request.szPrinter, "-d", request.szLabelName, "-show", "1"};
}
std::vector<std::string> CupsAddArgs(const LprLabelRequest& request, const std::string& spec_id) {
  return {"-P",      request.szPrinter,
          "-n",      request.szLabelName,
          "-w",      std::to_string(request.nWidthMm),
          "-h",      std::to_string(request.nHeightMm),
          "-specid", spec_id,
          "-show",   "1"};
}

// The spec ids of a format: the func file's, by which it leaves the func
// file, and the paperinf file's, by which it leaves the others.
struct FormatIds {
  std::string func;
  std::string rest;
};

// Step 2: the spec ids of the format of the request's name, from the func
// file and then the paperinf file. 0 found or, for an add, not there (both
// empty); 1 a delete of a name in no func line; -1 a file could not be
// read.
int LookUpFormat(const LprLabelRequest& request, LabelAction action, std::string_view root,
                 FormatIds* ids) {
  std::string* spec_id = &ids->func;
  const std::string func = ModelFilePath(ModelFile::kFunc, request.szModel, root);
  switch (FindSpecIdByName(func, request.szLabelName, spec_id)) {
    case Lookup::kError:
      return FileFailed(func);
    case Lookup::kNotFound:
      spec_id->clear();
      return action == LabelAction::kDelete ? 1 : 0;
    case Lookup::kFound:
      break;
  }
  // The paperinf file names the format again; its spec id rules from here.
  const std::string paperinf = ModelFilePath(ModelFile::kPaperinf, request.szModel, root);
  std::string paperinf_spec_id;
  switch (FindSpecIdByName(paperinf, request.szLabelName, &paperinf_spec_id)) {
    case Lookup::kError:
      return FileFailed(paperinf);
    case Lookup::kNotFound:
      // Half a format is still a format: it goes from every file.
      Diagnose("%s holds no line of \"%s\"; it goes by the func file's spec id %s",
               paperinf.c_str(), request.szLabelName.c_str(), spec_id->c_str());
      break;
    case Lookup::kFound:
      ids->rest = paperinf_spec_id;
      return 0;
  }
  ids->rest = ids->func;
  return 0;
}

// True when the line, as far as a text search sees it, holds the spec id.
bool HoldsSpecId(const LineReader& line, std::string_view spec_id) {
  return !spec_id.empty() && line.text().find(spec_id) != std::string_view::npos;
}

// The line that selects a format as the model's media, as kxprintset
// writes it.
std::string MediaLine(const ModelInfo& model, std::string_view media) {
  return std::string(model.pszMediaKey) + "=" + std::string(media) + "\n";
}

// What one prepared file needs besides its rewrite: what the edits note.
struct Prepared {
  std::unique_ptr<Rewrite> rewrite;
  std::string path;
};

// Prepares the file at `path` with `edit` and `tail`; false (the failure
// said on standard error) when it cannot be.
bool Prepare(const std::string& path, RewriteMode mode, const LineEdit& edit, const TailEdit& tail,
             Prepared* prepared) {
  prepared->path = path;
  prepared->rewrite = std::make_unique<Rewrite>(mode);
  if (prepared->rewrite->Prepare(path, ReplaceFile::Options{}, edit, tail) != 0) {
    FileFailed(path);
    return false;
  }
  return true;
}

// The edit of a file whose lines holding `old_spec_id` go, with `added`
// (whole lines, or "") appended after its last line.
bool PrepareDropAndAppend(const std::string& path, RewriteMode mode, std::string_view old_spec_id,
                          const std::string& added, Prepared* prepared) {
  // The last byte of the last line kept: whether it is a newline counts.
  std::string last_end;
  return Prepare(
      path, mode,
      [&](const LineReader& line, FILE* copy) {
        if (HoldsSpecId(line, old_spec_id)) {
          return true;
        }
        last_end = line.line().substr(line.line().empty() ? 0 : line.line().size() - 1);
        return CopyLine(line, copy);
      },
      [&](FILE* copy) { return added.empty() || AppendAfter(last_end, added, copy); }, prepared);
}

// True when the rc line `line` (its line end included or not) selects the
// format `spec_id` as the model's media, as kxprintset reads a setting
// (modelfiles/setting_lines.h): the media key, "=" and the spec id, in a
// line of the line buffer, its blanks aside.
bool SelectsSpecId(std::string_view line, const ModelInfo& model, std::string_view spec_id) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  char setting[kLineBufferSize];
  if (line.size() >= sizeof setting) {
    return false;
  }
  std::memcpy(setting, line.data(), line.size());
  setting[line.size()] = '\0';
  return std::string(StripBlanks(setting)) ==
         std::string(model.pszMediaKey) + "=" + std::string(spec_id);
}

// The rc file's edit: a line that holds the old spec id falls back to the
// model's default media, but one that selects the format selects
// `new_spec_id` instead when an add replaces it (`kept` is set then).
bool PrepareRc(const std::string& path, RewriteMode mode, const ModelInfo& model,
               std::string_view old_spec_id, const std::string& new_spec_id, bool* kept,
               Prepared* prepared) {
  const std::string fallback = MediaLine(model, model.pszDefaultMedia);
  const std::string moved = MediaLine(model, new_spec_id);
  return Prepare(
      path, mode,
      [&](const LineReader& line, FILE* copy) {
        if (!HoldsSpecId(line, old_spec_id)) {
          return CopyLine(line, copy);
        }
        const bool keep = !new_spec_id.empty() && SelectsSpecId(line.text(), model, old_spec_id);
        *kept = *kept || keep;
        return WriteAll(keep ? moved : fallback, copy) >= 0;
      },
      nullptr, prepared);
}

// The spec id an add of the request makes when the clock reads zero: a
// dry run's, which reads no clock, as long as the real one.
std::string ZeroClockSpecId(const LprLabelRequest& request) {
  return MakeSpecId(SpecIdTagOf(request), request.szLabelName, request.nWidthMm, request.nHeightMm,
                    0, 0);
}

}  // namespace

std::string_view SpecIdTagOf(const LprLabelRequest& request) {
  return IsRollLabelModel(request.nModelType) ? std::string_view(kRollLabelTag)
                                              : std::string_view(request.szTapeTag);
}

std::string SpecIdLayout(const LprLabelRequest& request) {
  std::string spec_id = ZeroClockSpecId(request);
  spec_id.replace(kClockFieldsOffset, std::string::npos, kSpecIdLength - kClockFieldsOffset, '?');
  return spec_id;
}

int ChangeLabelFormat(const LprLabelRequest& request, LabelAction action, const ChangeSteps& steps,
                      ChangeReport* report, std::string_view root) {
  const bool add = action == LabelAction::kAdd;
  const ModelInfo& model = *request.pModel;
  bool ppd_changed = false;

  // 0. A delete by spec id takes the format of that spec id alone: the
  // name it was found by must still be that format's, and its alone.
  if (!request.szDeleteSpecId.empty() &&
      !SpecIdStillNamesFormat(ModelFilePath(ModelFile::kFunc, request.szModel, root),
                              request.szDeleteSpecId, request.szLabelName)) {
    return kSpecIdNamesAnother;
  }

  // 1. The PPD loses the format of that name.
  if (const int ended = steps.run_cups_tool(CupsDeleteArgs(request), &ppd_changed); ended != 0) {
    return ended;
  }

  // 2. The format's spec id.
  FormatIds old;
  if (const int found = LookUpFormat(request, action, root, &old); found != 0) {
    report->changed[Index(RunFile::kPpd)] = ppd_changed;
    return found;
  }
  report->spec_id = old.rest;
  const std::string& old_spec_id = old.rest;

  // 3. The new model files. An add's spec id comes from one reading of the
  // clock; a dry run reads none, writes the clock fields as zeros (the
  // lines are as long) and tells them as "?".
  const bool preview = steps.mode == RewriteMode::kPreview;
  const std::string new_spec_id = !add      ? ""
                                  : preview ? ZeroClockSpecId(request)
                                            : NewSpecId(SpecIdTagOf(request), request.szLabelName,
                                                        request.nWidthMm, request.nHeightMm);
  std::array<Prepared, kRunFileCount> files;
  const auto path_of = [&](ModelFile file) { return ModelFilePath(file, request.szModel, root); };

  bool listed = false;
  const std::string custom_line =
      add ? FormatCustomLabelLine(new_spec_id, request.szLabelName) : "";
  if (!Prepare(
          path_of(ModelFile::kFunc), steps.mode,
          [&](const LineReader& line, FILE* copy) {
            if (HoldsSpecId(line, old.func)) {
              return true;
            }
            if (!CopyLine(line, copy)) {
              return false;
            }
            if (!add || line.text().find(kCustomTapeSection) == std::string_view::npos) {
              return true;
            }
            listed = true;
            return AppendAfter(line.line(), custom_line, copy);
          },
          nullptr, &files[Index(RunFile::kFunc)])) {
    return -1;
  }
  if (add && !listed) {
    // A label listed nowhere would never be offered by kxprintset.
    return kNoCustomTapeSection;
  }

  const PaperinfValues values = IsRollLabelModel(request.nModelType)
                                    ? RollPaperinfValues(request.nWidthMm, request.nHeightMm)
                                    : TapePaperinfValues(request.nWidthDots, request.nHeightMm);
  const std::string paperinf = path_of(ModelFile::kPaperinf);
  // A delete of a format that a missing paperinf file never held leaves
  // it missing.
  const bool paperinf_missing = !add && access(paperinf.c_str(), F_OK) != 0 && errno == ENOENT;
  if (!paperinf_missing &&
      !PrepareDropAndAppend(
          paperinf, steps.mode, old_spec_id,
          add ? FormatPaperinfLine(new_spec_id, request.szLabelName, values.width, values.length)
              : "",
          &files[Index(RunFile::kPaperinf)])) {
    return -1;
  }

  // The rc file holds no line of a format that was not there.
  bool kept_selected = false;
  if (!old_spec_id.empty() &&
      !PrepareRc(path_of(ModelFile::kRc), steps.mode, model, old_spec_id, new_spec_id,
                 &kept_selected, &files[Index(RunFile::kRc)])) {
    return -1;
  }
  if (kept_selected) {
    Diagnose("%s: %s keeps \"%s\" selected, under its new spec id %s",
             files[Index(RunFile::kRc)].path.c_str(), model.pszMediaKey,
             request.szLabelName.c_str(),
             preview ? SpecIdLayout(request).c_str() : new_spec_id.c_str());
  }

  if (!PrepareDropAndAppend(
          path_of(ModelFile::kImagingArea), steps.mode, old_spec_id,
          add ? FormatImagingAreaLine(new_spec_id, request.nWidthDots, request.nHeightMm) : "",
          &files[Index(RunFile::kImagingArea)])) {
    return -1;
  }

  // 4. The PPD gains the new format.
  if (add) {
    if (const int ended = steps.run_cups_tool(CupsAddArgs(request, new_spec_id), &ppd_changed);
        ended != 0) {
      return ended;
    }
  }
  report->changed[Index(RunFile::kPpd)] = ppd_changed;

  // 5. The model files are put in place.
  for (int file = Index(RunFile::kFunc); file < kRunFileCount; ++file) {
    Prepared& prepared = files[file];
    if (prepared.rewrite == nullptr) {
      continue;
    }
    const bool changed = prepared.rewrite->changed();
    if (!prepared.rewrite->Commit(steps.before_rename ? steps.before_rename(prepared.path)
                                                      : nullptr)) {
      return FileFailed(prepared.path);
    }
    report->changed[file] = changed;
  }
  return 0;
}
