#include "formatlpr/dry_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/diagnostics.h"
#include "common/errno_keeper.h"
#include "common/folder_lock.h"
#include "common/root_checks.h"
#include "formatlpr/dry_run_report.h"
#include "formatlpr/lpr_dispatch.h"
#include "formatlpr/model_change.h"
#include "formatlpr/run_options.h"
#include "ppdedit/cups_command_line.h"
#include "ppdedit/ppd_change.h"

namespace {

// Says what RunCupsTool says of a tool it cannot start, and fails.
int Unstartable(const std::string& tool, int error) {
  errno = error;
  DiagnoseFile(tool.c_str());
  return -2;
}

// Says what kxformatcups says when it cannot read or replace the PPD,
// under its own name, then what RunCupsTool says of a tool that ended with
// status 1; and fails.
int CupsToolFailed(const std::string& tool, const CupsLabelRequest& request, int error, FILE* out) {
  std::fprintf(out, "%s\n", std::strerror(error));
  const char* own_name = ProgramName();
  SetProgramName(tool.c_str());
  errno = error;
  DiagnosePpdFailure(request.szPpdPath);
  SetProgramName(own_name);
  Diagnose("%s: ended with status %d", tool.c_str(), 1);
  return -2;
}

// kxformatcups started with `args`, previewed: what the child would print
// and how it would end, as RunCupsTool sees it, with its change of the PPD
// made by its own code and left out at the last step.
int PreviewCupsTool(const std::string& tool, const std::vector<std::string>& args, FILE* out,
                    bool* ppd_changed) {
  struct stat st {};
  if (stat(tool.c_str(), &st) != 0) {
    return Unstartable(tool, errno);
  }
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) {
    return Unstartable(tool, EACCES);
  }
  // It finds its model in the name it is started under, its path.
  const ModelInfo* model = FindCupsSideModel(tool);
  if (model == nullptr) {
    std::fprintf(out, "%s is invalid.\n\n", tool.c_str());
    return 0;
  }
  std::vector<const char*> words;
  for (const std::string& arg : args) {
    words.push_back(arg.c_str());
  }
  CupsLabelRequest request{};
  int32_t show = 1;
  const CupsCommand command = ReadModelCupsCommandLine(*model, words, &request, &show);
  if (command == CupsCommand::kUsage) {
    return 0;  // kxformatlpr hands it no value it refuses
  }
  PpdChange change;
  change.mode = RewriteMode::kPreview;
  const int32_t result = command == CupsCommand::kAdd ? AddPpdLabelFormat(request, &change)
                                                      : RemovePpdLabelFormat(request, &change);
  if (result < 0) {
    return CupsToolFailed(tool, request, errno, out);
  }
  *ppd_changed = *ppd_changed || change.changed;
  return 0;
}

// Says what RunModelChange says when its journal fails, and fails.
int JournalFailed(const std::string& journal, FILE* out) {
  const ErrnoKeeper keep;
  std::fprintf(out, "%s\n", std::strerror(errno));
  DiagnoseFile(journal.c_str());
  return -1;
}

// RunModelChange (formatlpr/model_change.h) up to its journal, then the
// change previewed: the locks, taken shared, so the dry run never sees a
// real run half done; what the journal reads before the change begins,
// each file the run may change as the tools' rule opens it.
int RunPreviewedChange(const LprLabelRequest& request,
                       const std::function<int(const ChangeSteps&)>& make, FILE* out,
                       std::string_view root, DryRun* dry) {
  const std::string journal = ModelFilePath(ModelFile::kUndoJournal, request.szModel, root);
  FolderLock model_lock;
  if (!model_lock.LockFolderOf(journal, FolderLock::Mode::kShared)) {
    return JournalFailed(journal, out);
  }
  struct stat left {};
  dry->pending_change = lstat(journal.c_str(), &left) == 0;
  if (access(std::string(FolderOf(journal)).c_str(), W_OK) != 0) {
    return JournalFailed(journal, out);
  }
  FolderLock ppd_lock;
  for (const JournaledFile& file : FilesOfRun(request, root)) {
    if (file.is_ppd && !ppd_lock.LockFolderOf(file.path, FolderLock::Mode::kShared)) {
      return JournalFailed(journal, out);
    }
    const int fd = OpenFileToRead(file.path.c_str());
    if (fd < 0 && errno != ENOENT) {
      return JournalFailed(journal, out);
    }
    if (fd >= 0) {
      close(fd);
    }
  }
  ChangeSteps steps;
  steps.mode = RewriteMode::kPreview;
  const std::string tool = ModelFilePath(ModelFile::kCupsTool, request.szModel, root);
  steps.run_cups_tool = [&](const std::vector<std::string>& args, bool* ppd_changed) {
    return PreviewCupsTool(tool, args, out, ppd_changed);
  };
  return make(steps);
}

