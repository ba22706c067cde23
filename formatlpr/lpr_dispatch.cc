#include "formatlpr/lpr_dispatch.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "common/diagnostics.h"
#include "common/models.h"
#include "common/visible_text.h"
#include "formatlpr/files_in_place.h"
#include "formatlpr/label_change.h"
#include "formatlpr/lpr_help.h"
#include "formatlpr/spec_id_delete.h"
#include "labelformat/specid.h"

namespace {

// What the entry point does with a result of an operation.
enum class Message { kNone, kNotFound, kSystemError, kNoCustomTape };
struct Outcome {
  int result;
  Message message;
  int status;
};
constexpr Outcome kDeleteOutcomes[] = {
    {0, Message::kNone, 0},
    {1, Message::kNotFound, 0},
    {-1, Message::kSystemError, -1},
    {-2, Message::kNone, -1},
    {kSpecIdNamesAnother, Message::kNone, -1},
};
// An add replaces a format of its name, and finding none is no error.
constexpr Outcome kAddOutcomes[] = {
    {0, Message::kNone, 0},
    {-1, Message::kSystemError, -1},
    {-2, Message::kNone, -1},
    {kNoCustomTapeSection, Message::kNoCustomTape, -1},
};
// A result no change gives.
constexpr Outcome kUnknownOutcome = {0, Message::kNone, -1};

// Prints the outcome of `result`, `error` being errno as the operation left
// it, and returns the outcome.
const Outcome& Report(std::span<const Outcome> table, int result, int error,
                      const LprLabelRequest& request, FILE* out) {
  const Outcome* outcome = &kUnknownOutcome;
  for (const Outcome& row : table) {
    if (row.result == result) {
      outcome = &row;
      break;
    }
  }
  if (outcome->message == Message::kNotFound) {
    std::fprintf(out, "Not found '%s'\n", request.szLabelName.c_str());
  } else if (outcome->message == Message::kSystemError) {
    std::fprintf(out, "%s\n", std::strerror(error));
  } else if (outcome->message == Message::kNoCustomTape) {
    std::fflush(out);
    const std::string func = ModelFilePath(ModelFile::kFunc, request.szModel);
    Diagnose("%s: no [CustomTape] line to list the label under", func.c_str());
  }
  return *outcome;
}

// Makes the change the command line asks for by `steps`, and prints what
// its result says. Memory that runs out while a file is rewritten fails
// that file, named; anywhere else it fails the change as the system's
// error. Either way the change is undone.
int MakeChange(const LprLabelRequest& request, LprAction action, const ChangeSteps& steps,
               const LabelOperations& operations, FILE* out) {
  const bool add = action == LprAction::kAdd;
  ChangeReport report;
  int result = -1;
  try {
    result = ChangeLabelFormat(request, add ? LabelAction::kAdd : LabelAction::kDelete, steps,
                               &report, operations.root);
  } catch (const std::bad_alloc&) {
    Diagnose("%s", std::strerror(ENOMEM));
    errno = ENOMEM;
  }
  const int error = errno;
  if (operations.report != nullptr) {
    *operations.report = report;
  }
  return Report(add ? std::span<const Outcome>(kAddOutcomes) : kDeleteOutcomes, result, error,
                request, out)
      .status;
}

}  // namespace

void PrintLabelToolUsage(const LprLabelRequest& request, FILE* out) {
  const ModelInfo* model_info = FindModelById(request.szModel);
  const char* display = model_info != nullptr ? model_info->pszDisplayName : "";
  const char* model = request.szModel.c_str();
  std::fprintf(out, "===========================\n");
  std::fprintf(out, " LPRng Paper Size Tool (%s)\tAdds and deletes custom label formats\n",
               "v 0.2");
  std::fprintf(out,
               " Usage: kxformatlpr_xxxx -P Printer Name [-n add a Lable Format Name (<=%d bytes) "
               "-w Media Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Lable Format Name]\n",
               static_cast<int>(kMaxLabelNameLength));
  std::fprintf(out,
               " **Label width is  3.5mm,6mm,9mm,12mm,18mm,24mm,36mm and Height is between 4mm "
               "and 1000mm(HS tape max is 500mm)\n");
  std::fprintf(out, " For example:\n");
  std::fprintf(out,
               " 1. Add a new Label Format with \"New Label Format\" name and 12mm width and 50mm "
               "length:\n");
  std::fprintf(out,
               "\t\"kxformatlpr_%s -P %s -n New\\ Label Namw (\"HS\" contain name means heat "
               "srink tube ex.HS12mmx50mm)\\ Format -w 12 -h 50\" [enter]\n\n",
               model, display);
  std::fprintf(out, " 2. Remove the Label Format with \"New Label Format\" name:\n");
  std::fprintf(out, "\t\"kxformatlpr_%s -P %s -d New\\ Label\\ Format\" [enter]\n\n", model,
               display);
  std::fprintf(out, "===========================\n");
}

namespace {

// Answers --help with the help and --version with the version; false when
// the name holds no model, which is then no help to give.
bool AnswerInfoRequest(InfoRequest info, const char* name, FILE* out) {
  LprLabelRequest request;
  if (!ReadLprModel(name, &request)) {
    return false;
  }
  if (info == InfoRequest::kHelp) {
    PrintLabelToolHelp(request, out);
  } else {
    PrintVersion(out);
  }
  return true;
}

}  // namespace

int RunLabelTool(int argc, const char* const* argv, const LabelOperations& operations, FILE* out) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  SetProgramName(name);
  const InfoRequest info = InfoRequestOf(argc, argv);
  if (info != InfoRequest::kNone && AnswerInfoRequest(info, name, out)) {
    return 0;
  }
  LprLabelRequest request;
  const LprAction action = ReadLprCommandLine(argc, argv, &request);
  if (action == LprAction::kDelete) {
    request.szDeleteSpecId = operations.delete_spec_id;
  }
  if (operations.on_command) {
    operations.on_command(action, request);
  }
  switch (action) {
    case LprAction::kInvalidModel:
      std::fprintf(out, "%s is invalid.\n\n", name);
      return 0;
    case LprAction::kUsage:
      PrintLabelToolUsage(request, out);
      return 0;
    case LprAction::kDelete:
    case LprAction::kAdd: {
      const bool pending = DiagnosePendingChange(request.szModel, operations.pending_change_then);
      if (!FilesInPlace(request, action, pending, operations.root)) {
        std::fprintf(out, "%s\n", std::strerror(errno));
        return -1;
      }
      if (!request.pModel->bCupsSide) {
        // kxformatcups says "... is invalid." of the model, as it must; it
        // reads as an error where nothing is wrong.
        Diagnose("the PPD of %s is left alone: kxformatcups serves the tape models only",
                 VisibleText(request.szPrinter).c_str());
      }
      return operations.run_change(
          request,
          [&](const ChangeSteps& steps) {
            return MakeChange(request, action, steps, operations, out);
          },
          out);
    }
  }
  return 0;
}
