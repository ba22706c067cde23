// The change of one custom label format on both spoolers' files: a delete,
// or an add, which replaces a format of the same name.
//
// ChangeLabelFormat reads as the manual page tells an add or a delete:
//   1. kxformatcups takes the format of that name out of the queue's PPD;
//   2. the format is looked up by its name in the func file and then in
//      the paperinf file, whose spec id rules from there (a paperinf file
//      that holds no line of it, or does not exist, leaves the func file's,
//      and standard error says so);
//   3. the new func, paperinf, rc and ImagingArea files are prepared, each
//      in one pass: the lines holding the old spec id go (rc lines fall
//      back to the model's default media, or, before an add, move their
//      selection to the new spec id), and an add writes its own lines;
//   4. an add has kxformatcups put the new format in the PPD, under the
//      spec id of the spooler-side lines;
//   5. the prepared files are put in place, in that order.
// Step 5 is the last. A dry run is the same change in RewriteMode::kPreview
// (labelformat/rewrite.h): kxformatcups is previewed by its own code, the
// files are prepared and compared, and nothing is put in place. So a dry
// run cannot say something the change would not do.
//
// A file whose new bytes are its old ones is left alone, in both modes.
// Putting the files back after a failure is the caller's part
// (formatlpr/model_change.h).
#ifndef KX_FORMATLPR_LABEL_CHANGE_H_
#define KX_FORMATLPR_LABEL_CHANGE_H_

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/models.h"
#include "common/replace_file.h"
#include "formatlpr/lpr_request.h"
#include "labelformat/rewrite.h"

// The result of an add to a func file without a "[CustomTape]" line: the
// label would be listed nowhere, so the add stops there.
constexpr int kNoCustomTapeSection = -3;

// The func file line under which custom labels are listed.
constexpr std::string_view kCustomTapeSection = "[CustomTape]";

enum class LabelAction { kDelete, kAdd };

// The files a change may change, in the order it changes them.
enum class RunFile { kPpd, kFunc, kPaperinf, kRc, kImagingArea };
constexpr int kRunFileCount = 5;

// The place of `file` in the tables indexed by RunFile.
constexpr int Index(RunFile file) {
  return static_cast<int>(file);
}

// How the change is made.
struct ChangeSteps {
  RewriteMode mode = RewriteMode::kReplace;
  // Starts kxformatcups with `args` (or previews it) and waits: 0 when it
  // ended with status 0, -2 for anything else, -1 (errno set, said on
  // standard error) when it must not be started. `ppd_changed` is set
  // when it changed (would change) the PPD.
  std::function<int(const std::vector<std::string>& args, bool* ppd_changed)> run_cups_tool;
  // What is told before the model file at a path is put in place (the
  // journal's note); none when empty.
  std::function<ReplaceFile::BeforeRename(const std::string& path)> before_rename;
};

// What the change did, or in a dry run would do.
struct ChangeReport {
  bool changed[kRunFileCount] = {};
  std::string spec_id;  // of the format taken out; empty when none was
};

// Makes the change of `action` for `request`, as told above. Returns 0
// done; 1 a delete of a name in no func line (the PPD as kxformatcups left
// it, no model file changed); -1 a file could not be read or replaced,
// errno tells why and standard error names it; -2 kxformatcups failed (or
// what run_cups_tool gave);
// kNoCustomTapeSection; kSpecIdNamesAnother (formatlpr/spec_id_delete.h)
// before anything is changed. On any failure no model file is changed.
int ChangeLabelFormat(const LprLabelRequest& request, LabelAction action, const ChangeSteps& steps,
                      ChangeReport* report, std::string_view root = kInstalledRoot);

// The tag field of the request's spec id: its tape's tag, or on the
// roll-label models, which have no tape, a tag of their own.
std::string_view SpecIdTagOf(const LprLabelRequest& request);

// The spec id an add of the request makes, with its clock fields left open
// as "?" (what a dry run tells of it).
std::string SpecIdLayout(const LprLabelRequest& request);

#endif  // KX_FORMATLPR_LABEL_CHANGE_H_
