// kxformatlpr --dry-run [--json]: what a run with the same switches would
// do, told without doing it.
//
//   kxformatlpr_<model> --dry-run [--json] -P printer -n name -w width -h height
//   kxformatlpr_<model> --dry-run [--json] -P printer -d name
//
// The options may stand wherever a switch may (formatlpr/run_options.h).
//
// A dry run is the run with its last step left out. It reads its command
// line by the very code of a real run, goes through the same dispatch
// (formatlpr/lpr_dispatch.h) and makes the same change
// (formatlpr/label_change.h), in RewriteMode::kPreview: every model file
// is prepared and compared with what it holds, and none is put in place.
// kxformatcups is not started: its change of the PPD is previewed by its
// own code (ppdedit/ppd_change.h), from the very arguments the run would
// start it with, and where it would fail the dry run prints what it
// prints. A file whose prepared bytes are its own is "unchanged", and the
// run leaves it alone too; a run that would fail changes none, as it puts
// back what it changed. The report gives the undo journal's size bound.
//
// A dry run writes nothing: no model file, PPD or journal, no copy, nothing
// in /tmp or /var/tmp. It takes the model folder's lock and the PPD folder's
// lock shared, as kxlabels does, and holds them while it reads, so it never
// sees a real run half done.
//
// What it cannot foresee: a disk that fills up, a write, rename or signal
// that breaks a real run, and a kxformatcups other than the one this
// package installs. An unfinished change that a real run would undo first
// is told of; the dry run looks at the files as they are.
#ifndef KX_FORMATLPR_DRY_RUN_H_
#define KX_FORMATLPR_DRY_RUN_H_

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/models.h"
#include "formatlpr/label_change.h"
#include "formatlpr/lpr_command_line.h"
#include "formatlpr/lpr_request.h"

// How a run would end.
enum class RunOutcome {
  kDone,          // the add or delete would be made
  kNotFound,      // a delete of a name the model's files do not hold
  kFailed,        // a file or kxformatcups would fail: nothing changes
  kUsage,         // a command-line fault: the usage listing
  kInvalidModel,  // the program's name holds no model id
};

// What a dry run found out.
struct DryRun {
  std::string model;  // the model the program's name gives; empty for none
  // The request, once the command line was accepted as a whole.
  std::optional<LprLabelRequest> request;
  LprAction action = LprAction::kUsage;
  RunOutcome outcome = RunOutcome::kUsage;
  std::string paths[kRunFileCount];  // empty until the request is known
  std::string journal_path;          // the undo journal the run keeps
  bool would_change[kRunFileCount] = {};
  bool ppd_left_alone = false;     // kxformatcups does not serve the model
  std::string deleted_spec_id;     // the spec id of the format a delete takes out
  bool pending_change = false;     // an unfinished change waits to be undone
  std::vector<std::string> notes;  // the lines on standard error, without the name
  int status = 0;                  // the exit status, 0 to 255
  std::string out;                 // what the real run prints on standard output
};

// Finds out what the run of `argv` (the program's name and the switches,
// without the options) would do. The lines it would print on standard
// error are printed, as they would be; those on standard output go to
// `dry->out`. `root` is put in front of every path (tests).
// `delete_spec_id` is that of a delete by spec id (formatlpr/spec_id_delete.h).
void PredictRun(int argc, const char* const* argv, DryRun* dry,
                std::string_view root = kInstalledRoot, const std::string& delete_spec_id = "");

// The program, started with --dry-run: predicts the run of `words` (argv,
// the options taken out, formatlpr/run_options.h) and prints, on `out`, the
// JSON document (`json`), or what the real run prints when it would not be
// done, or else a short summary. Returns the real run's exit status.
int RunDryRun(const std::vector<std::string>& words, bool json, const std::string& delete_spec_id,
              FILE* out);

#endif  // KX_FORMATLPR_DRY_RUN_H_
