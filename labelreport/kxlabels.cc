// kxlabels: reports the custom label formats and the print settings of a
// model, and whether its files agree. It reads under the tools' locks and
// changes nothing. Exit status 0, 1 for a disagreement under --check, 2 for
// an error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"
#include "common/models.h"
#include "common/root_checks.h"
#include "labelargs/cups_side_values.h"
#include "labelreport/label_report.h"
#include "labelreport/report_format.h"
#include "labelreport/report_lock.h"

namespace {

constexpr int kStatusAgrees = 0;
constexpr int kStatusDisagrees = 1;
constexpr int kStatusError = 2;

constexpr const char* kUsage = "usage: kxlabels [--json] [--check] MODEL [PRINTER]\n";

struct Request {
  bool json = false;
  bool check = false;
  const ModelInfo* model = nullptr;
  std::string printer;
};

int Fail(const std::string& message) {
  Diagnose("%s", message.c_str());
  return kStatusError;
}

// --help: the synopsis, the options, the models and examples.
void PrintHelp() {
  std::printf(
      "Usage: kxlabels [--json] [--check] [--] MODEL [PRINTER]\n"
      "       kxlabels --help | --version\n\n"
      "Reports the custom label formats and the print settings of a label printer\n"
      "model, as its files hold them, and whether the files agree; with PRINTER,\n"
      "for a tape model, the PPD of that CUPS queue too. It changes nothing.\n\n"
      "  --json   one JSON document, whose shape kxlabels(8) gives\n"
      "  --check  the disagreements alone; status 1 when there is one\n"
      "  --       the end of the options: MODEL and PRINTER may begin with \"-\"\n\n"
      "MODEL is one of %s.\n\n"
      "Examples:\n"
      "  kxlabels lt7100 office\n"
      "  kxlabels --check lt7100 office || echo \"the files of lt7100 disagree\"\n"
      "  kxlabels --json lr310\n\n"
      "Exit status: 0; 1 with --check when the files disagree; 2 on an error.\n"
      "See kxlabels(8).\n",
      ModelIdList().c_str());
}

// An option given after "--", where it reads as a name; nullptr for none.
const char* OptionAfterEnd(const std::vector<std::string_view>& operands) {
  for (const std::string_view operand : operands) {
    if (operand == "--json" || operand == "--check") {
      return operand.data();
    }
  }
  return nullptr;
}

// Says, after a command line refused for its count of names, that an
// option after "--" was taken as a name. (A model named "--json" after
// "--" is the caller's word: the Ansible modules put every name after it.)
void TellOptionAfterEnd(const std::vector<std::string_view>& operands) {
  if (const char* pszOption = OptionAfterEnd(operands); pszOption != nullptr) {
    Diagnose("%s after -- reads as a name: put it before --", pszOption);
  }
}

// Reads the command line; false after it has said what is wrong. --json
// and --check count wherever they stand before "--".
bool ReadRequest(int argc, char** argv, Request* request, int* status) {
  std::vector<std::string_view> operands;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_end && arg == "--json") {
      request->json = true;
    } else if (!options_end && arg == "--check") {
      request->check = true;
    } else if (!options_end && (arg == "--help" || arg == "-h")) {
      PrintHelp();
      *status = kStatusAgrees;
      return false;
    } else if (!options_end && arg == "--version") {
      PrintVersion(stdout);
      *status = kStatusAgrees;
      return false;
    } else if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.starts_with("-")) {
      std::fprintf(stderr, "kxlabels: unknown option %s\n%s", argv[i], kUsage);
      *status = kStatusError;
      return false;
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.empty() || operands.size() > 2) {
    TellOptionAfterEnd(operands);
    std::fputs(kUsage, stderr);
    *status = kStatusError;
    return false;
  }
  request->model = FindModelByExactId(operands[0]);
  if (request->model == nullptr) {
    *status = Fail("unknown model '" + std::string(operands[0]) + "' (the models are " +
                   ModelIdList() + ")");
    return false;
  }
  if (operands.size() == 2) {
    request->printer = operands[1];
    // The name becomes a file name in the PPD folder, by the label tools' rule.
    if (!CupsSideTakesPrinter(request->printer)) {
      *status = Fail("invalid printer name '" + request->printer + "'");
      return false;
    }
  }
  return true;
}

int Run(int argc, char** argv) {
  SetProgramName("kxlabels");
  Request request;
  int status = kStatusAgrees;
  if (!ReadRequest(argc, argv, &request, &status)) {
    return status;
  }
  const ReportPaths paths = PathsOfReport(*request.model, request.printer);
  LabelReport report;
  {
    // Each failure has said why.
    ReportLocks locks;
    if (!LockForReport(paths.func, paths.ppd, &locks) ||
        !ReadLabelReport(*request.model, request.printer, paths, &report)) {
      return kStatusError;
    }
  }
  std::string text;
  if (request.json) {
    text = FormatReportJson(report);
  } else if (request.check) {
    text = FormatReportCheck(report);
  } else {
    text = FormatReportTable(report);
  }
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    DiagnoseFile("standard output");
    return kStatusError;
  }
  return request.check && !report.disagreements.empty() ? kStatusDisagrees : kStatusAgrees;
}

}  // namespace

// Memory that runs out while a file is read names that file; anywhere else
// it is said as it is.
int main(int argc, char** argv) {
  RefuseSetIdRun("kxlabels");
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail(std::strerror(ENOMEM));
  }
}
