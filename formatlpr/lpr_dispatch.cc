#include "formatlpr/lpr_dispatch.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>

#include "common/diagnostics.h"
#include "common/models.h"
#include "formatlpr/add_format.h"
#include "formatlpr/lpr_help.h"
#include "labelformat/specid.h"

namespace {

// What the entry point does with a result of an operation.
enum class Message { kNone, kNotFound, kSystemError, kNoCustomTape };
struct Outcome {
  int result;
  Message message;
  bool go_on;  // the add that follows a remove is made
  int status;
};
constexpr Outcome kDeleteOutcomes[] = {
    {0, Message::kNone, false, 0},
    {1, Message::kNotFound, false, 0},
    {-1, Message::kSystemError, false, -1},
    {-2, Message::kNone, false, -1},
};
// Before an add, a missing format is no error.
constexpr Outcome kRemoveBeforeAddOutcomes[] = {
    {0, Message::kNone, true, 0},
    {1, Message::kNone, true, 0},
    {-1, Message::kSystemError, false, -1},
    {-2, Message::kNone, false, -1},
};
// An add that fails on a file says why, like a remove: the PPD and the
// files before the failing one already hold the format.
constexpr Outcome kAddOutcomes[] = {
    {0, Message::kNone, false, 0},
    {-1, Message::kSystemError, false, -1},
    {-2, Message::kNone, false, -1},
    {kNoCustomTapeSection, Message::kNoCustomTape, false, -1},
};
// A result no operation gives.
constexpr Outcome kUnknownOutcome = {0, Message::kNone, false, -1};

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

// Deletes the request's format.
int RunDelete(const LprLabelRequest& request, const LabelOperations& operations, FILE* out) {
  const int result = operations.remove(request);
  const int error = errno;
  return Report(kDeleteOutcomes, result, error, request, out).status;
}

// Adds the request's format, replacing an older one of the same name. Its
// spec id is made first, so that the remove can move the rc file's
// selection of the older format to it.
int RunAdd(LprLabelRequest request, const LabelOperations& operations, FILE* out) {
  request.szNewSpecId = NewSpecIdOf(request);
  int result = operations.remove(request);
  int error = errno;
  const Outcome& removed = Report(kRemoveBeforeAddOutcomes, result, error, request, out);
  if (!removed.go_on) {
    return removed.status;
  }
  result = operations.add(request);
  error = errno;
  return Report(kAddOutcomes, result, error, request, out).status;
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
      DiagnosePendingChange(request.szModel, operations.pending_change_then);
      const std::function<int()> change = [&] {
        return action == LprAction::kDelete ? RunDelete(request, operations, out)
                                            : RunAdd(request, operations, out);
      };
      return operations.run_change ? operations.run_change(request, change, out) : change();
    }
  }
  return 0;
}
