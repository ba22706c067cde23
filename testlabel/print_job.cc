// Printing through libcups, on the local scheduler's socket.
//
// The program loads libcups when it prints, as the label tools do when they
// tell the scheduler of a changed PPD (schedulernotice/scheduler_notice.cc):
// the package only recommends libcups, and --output needs none of it. The
// headers still give every function its type.
#include "testlabel/print_job.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/models.h"
#include "schedulernotice/deadline_watchdog.h"
#include "schedulernotice/scheduler_notice.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library's name as the system loads it: its soname in CUPS 1 and 2.
constexpr char kCupsLibrary[] = "libcups.so.2";

// The libcups functions a job uses.
#define KX_CUPS_FUNCTIONS(X) \
  X(cupsAddOption)           \
  X(cupsCancelJob2)          \
  X(cupsCreateJob)           \
  X(cupsDoRequest)           \
  X(cupsFinishDocument)      \
  X(cupsFreeOptions)         \
  X(cupsLastError)           \
  X(cupsLastErrorString)     \
  X(cupsSetEncryption)       \
  X(cupsSetPasswordCB2)      \
  X(cupsSetServer)           \
  X(cupsSetUser)             \
  X(cupsStartDocument)       \
  X(cupsWriteRequestData)    \
  X(httpClose)               \
  X(httpConnect2)            \
  X(httpGetFd)               \
  X(httpSetTimeout)          \
  X(ippAddString)            \
  X(ippDelete)               \
  X(ippFindAttribute)        \
  X(ippGetInteger)           \
  X(ippNewRequest)

struct CupsFunctions {
#define KX_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  KX_CUPS_FUNCTIONS(KX_CUPS_POINTER)
#undef KX_CUPS_POINTER
};

// Filled by LoadCups.
CupsFunctions cups;

// Loads libcups and finds its functions; false, with the loader's reason in
// `why`, when it cannot. The library stays loaded to the end.
bool LoadCups(std::string* why) {
  void* library = dlopen(kCupsLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    *why = error != nullptr ? error : kCupsLibrary;
    return false;
  }
#define KX_CUPS_FIND(name)                                                \
  cups.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (cups.name == nullptr) {                                             \
    *why = std::string(kCupsLibrary) + " has no " #name;                  \
    return false;                                                         \
  }
  KX_CUPS_FUNCTIONS(KX_CUPS_FIND)
#undef KX_CUPS_FIND
  return true;
}

constexpr int kConnectMsec = 1000;
// How long one wait for the scheduler lasts before the deadline is checked.
constexpr double kWaitSeconds = 0.25;
constexpr char kNoAnswer[] = "no answer within 10 seconds";

const char* NoPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

int WaitUntilDeadline(http_t* /*http*/, void* data) {
  return Clock::now() < *static_cast<const Clock::time_point*>(data) ? 1 : 0;
}

struct Connection {
  http_t* http = nullptr;
  ~Connection() {
    if (http != nullptr) {
      cups.httpClose(http);
    }
  }
};

// The failure the scheduler's last answer gives.
PrintResult Failure(const DeadlineWatchdog& watchdog, Clock::time_point deadline) {
  if (watchdog.fired() || Clock::now() >= deadline) {
    return {PrintOutcome::kFailed, 0, kNoAnswer};
  }
  const char* text = cups.cupsLastErrorString();
  return {PrintOutcome::kFailed, 0, text != nullptr && *text != '\0' ? text : kNoAnswer};
}

// Whether the scheduler has a printer (not a class) of that name: kPrinted
// when it has.
PrintOutcome AskForQueue(http_t* http, std::string_view printer, const std::string& user) {
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    LocalQueueUri(printer).c_str());
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    user.c_str());
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                    "printer-type");
  ipp_t* response = cups.cupsDoRequest(http, request, "/");
  PrintOutcome outcome = PrintOutcome::kFailed;
  if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    outcome = PrintOutcome::kNoQueue;
  } else if (response != nullptr && cups.cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    ipp_attribute_t* type = cups.ippFindAttribute(response, "printer-type", IPP_TAG_ENUM);
    const bool is_class =
        type != nullptr && (cups.ippGetInteger(type, 0) & CUPS_PRINTER_CLASS) != 0;
    outcome = is_class ? PrintOutcome::kNoQueue : PrintOutcome::kPrinted;
  }
  cups.ippDelete(response);
  return outcome;
}

// Sends the document as the one document of job `job_id`.
bool SendDocument(http_t* http, const std::string& printer, int job_id, std::string_view document) {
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
  if (!LoadCups(&why)) {
    return {PrintOutcome::kFailed, 0, why};
  }
  const IgnoreSigpipe no_sigpipe;
  // Set before anything asks for them, so that libcups reads no CUPS_USER,
  // CUPS_SERVER, CUPS_ENCRYPTION or client.conf in their place.
  const passwd* account = getpwuid(geteuid());
  const std::string user = account != nullptr ? account->pw_name : std::to_string(geteuid());
  cups.cupsSetUser(user.c_str());
  cups.cupsSetServer(kSchedulerSocket);
  cups.cupsSetEncryption(HTTP_ENCRYPTION_NEVER);
  cups.cupsSetPasswordCB2(NoPassword, nullptr);
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(kPrintSeconds);
  Connection connection;
  connection.http = cups.httpConnect2(kSchedulerSocket, 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER,
                                      1, kConnectMsec, nullptr);
  if (connection.http == nullptr) {
    return {PrintOutcome::kNoScheduler, 0,
            std::string(kSchedulerSocket) + ": " + std::strerror(errno)};
  }
  cups.httpSetTimeout(connection.http, kWaitSeconds, WaitUntilDeadline, &deadline);
  const DeadlineWatchdog watchdog(cups.httpGetFd(connection.http), deadline);
  const PrintOutcome known = AskForQueue(connection.http, printer, user);
  if (known != PrintOutcome::kPrinted) {
    return known == PrintOutcome::kNoQueue ? PrintResult{known, 0, ""}
                                           : Failure(watchdog, deadline);
  }
  cups_option_t* cups_options = nullptr;
  int option_count = 0;
  for (const auto& [option, value] : options) {
    option_count = cups.cupsAddOption(option.c_str(), value.c_str(), option_count, &cups_options);
  }
  const std::string queue(printer);
  const int job_id =
      cups.cupsCreateJob(connection.http, queue.c_str(), title.c_str(), option_count, cups_options);
  cups.cupsFreeOptions(option_count, cups_options);
  if (job_id <= 0) {
    return Failure(watchdog, deadline);
  }
  if (!SendDocument(connection.http, queue, job_id, document)) {
    PrintResult failure = Failure(watchdog, deadline);
    // Nothing is left of a job that did not get its document, when the
    // scheduler still answers.
    if (!watchdog.fired()) {
      cups.cupsCancelJob2(connection.http, queue.c_str(), job_id, 1);
    }
    return failure;
  }
  return {PrintOutcome::kPrinted, job_id, ""};
}
