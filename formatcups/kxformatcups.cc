// kxformatcups: adds a custom label format to, or deletes one from, the PPD
// of a CUPS queue for a tape printer.
//
// Exit status: 0 when the format was added or deleted, when no format of
// that name was there to delete, after a command-line fault (the usage
// listing) and for a model this tool does not serve; 1 when the PPD could
// not be read or replaced, or memory ran out.
//
// Standard output gets the messages of the tool's own: "... is invalid.",
// the usage listing and the system's error text of a failure. Standard
// error gets our own words beside them (common/diagnostics.h): why a
// command line was refused, the PPD named with the system's error after a
// failure, and the one line that says the CUPS scheduler could not be told
// of a change (scheduler_notice.h; the change stands then, and the exit
// status is the change's own). "-show 0" silences both. --help and
// --version, alone, answer on standard output: --help with a help of its
// own, not the usage listing.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "common/diagnostics.h"
#include "common/folder_lock.h"
#include "common/models.h"
#include "common/root_checks.h"
#include "formatcups/parent_change.h"
#include "labelformat/specid.h"
#include "ppdedit/cups_command_line.h"
#include "ppdedit/cups_request.h"
#include "ppdedit/ppd_change.h"
#include "schedulernotice/scheduler_notice.h"

namespace {

// While non-zero, faults are reported; "-show 0" silences them.
int32_t nShow = 1;

constexpr const char* kUsageLines[] = {
    "===========================",
    " CUPS Paper Size Tool (v 0.2)",
    // One line, split in two literals (in parentheses, to show that they are
    // joined on purpose).
    (" Usage: kxformatcups -P Printer Name [-n add a Lable Format Name (<=32 bytes) -w Media "
     "Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Lable Format Name]"),
    " For example:",
    " 1. Add a new Label Format with \"New Label Format\" name and 29mm width and 70mm length:",
    "\t\"kxformatcups -P LT-7xxx -n New\\ Label\\ Format -w 29 -h 70\" [enter]",
    "",
    " 2. Remove the Label Format with \"New Label Format\" name:",
    "\t\"kxformatcups -P LT-7xxx -d New\\ Label\\ Format\" [enter]",
    "",
    "===========================",
};

// Prints the usage listing, unless silenced.
int ShowUsage() {
  if (nShow != 0) {
    for (const char* line : kUsageLines) {
      std::printf("%s\n", line);
    }
  }
  return 0;
}

// --help: the synopsis, the options and examples, under the name and path
// the tool is installed under.
int ShowHelp(const ModelInfo& model) {
  const std::string name = std::string("kxformatcups_") + model.pszId;
  const std::string path = ModelFilePath(ModelFile::kCupsTool, model.pszId);
  const char* n = name.c_str();
  std::printf(
      "Usage: %s -P PRINTER -n NAME -w WIDTH -h HEIGHT\n"
      "         [-specid SPECID] [-show 0|1]\n"
      "       %s -P PRINTER -d NAME [-show 0|1]\n"
      "       %s --help | --version\n\n",
      n, n, n);
  std::printf(
      "Adds a custom label format to the PPD of the CUPS queue PRINTER,\n"
      "/etc/cups/ppd/PRINTER.ppd, in place of a format of that name, or deletes\n"
      "one, and has the local CUPS scheduler read the PPD again.\n"
      "kxformatlpr_%s runs it for every add and delete, with the spec id that\n"
      "it gives the model files too. Run by hand, from %s,\n"
      "it changes the PPD alone.\n\n",
      model.pszId, std::string(FolderOf(path)).c_str());
  std::printf(
      "  -P PRINTER      the CUPS queue\n"
      "  -n NAME         the format to add, 1 to %zu bytes\n"
      "  -d NAME         the format to delete\n"
      "  -w WIDTH        the printable width in mm (a 12 mm tape prints 10 mm)\n"
      "  -h HEIGHT       the label's length in mm\n"
      "  -specid SPECID  the spec id of the format, as kxformatlpr makes it; without\n"
      "                  it the tool makes one of its own, with the tag %s\n"
      "  -show 0         prints nothing on a fault or a failure; 1, the default, does\n\n",
      kMaxLabelNameLength, kCupsOwnTag);
  std::printf(
      "Examples:\n"
      "  %s -P office -n Shelf \\\n"
      "      -w 10 -h 50 -specid KxL_kxS12mm__050A0326B73C\n"
      "  %s -P office -d Shelf\n\n",
      path.c_str(), path.c_str());
  std::printf(
      "Exit status: 0, also after a fault of the command line (which prints the\n"
      "usage listing), for a name the PPD does not hold and for a model this tool\n"
      "does not serve; 1 when the PPD cannot be read or replaced.\n"
      "See kxformatcups(8).\n");
  return 0;
}

// Prints the system's text for errno, unless silenced, and names the PPD
// with it on standard error.
int ShowFailure(const CupsLabelRequest& request) {
  if (nShow != 0) {
    const int error = errno;
    std::printf("%s\n", std::strerror(error));
    errno = error;
    DiagnosePpdFailure(request.szPpdPath);
  }
  return 1;
}

// Has the CUPS scheduler read the changed PPD again. Only a refusal or a
// failure is told, in one line on standard error, unless silenced.
void TellScheduler(const CupsLabelRequest& request) {
  const std::string ppd_path(FieldText(request.szPpdPath));
  const std::string_view printer = PrinterOfPpdPath(ppd_path);
  const NoticeResult notice = TellSchedulerPpdChanged(printer, ppd_path);
  if (notice.outcome == NoticeOutcome::kFailed && nShow != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", NoticeFailureLine(printer, ppd_path, notice.message).c_str());
  }
}

// Makes the change, under the PPD folder's lock from the first read to the
// last replacement and until the scheduler has read the result, so that no
// run's change is lost, in the file or in the scheduler's copy. Started by
// kxformatlpr, it works under the lock that its parent holds. An add
// replaces a format of the same name in the same rewrite.
int Dispatch(const ModelInfo& model, CupsCommand command, const CupsLabelRequest& request) {
  FolderLock lock;
  PpdChange change;
  if (!LockPpdFolder(model, std::string(FieldText(request.szPpdPath)), &lock,
                     &change.before_rename)) {
    return ShowFailure(request);
  }
  const int32_t result = command == CupsCommand::kAdd ? AddPpdLabelFormat(request, &change)
                                                      : RemovePpdLabelFormat(request, &change);
  if (change.changed) {
    TellScheduler(request);
  }
  return result < 0 ? ShowFailure(request) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  RefuseSetIdRun(argc > 0 ? argv[0] : "kxformatcups");
  CupsLabelRequest request{};
  const char* program = argc > 0 ? argv[0] : "";
  SetProgramName(program);
  const ModelInfo* model = FindCupsSideModel(program);
  if (model == nullptr) {
    std::printf("%s is invalid.\n\n", program);
    return 0;
  }
  switch (InfoRequestOf(argc, argv)) {
    case InfoRequest::kHelp:
      return ShowHelp(*model);
    case InfoRequest::kVersion:
      PrintVersion();
      return 0;
    case InfoRequest::kNone:
      break;
  }
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0),
                                          static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  const CupsCommand command = ReadModelCupsCommandLine(*model, args, &request, &nShow);
  if (command == CupsCommand::kUsage) {
    return ShowUsage();
  }
  // Memory that runs out fails the run as the PPD's own error would; a
  // rewrite under way is dropped, so the PPD is as it was.
  try {
    return Dispatch(*model, command, request);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return ShowFailure(request);
  }
}
