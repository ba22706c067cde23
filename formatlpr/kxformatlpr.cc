// kxformatlpr: adds or deletes a custom label format for a model's LPRng
// queue and, through kxformatcups, for its CUPS queue. Installed once per
// model as kxformatlpr_<model>. Exit status 0; 255 when an operation
// failed; 128 + n when signal n stopped a change. A run changes its files
// all or nothing (formatlpr/model_change.h). With --dry-run first it says
// what it would do and changes nothing (formatlpr/dry_run.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "common/root_checks.h"
#include "formatlpr/add_format.h"
#include "formatlpr/dry_run.h"
#include "formatlpr/lpr_dispatch.h"
#include "formatlpr/model_change.h"
#include "formatlpr/remove_format.h"
#include "formatlpr/spec_id_delete.h"
#include "labelformat/lines.h"

namespace {

// Notes in the journal that kxformatcups is about to start; when it cannot,
// names the journal with the system's error, and the operation fails.
bool NotedCupsToolStart(const LprLabelRequest& request) {
  if (NoteCupsToolStart()) {
    return true;
  }
  FileFailed(ModelFilePath(ModelFile::kUndoJournal, request.szModel));
  return false;
}

// Runs an add or a delete. Memory that runs out while a file is rewritten
// fails that file, named (labelformat/lines.h); anywhere else it fails the
// operation as the system's error. Either way the change is undone.
int Guarded(const std::function<int()>& operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    Diagnose("%s", std::strerror(ENOMEM));
    errno = ENOMEM;
    return -1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  RefuseSetIdRun(argc > 0 ? argv[0] : "kxformatlpr");
  std::vector<std::string> resolved;
  if (argc > 0 && !ResolveSpecIdDelete(argc, argv, &resolved)) {
    return -1;
  }
  std::vector<char*> words;
  for (std::string& word : resolved) {
    words.push_back(word.data());
  }
  words.push_back(nullptr);
  if (argc > 0) {
    argv = words.data();
  }
  bool json = false;
  if (DryRunOptionWords(argc, argv, &json) > 0) {
    return RunDryRun(argc, argv, stdout);
  }
  const LabelOperations operations = {
      // Each operation starts kxformatcups first; the change's journal
      // notes that before it may change the PPD.
      [](LprLabelRequest request) {
        return NotedCupsToolStart(request) ? Guarded([&] { return RemoveLabelFormat(request); })
                                           : -1;
      },
      [](LprLabelRequest request) {
        return NotedCupsToolStart(request) ? Guarded([&] { return AddLabelFormat(request); }) : -1;
      },
      [](const LprLabelRequest& request, const std::function<int()>& change, FILE* out) {
        return RunModelChange(request, change, out);
      },
  };
  return RunLabelTool(argc, argv, operations, stdout);
}
