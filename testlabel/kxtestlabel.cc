// kxtestlabel: prints one test label of a custom label format on a tape
// model's CUPS queue, at the format's own PageSize, or writes it to a file.
// It reads the queue's PPD under the PPD folder's lock and changes nothing.
// Exit status 0 when the label went to the scheduler (or the file), 1 when
// nothing was printed, 2 for a fault of the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "common/folder_lock.h"
#include "common/models.h"
#include "common/replace_file.h"
#include "common/root_checks.h"
#include "common/visible_text.h"
#include "ppdfiles/ppd_encoding.h"
#include "ppdfiles/ppd_formats.h"
#include "ppdfiles/ppd_geometry.h"
#include "testlabel/command_line.h"
#include "testlabel/label_page.h"
#include "testlabel/print_job.h"

namespace {

constexpr int kStatusDone = 0;
constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;

// The most formats read from a PPD, as kxlabels reads them.
constexpr size_t kMaxFormats = 100000;

constexpr char kUsage[] =
    "usage: kxtestlabel [--output FILE] [--] MODEL PRINTER NAME\n"
    "       kxtestlabel [--output FILE] --spec-id SPECID [--] MODEL PRINTER\n";

int Fail(const std::string& message) {
  Diagnose("%s", message.c_str());
  return kStatusFailed;
}

// --help: the synopsis, the options and examples that run on the samples.
void PrintHelp() {
  std::printf(
      "Usage: kxtestlabel [--output FILE] [--] MODEL PRINTER NAME\n"
      "       kxtestlabel [--output FILE] --spec-id SPECID [--] MODEL PRINTER\n"
      "       kxtestlabel --help | --version\n\n"
      "Prints one test label of the custom label format NAME on the CUPS queue\n"
      "PRINTER of a tape model, at the format's own size: the outline of its\n"
      "printable area, a millimetre ruler along its length and width, its name,\n"
      "size and spec id, and the date. It prints the job id as lp does.\n\n"
      "  --output FILE     write the label (PostScript) to FILE, \"-\" for standard\n"
      "                    output, in place of printing it\n"
      "  --spec-id SPECID  the format of that spec id, in place of NAME\n"
      "  --                the end of the options\n\n"
      "MODEL is one of %s.\n\n"
      "Examples:\n"
      "  kxtestlabel --output /tmp/cable.ps lt7100 office \"Cable HS\"\n"
      "  kxtestlabel --output - lt7100 office \"Cable HS\" | head -1\n\n"
      "Exit status: 0; 1 when nothing was printed; 2 for a fault of the command\n"
      "line.\n"
      "See kxtestlabel(8).\n",
      ModelIdList().c_str());
}

// The PPD's part of the label: the format, its name, paper and area.
struct FormatOfPpd {
  std::string spec_id;
  std::string name;
  PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
  PpdGeometry geometry;
};

// Says that the PPD could not be read; a missing one means no such queue.
int PpdFailure(const TestLabelRequest& request, const std::string& ppd) {
  if (errno == ENOENT) {
    return Fail("no CUPS queue '" + VisibleText(request.printer) + "' here: " + ppd + ": " +
                std::strerror(ENOENT));
  }
  DiagnoseFile(ppd.c_str());
  return kStatusFailed;
}

// Finds the format in the queue's PPD; kStatusDone, or a status after the
// message.
int ReadFormat(const TestLabelRequest& request, FormatOfPpd* format) {
  const std::string ppd = PpdFilePath(request.printer);
  // Never a PPD half changed by kxformatcups.
  FolderLock lock;
  if (!lock.LockFolderOf(ppd, FolderLock::Mode::kShared)) {
    return kStatusFailed;
  }
  std::vector<LabelKey> formats;
  if (!ReadPpdNameEncoding(ppd, &format->encoding) || !ReadPpdFormats(ppd, &formats, kMaxFormats)) {
    return PpdFailure(request, ppd);
  }
  if (request.spec_id) {
    format->spec_id = *request.spec_id;
  } else {
    const Lookup found = FindPpdSpecIdByName(ppd, request.name, &format->spec_id);
    if (found == Lookup::kError) {
      return PpdFailure(request, ppd);
    }
    if (found == Lookup::kNotFound) {
      return Fail("the PPD of " + VisibleText(request.printer) + " (" + ppd +
                  ") holds no label format named '" + VisibleText(request.name) + "'; kxlabels " +
                  request.model->pszId + " " + VisibleText(request.printer) + " lists its formats");
    }
  }
  const LabelKey* key = nullptr;
  for (const LabelKey& candidate : formats) {
    if (key == nullptr && candidate.spec_id == format->spec_id) {
      key = &candidate;
    }
  }
  if (key == nullptr) {
    return Fail("the PPD of " + VisibleText(request.printer) + " (" + ppd +
                ") holds no label format of spec id '" + VisibleText(format->spec_id) + "'");
  }
  format->name = key->name;
  std::string fault;
  switch (ReadPpdGeometry(ppd, format->spec_id, &format->geometry, &fault)) {
    case Lookup::kFound:
      return kStatusDone;
    case Lookup::kNotFound:
      return Fail("the PPD of " + VisibleText(request.printer) + " (" + ppd + ") has no usable " +
                  fault + " entry for " + format->spec_id + "; nothing printed");
    case Lookup::kError:
      break;
  }
  return PpdFailure(request, ppd);
}

// Today's date, in this machine's time zone.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char date[32] = "";
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  }
  return date;
}

