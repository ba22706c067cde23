// kxformatlpr: adds or deletes a custom label format for a model's LPRng
// queue and, through kxformatcups, for its CUPS queue. Installed once per
// model as kxformatlpr_<model>. Exit status 0; 255 when the change failed;
// 128 + n when signal n stopped a change. A run changes its files all or
// nothing (formatlpr/model_change.h). With --dry-run, anywhere among the
// switches, it says what it would do and changes nothing
// (formatlpr/dry_run.h).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/root_checks.h"
#include "formatlpr/cups_child.h"
#include "formatlpr/dry_run.h"
#include "formatlpr/label_change.h"
#include "formatlpr/lpr_dispatch.h"
#include "formatlpr/model_change.h"
#include "formatlpr/run_options.h"
#include "formatlpr/spec_id_delete.h"
#include "labelformat/lines.h"

namespace {

// The change made for real, under its journal: kxformatcups is started as
// a child, noted first and handed the journal, and each model file's
// replacement is noted before its rename.
int RunRealChange(const LprLabelRequest& request,
                  const std::function<int(const ChangeSteps&)>& make, FILE* out) {
  return RunModelChange(
      request,
      [&](const ChangeUnderWay& under_way) {
        ChangeSteps steps;
        steps.run_cups_tool = [&](const std::vector<std::string>& args, bool* ppd_changed) {
          if (!under_way.NoteCupsToolStart()) {
            return FileFailed(ModelFilePath(ModelFile::kUndoJournal, request.szModel));
          }
          *ppd_changed = true;
          return RunCupsTool(ModelFilePath(ModelFile::kCupsTool, request.szModel), args,
                             under_way.handover());
        };
        steps.before_rename = [&](const std::string& path) {
          return under_way.BeforeRenameOf(path);
        };
        return make(steps);
      },
      out);
}

}  // namespace

int main(int argc, char** argv) {
  RefuseSetIdRun(argc > 0 ? argv[0] : "kxformatlpr");
  std::vector<std::string> words;
  const RunOptions options = TakeRunOptions(argc, argv, &words);
  std::string delete_spec_id;
  if (!words.empty() && !ResolveSpecIdDelete(&words, &delete_spec_id)) {
    return -1;
  }
  if (options.dry_run) {
    return RunDryRun(words, options.json, delete_spec_id, stdout);
  }
  const std::vector<const char*> args = ArgvOf(words);
  LabelOperations operations;
  operations.run_change = RunRealChange;
  operations.delete_spec_id = delete_spec_id;
  return RunLabelTool(static_cast<int>(words.size()), args.data(), operations, stdout);
}
