#include "formatlpr/dry_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/diagnostics.h"
#include "common/errno_keeper.h"
#include "common/folder_lock.h"
#include "common/line_reader.h"
#include "common/lookup.h"
#include "common/root_checks.h"
#include "formatcups/ppd_remove.h"
#include "formatlpr/add_format.h"
#include "formatlpr/dry_run_report.h"
#include "formatlpr/lpr_dispatch.h"
#include "formatlpr/model_change.h"
#include "formatlpr/remove_format.h"
#include "labelformat/lines.h"
#include "labelformat/specid.h"
#include "modelfiles/label_lines.h"

namespace {

// Where a spec id's clock fields begin (modelfiles/spec_id_layout.h).
constexpr size_t kClockFieldsOffset = 20;

constexpr int Index(RunFile file) {
  return static_cast<int>(file);
}

// Reads the file at `path` line by line, as the rewrite it stands for
// would: opened by the tools' rule and read to its end. Each line, as a
// text search sees it, goes to `see`. False with errno when the file does
// not exist or cannot be read to its end.
bool ReadEveryLine(const std::string& path, const std::function<void(std::string_view)>& see) {
  FILE* in = OpenStreamToRead(path.c_str());
  if (in == nullptr) {
    return false;
  }
  bool failed = false;
  {
    LineReader reader(in);
    errno = 0;
    while (reader.ReadFileLine() > 0) {
      see(reader.text());
    }
    failed = reader.failed();
    if (failed && errno == 0) {
      errno = EIO;
    }
  }
  const ErrnoKeeper keep;
  std::fclose(in);
  return !failed;
}

// Whether a line of the file at `path` holds `text`; kError with errno as
// ReadEveryLine leaves it.
Lookup FindTextInFile(const std::string& path, std::string_view text) {
  bool found = false;
  if (!ReadEveryLine(path, [&](std::string_view line) {
        found = found || line.find(text) != std::string_view::npos;
      })) {
    return Lookup::kError;
  }
  return found ? Lookup::kFound : Lookup::kNotFound;
}

// The predictions that stand for the operations of a run, each giving the
// result and errno that the operation would give, and noting the files it
// would change.
class Predictor {
 public:
  Predictor(DryRun* dry, FILE* out, std::string_view root) : dry_(dry), out_(out), root_(root) {}

  // RemoveLabelFormat (formatlpr/remove_format.h).
  int Remove(const LprLabelRequest& request) {
    removed_ = 1;
    if (!CupsToolWouldSucceed(request, false)) {
      return removed_ = -2;
    }
    std::string spec_id;
    for (const RunFile file : {RunFile::kFunc, RunFile::kPaperinf}) {
      // The paperinf file names the format again; its spec id rules.
      const std::string& path = dry_->paths[Index(file)];
      switch (FindSpecIdByName(path, request.szLabelName, &spec_id)) {
        case Lookup::kError:
          return removed_ = FileFailed(path);
        case Lookup::kNotFound:
          return removed_ = 1;
        case Lookup::kFound:
          WouldChange(file);
          break;
      }
    }
    dry_->deleted_spec_id = spec_id;
    // The rc lines holding it fall back to the default media, or move to
    // the new format before an add; the ImagingArea lines holding it go.
    const std::string& rc = dry_->paths[Index(RunFile::kRc)];
    const ModelInfo& model = ModelOfType(request.nModelType);
    bool holds = false;
    bool selects = false;
    if (!ReadEveryLine(rc, [&](std::string_view line) {
          holds = holds || line.find(spec_id) != std::string_view::npos;
          selects = selects || SelectsSpecId(line, model, spec_id);
        })) {
      return removed_ = FileFailed(rc);
    }
    if (holds) {
      WouldChange(RunFile::kRc);
    }
    if (selects && !request.szNewSpecId.empty()) {
      SaySelectionKept(rc, request, SpecIdLayout(request));
    }
    const std::string& imaging_area = dry_->paths[Index(RunFile::kImagingArea)];
    switch (FindTextInFile(imaging_area, spec_id)) {
      case Lookup::kError:
        return removed_ = FileFailed(imaging_area);
      case Lookup::kFound:
        WouldChange(RunFile::kImagingArea);
        break;
      case Lookup::kNotFound:
        break;
    }
    return removed_ = 0;
  }

  // AddLabelFormat (formatlpr/add_format.h).
  int Add(const LprLabelRequest& request) {
    if (!CupsToolWouldSucceed(request, true)) {
      return -2;
    }
    const std::string& func = dry_->paths[Index(RunFile::kFunc)];
    switch (FindTextInFile(func, kCustomTapeSection)) {
      case Lookup::kError:
        return FileFailed(func);
      case Lookup::kNotFound:
        return kNoCustomTapeSection;
      case Lookup::kFound:
        WouldChange(RunFile::kFunc);
        break;
    }
    // The paperinf and ImagingArea lines are appended: each file is read
    // whole and changes.
    for (const RunFile file : {RunFile::kPaperinf, RunFile::kImagingArea}) {
      const std::string& path = dry_->paths[Index(file)];
      if (FindTextInFile(path, "") == Lookup::kError) {
        return FileFailed(path);
      }
      WouldChange(file);
    }
    return 0;
  }

