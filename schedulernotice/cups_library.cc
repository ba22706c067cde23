// libcups through a table of its functions, and the connection to the
// local scheduler that every tool makes the same way.
#include "schedulernotice/cups_library.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "schedulernotice/scheduler_notice.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library's name as the system loads it: its soname in CUPS 1 and 2.
constexpr char kCupsLibrary[] = "libcups.so.2";

// How long one wait for the scheduler lasts before the deadline is checked.
constexpr double kWaitSeconds = 0.25;

// libcups asks this whenever the scheduler wants a password: never, since
// no one may be prompted; root is known by its peer credentials.
const char* NoPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*data*/) {
  return nullptr;
}

// Goes on waiting for the scheduler until the deadline.
int WaitUntilDeadline(http_t* /*http*/, void* data) {
  return Clock::now() < *static_cast<const Clock::time_point*>(data) ? 1 : 0;
}

// The name of the effective user, which the scheduler knows a request by.
// Nothing else decides it: libcups would take CUPS_USER or a client.conf.
std::string EffectiveUserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::to_string(geteuid());
}

}  // namespace

// The library's own libraries bind their functions as in a program linked
// with them: those built to bind at load (most) do, the others as each
// function is first called. Binding them all at once would bind a thousand
// functions of Kerberos and GMP that the tools never call, whose tables stay
// writable either way.
const CupsFunctions* LoadCups(std::string* why) {
  static CupsFunctions functions;
  static bool loaded = false;
  if (loaded) {
    return &functions;
  }
  void* library = dlopen(kCupsLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    *why = error != nullptr ? error : kCupsLibrary;
    return nullptr;
  }
#define KX_CUPS_FIND(name)                                                     \
  functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (functions.name == nullptr) {                                             \
    *why = std::string(kCupsLibrary) + " has no " #name;                       \
    return nullptr;                                                            \
  }
  KX_CUPS_FUNCTIONS(KX_CUPS_FIND)
#undef KX_CUPS_FIND
  loaded = true;
  return &functions;
}

std::string UseLocalScheduler(const CupsFunctions& cups) {
  const std::string user = EffectiveUserName();
  cups.cupsSetUser(user.c_str());
  cups.cupsSetServer(kSchedulerSocket);
  cups.cupsSetEncryption(HTTP_ENCRYPTION_NEVER);
  cups.cupsSetPasswordCB2(NoPassword, nullptr);
  return user;
}

SchedulerConnection::~SchedulerConnection() {
  if (http_ != nullptr) {
    cups_.httpClose(http_);
  }
}

bool SchedulerConnection::Connect(int connect_msec) {
  http_ = cups_.httpConnect2(kSchedulerSocket, 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1,
                             connect_msec, nullptr);
  if (http_ == nullptr) {
    return false;
  }
  cups_.httpSetTimeout(http_, kWaitSeconds, WaitUntilDeadline, deadline_);
  return true;
}

ipp_t* QueueRequest(const CupsFunctions& cups, ipp_op_t operation, const std::string& uri,
                    const std::string& user) {
  ipp_t* request = cups.ippNewRequest(operation);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    user.c_str());
  return request;
}

QueueKind AskForQueue(const CupsFunctions& cups, http_t* http, const std::string& uri,
                      const std::string& user) {
  ipp_t* request = QueueRequest(cups, IPP_OP_GET_PRINTER_ATTRIBUTES, uri, user);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                    "printer-type");
  ipp_t* response = cups.cupsDoRequest(http, request, "/");
  QueueKind kind = QueueKind::kFailed;
  if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    kind = QueueKind::kNone;
  } else if (response != nullptr && cups.cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    ipp_attribute_t* type = cups.ippFindAttribute(response, "printer-type", IPP_TAG_ENUM);
    const bool is_class =
        type != nullptr && (cups.ippGetInteger(type, 0) & CUPS_PRINTER_CLASS) != 0;
    kind = is_class ? QueueKind::kNone : QueueKind::kPrinter;
  }
  cups.ippDelete(response);
  return kind;
}

std::string LastErrorText(const CupsFunctions& cups, std::string_view no_answer) {
  const char* text = cups.cupsLastErrorString();
  return text != nullptr && *text != '\0' ? text : std::string(no_answer);
}