// Notes what the command line asks for and, for an add or a delete, the
// files the run may change.
void NoteCommand(LprAction action, const LprLabelRequest& request, std::string_view root,
                 DryRun* dry) {
  dry->action = action;
  if (action != LprAction::kAdd && action != LprAction::kDelete) {
    return;
  }
  dry->request = request;
  dry->paths[Index(RunFile::kPpd)] = PpdFilePath(request.szPrinter, root);
  dry->paths[Index(RunFile::kFunc)] = ModelFilePath(ModelFile::kFunc, request.szModel, root);
  dry->paths[Index(RunFile::kPaperinf)] =
      ModelFilePath(ModelFile::kPaperinf, request.szModel, root);
  dry->paths[Index(RunFile::kRc)] = ModelFilePath(ModelFile::kRc, request.szModel, root);
  dry->paths[Index(RunFile::kImagingArea)] =
      ModelFilePath(ModelFile::kImagingArea, request.szModel, root);
  dry->journal_path = ModelFilePath(ModelFile::kUndoJournal, request.szModel, root);
  dry->ppd_left_alone = !request.pModel->bCupsSide;
}

// How the run would end, from what the prediction found.
RunOutcome OutcomeOf(const DryRun& dry) {
  switch (dry.action) {
    case LprAction::kInvalidModel:
      return RunOutcome::kInvalidModel;
    case LprAction::kUsage:
      return RunOutcome::kUsage;
    case LprAction::kAdd:
    case LprAction::kDelete:
      break;
  }
  if (dry.status != 0) {
    return RunOutcome::kFailed;
  }
  return dry.action == LprAction::kDelete && dry.deleted_spec_id.empty() ? RunOutcome::kNotFound
                                                                         : RunOutcome::kDone;
}

}  // namespace

void PredictRun(int argc, const char* const* argv, DryRun* dry, std::string_view root,
                const std::string& delete_spec_id) {
  LprLabelRequest named;
  if (argc > 0 && argv[0] != nullptr && ReadLprModel(argv[0], &named)) {
    dry->model = named.szModel;
  }
  char* out_bytes = nullptr;
  size_t out_size = 0;
  FILE* out = open_memstream(&out_bytes, &out_size);
  if (out == nullptr) {
    // Nothing to keep the messages in: they go where a real run puts them.
    out = stdout;
  }
  ChangeReport report;
  LabelOperations operations;
  operations.run_change =
      [&](const LprLabelRequest& request, const std::function<int(const ChangeSteps&)>& make,
          FILE* change_out) { return RunPreviewedChange(request, make, change_out, root, dry); };
  operations.report = &report;
  operations.root = root;
  operations.delete_spec_id = delete_spec_id;
  operations.pending_change_then =
      "a real run undoes it first; this dry run looks at the files as they are";
  operations.on_command = [&](LprAction action, const LprLabelRequest& request) {
    NoteCommand(action, request, root, dry);
  };

  CopyDiagnostics(&dry->notes);
  dry->status = RunLabelTool(argc, argv, operations, out) & 0xFF;
  CopyDiagnostics(nullptr);
  if (out != stdout) {
    std::fclose(out);
    dry->out.assign(out_bytes, out_size);
    std::free(out_bytes);
  }
  // A run that would fail changes nothing in the end: it puts back what it
  // changed.
  for (int file = 0; file < kRunFileCount && dry->status == 0; ++file) {
    dry->would_change[file] = report.changed[file];
  }
  dry->deleted_spec_id = dry->action == LprAction::kDelete ? report.spec_id : "";
  dry->outcome = OutcomeOf(*dry);
}

int RunDryRun(const std::vector<std::string>& words, bool json, const std::string& delete_spec_id,
              FILE* out) {
  const std::vector<const char*> args = ArgvOf(words);
  DryRun dry;
  PredictRun(static_cast<int>(words.size()), args.data(), &dry, kInstalledRoot, delete_spec_id);
  std::string text;
  if (json) {
    text = FormatDryRunJson(dry);
  } else if (dry.outcome == RunOutcome::kDone) {
    text = FormatDryRunSummary(dry);
  } else {
    text = dry.out;
  }
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return dry.status;
}