// Writes the page to `output`, replacing that file whole.
int WritePage(const std::string& output, const std::string& page) {
  if (output == "-") {
    if (std::fwrite(page.data(), 1, page.size(), stdout) != page.size() ||
        std::fflush(stdout) != 0) {
      DiagnoseFile("standard output");
      return kStatusFailed;
    }
    return kStatusDone;
  }
  FolderLock lock;
  if (!lock.LockFolderOf(output)) {
    return kStatusFailed;
  }
  ReplaceFile copy;
  ReplaceFile::Options options;
  options.mode = 0644;
  if (!copy.Open(output, options) ||
      std::fwrite(page.data(), 1, page.size(), copy.stream()) != page.size() || !copy.Commit()) {
    DiagnoseFile(output.c_str());
    return kStatusFailed;
  }
  return kStatusDone;
}

// Prints the page on the queue at the format's PageSize.
int PrintPage(const std::string& printer, const std::string& spec_id, const std::string& page) {
  const PrintResult result =
      PrintPostScript(printer, "Test label " + spec_id, {{"PageSize", spec_id}}, page);
  const std::string queue = VisibleText(printer);
  switch (result.outcome) {
    case PrintOutcome::kPrinted:
      if (std::printf("request id is %s-%d (1 file(s))\n", printer.c_str(), result.job_id) < 0 ||
          std::fflush(stdout) != 0) {
        DiagnoseFile("standard output");
        return kStatusFailed;
      }
      return kStatusDone;
    case PrintOutcome::kNoScheduler:
      return Fail("no CUPS scheduler runs here (" + result.message + "); nothing printed");
    case PrintOutcome::kNoQueue:
      return Fail("the CUPS scheduler has no printer '" + queue + "'; nothing printed");
    case PrintOutcome::kFailed:
      break;
  }
  return Fail("CUPS did not print the test label on " + queue + ": " + result.message);
}

int Run(int argc, char** argv) {
  SetProgramName("kxtestlabel");
  TestLabelRequest request;
  std::string fault;
  switch (ReadCommandLine(argc, argv, &request, &fault)) {
    case CommandLine::kHelp:
      PrintHelp();
      return kStatusDone;
    case CommandLine::kVersion:
      PrintVersion(stdout);
      return kStatusDone;
    case CommandLine::kFault:
      Diagnose("%s", fault.c_str());
      std::fputs(kUsage, stderr);
      return kStatusUsage;
    case CommandLine::kRun:
      break;
  }
  if (!request.model->bCupsSide) {
    return Fail(std::string(request.model->pszId) +
                " is a roll-label model: its labels print through its LPRng queue, and its "
                "formats have no PPD; nothing printed");
  }
  FormatOfPpd format;
  if (const int status = ReadFormat(request, &format); status != kStatusDone) {
    return status;
  }
  LabelPageFacts facts;
  facts.geometry = format.geometry;
  facts.name = PageTextOfName(format.name, format.encoding);
  facts.spec_id = format.spec_id;
  facts.size = SizeText(format.spec_id, format.geometry);
  facts.date = Today();
  const std::string page = MakeLabelPage(facts);
  return request.output ? WritePage(*request.output, page)
                        : PrintPage(request.printer, format.spec_id, page);
}

}  // namespace

int main(int argc, char** argv) {
  RefuseSetIdRun("kxtestlabel");
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail(std::strerror(ENOMEM));
  }
}