  // RunModelChange (formatlpr/model_change.h), up to the change itself: the
  // locks, taken shared, and what the undo journal reads and needs before
  // the change begins. A run that fails changes nothing in the end.
  int RunChange(const LprLabelRequest& request, const std::function<int()>& change, FILE* out) {
    const std::string journal = ModelFilePath(ModelFile::kUndoJournal, request.szModel, root_);
    FolderLock model_lock;
    if (!model_lock.LockFolderOf(journal, FolderLock::Mode::kShared)) {
      return JournalFailed(journal, out);
    }
    struct stat left {};
    dry_->pending_change = lstat(journal.c_str(), &left) == 0;
    // The journal is written first, beside the model files, with each file
    // the run may change as the tools' rule opens it.
    if (access(std::string(FolderOf(journal)).c_str(), W_OK) != 0) {
      return JournalFailed(journal, out);
    }
    FolderLock ppd_lock;
    for (const JournaledFile& file : FilesOfRun(request, root_)) {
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
    const int status = change();
    if (status != 0) {
      std::fill(std::begin(dry_->would_change), std::end(dry_->would_change), false);
    }
    return status;
  }

  // The last result of Remove: 1 when the name was not found.
  int removed() const { return removed_; }

 private:
  void WouldChange(RunFile file) { dry_->would_change[Index(file)] = true; }

  // Says what RunCupsTool says of a tool it cannot start, and fails.
  static bool Unstartable(const std::string& tool, int error) {
    errno = error;
    DiagnoseFile(tool.c_str());
    return false;
  }

  // Says what kxformatcups says when it cannot read or replace the PPD,
  // under its own name, then what RunCupsTool says of a tool that ended
  // with status 1; and fails.
  bool CupsToolFailed(const std::string& tool, const std::string& ppd, int error) {
    std::fprintf(out_, "%s\n", std::strerror(error));
    const char* own_name = ProgramName();
    SetProgramName(tool.c_str());
    errno = error;
    DiagnoseFile(ppd.c_str());
    SetProgramName(own_name);
    Diagnose("%s: ended with status %d", tool.c_str(), 1);
    return false;
  }

  // Whether kxformatcups, started for the request's delete (or add), would
  // end with status 0, as it would be started (formatlpr/cups_child.h) and
  // as it reads the PPD; notes whether it would change the PPD.
  bool CupsToolWouldSucceed(const LprLabelRequest& request, bool add) {
    const std::string tool = ModelFilePath(ModelFile::kCupsTool, request.szModel, root_);
    struct stat st {};
    if (stat(tool.c_str(), &st) != 0) {
      return Unstartable(tool, errno);
    }
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) {
      return Unstartable(tool, EACCES);
    }
    // It finds its model in the name it is started under, its path.
    if (!HoldsCupsSideModelId(tool)) {
      std::fprintf(out_, "%s is invalid.\n\n", tool.c_str());
      return true;
    }
    const std::string& ppd = dry_->paths[Index(RunFile::kPpd)];
    std::string spec_id;
    const Lookup found = FindPpdSpecIdByName(ppd, request.szLabelName, &spec_id);
    if (found == Lookup::kError) {
      return CupsToolFailed(tool, ppd, errno);
    }
    if (add || found == Lookup::kFound) {
      if (access(std::string(FolderOf(ppd)).c_str(), W_OK) != 0) {
        return CupsToolFailed(tool, ppd, errno);
      }
      WouldChange(RunFile::kPpd);
    }
    return true;
  }

  // Says what RunModelChange says when its journal fails, and fails.
  static int JournalFailed(const std::string& journal, FILE* out) {
    const ErrnoKeeper keep;
    std::fprintf(out, "%s\n", std::strerror(errno));
    DiagnoseFile(journal.c_str());
    return -1;
  }

  DryRun* dry_;
  FILE* out_;
  std::string root_;
  int removed_ = 1;
};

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
  const ModelInfo* model = FindModelById(request.szModel);
  dry->ppd_left_alone = model != nullptr && !model->bCupsSide;
}

// How the run would end, from what the prediction found.
RunOutcome OutcomeOf(const DryRun& dry, int removed) {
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
  return dry.action == LprAction::kDelete && removed == 1 ? RunOutcome::kNotFound
                                                          : RunOutcome::kDone;
}

}  // namespace

int DryRunOptionWords(int argc, const char* const* argv, bool* json) {
  bool dry_run = false;
  *json = false;
  int words = 0;
  for (int at = 1; at < argc && at <= 2 && argv[at] != nullptr; ++at) {
    bool* option = std::strcmp(argv[at], "--dry-run") == 0 ? &dry_run
                   : std::strcmp(argv[at], "--json") == 0  ? json
                                                           : nullptr;
    if (option == nullptr || *option) {
      break;
    }
    *option = true;
    ++words;
  }
  if (!dry_run) {
    *json = false;
    return 0;
  }
  return words;
}

std::string SpecIdLayout(const LprLabelRequest& request) {
  std::string spec_id = MakeSpecId(SpecIdTagOf(request), request.szLabelName, request.nWidthMm,
                                   request.nHeightMm, 0, 0);
  spec_id.replace(kClockFieldsOffset, std::string::npos, kSpecIdLength - kClockFieldsOffset, '?');
  return spec_id;
}

void PredictRun(int argc, const char* const* argv, DryRun* dry, std::string_view root) {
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
  Predictor predictor(dry, out, root);
  LabelOperations operations;
  operations.remove = [&](const LprLabelRequest& request) { return predictor.Remove(request); };
  operations.add = [&](const LprLabelRequest& request) { return predictor.Add(request); };
  operations.run_change = [&](const LprLabelRequest& request, const std::function<int()>& change,
                              FILE* change_out) {
    return predictor.RunChange(request, change, change_out);
  };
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
  dry->outcome = OutcomeOf(*dry, predictor.removed());
}

int RunDryRun(int argc, const char* const* argv, FILE* out) {
  bool json = false;
  const int words = DryRunOptionWords(argc, argv, &json);
  std::vector<const char*> args = {argv[0]};
  args.insert(args.end(), argv + 1 + words, argv + argc);
  DryRun dry;
  PredictRun(static_cast<int>(args.size()), args.data(), &dry);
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
