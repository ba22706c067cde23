// Printing through libcups, on the local scheduler's socket.
//
// The program loads libcups when it prints, as the label tools do when they
// tell the scheduler of a changed PPD (schedulernotice/cups_library.h):
// the package only recommends libcups, and --output needs none of it.
#include "testlabel/print_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/models.h"
#include "schedulernotice/cups_library.h"
#include "schedulernotice/deadline_watchdog.h"
#include "schedulernotice/scheduler_notice.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectMsec = 1000;
constexpr char kNoAnswer[] = "no answer within 10 seconds";

// The failure the scheduler's last answer gives.
PrintResult Failure(const CupsFunctions& cups, const DeadlineWatchdog& watchdog,
                    Clock::time_point deadline) {
  if (watchdog.fired() || Clock::now() >= deadline) {
    return {PrintOutcome::kFailed, 0, kNoAnswer};
  }
  return {PrintOutcome::kFailed, 0, LastErrorText(cups, kNoAnswer)};
}

// Sends the document as the one document of job `job_id`.
bool SendDocument(const CupsFunctions& cups, http_t* http, const std::string& printer, int job_id,
                  std::string_view document) {
  if (cups.cupsStartDocument(http, printer.c_str(), job_id, "test label", CUPS_FORMAT_POSTSCRIPT,
                             1) != HTTP_STATUS_CONTINUE) {
    return false;
  }
  const bool written =
      cups.cupsWriteRequestData(http, document.data(), document.size()) == HTTP_STATUS_CONTINUE;
  // The document ends here either way; a short one is no job to print.
  return cups.cupsFinishDocument(http, printer.c_str()) <= IPP_STATUS_OK_CONFLICTING && written;
}

}  // namespace

PrintResult PrintPostScript(std::string_view printer, const std::string& title,
                            const JobOptions& options, std::string_view document) {
  if (PrinterNameFault(printer) != nullptr) {
    return {PrintOutcome::kNoQueue, 0, ""};
  }
  struct stat socket_status {};
  if (stat(kSchedulerSocket, &socket_status) != 0 || !S_ISSOCK(socket_status.st_mode)) {
    return {PrintOutcome::kNoScheduler, 0, std::string(kSchedulerSocket) + " is missing"};
  }
  std::string why;
  const CupsFunctions* loaded = LoadCups(&why);
  if (loaded == nullptr) {
    return {PrintOutcome::kFailed, 0, why};
  }
  const CupsFunctions& cups = *loaded;
  const IgnoreSigpipe no_sigpipe;
  const std::string user = UseLocalScheduler(cups);
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(kPrintSeconds);
  SchedulerConnection connection(cups, &deadline);
  if (!connection.Connect(kConnectMsec)) {
    return {PrintOutcome::kNoScheduler, 0,
            std::string(kSchedulerSocket) + ": " + std::strerror(errno)};
  }
  // Goes before the connection does: it must not cut a socket number that
  // has been closed and given to another file.
  const DeadlineWatchdog watchdog(connection.fd(), deadline);
  switch (AskForQueue(cups, connection.http(), LocalQueueUri(printer), user)) {
    case QueueKind::kPrinter:
      break;
    case QueueKind::kNone:
      return {PrintOutcome::kNoQueue, 0, ""};
    case QueueKind::kFailed:
      return Failure(cups, watchdog, deadline);
  }
  cups_option_t* cups_options = nullptr;
  int option_count = 0;
  for (const auto& [option, value] : options) {
    option_count = cups.cupsAddOption(option.c_str(), value.c_str(), option_count, &cups_options);
  }
  const std::string queue(printer);
  const int job_id = cups.cupsCreateJob(connection.http(), queue.c_str(), title.c_str(),
                                        option_count, cups_options);
  cups.cupsFreeOptions(option_count, cups_options);
  if (job_id <= 0) {
    return Failure(cups, watchdog, deadline);
  }
  if (!SendDocument(cups, connection.http(), queue, job_id, document)) {
    PrintResult failure = Failure(cups, watchdog, deadline);
    // Nothing is left of a job that did not get its document, when the
    // scheduler still answers.
    if (!watchdog.fired()) {
      cups.cupsCancelJob2(connection.http(), queue.c_str(), job_id, 1);
    }
    return failure;
  }
  return {PrintOutcome::kPrinted, job_id, ""};
}
