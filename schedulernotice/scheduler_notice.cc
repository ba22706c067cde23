// The scheduler notice through libcups, loaded only when a scheduler listens.
//
// Linking libcups would load it, and the two dozen libraries it needs, at
// the start of every run: more than the rest of a small run costs. Most
// runs have no scheduler to tell, or nothing changed. So the program calls
// libcups through a table of its functions, filled when the first notice
// finds a scheduler listening on its socket. The headers still give every
// function its type.
#include <cups/cups.h>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "common/models.h"
#include "schedulernotice/deadline_watchdog.h"
#include "schedulernotice/scheduler_notice.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library's name as the system loads it: its soname in CUPS 1 and 2.
constexpr char kCupsLibrary[] = "libcups.so.2";

// The libcups functions a notice uses.
#define KX_CUPS_FUNCTIONS(X) \
  X(cupsDoFileRequest)       \
  X(cupsDoRequest)           \
  X(cupsLastError)           \
  X(cupsLastErrorString)     \
  X(cupsSetEncryption)       \
  X(cupsSetPasswordCB2)      \
  X(cupsSetServer)           \
  X(cupsSetUser)             \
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

// Loads libcups and finds its functions, once; nullptr, with the loader's
// reason in `why`, when it cannot. The library stays loaded to the end.
// Its libraries bind their functions as in a program linked with them: those
// built to bind at load (most) do, the others as each function is first
// called. Binding them all at once would bind a thousand functions of
// Kerberos and GMP that a notice never calls, whose tables stay writable
// either way.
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

// The whole notice, from the connection to the last answer, and what a
// notice that ran out of it says.
constexpr std::chrono::seconds kNoticeLimit(2);
constexpr char kNoAnswer[] = "no answer within 2 seconds";
constexpr int kConnectMsec = 500;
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

// One connection to the local scheduler.
class SchedulerConnection {
 public:
  SchedulerConnection(const CupsFunctions& cups, Clock::time_point* deadline)
      : cups_(cups), deadline_(deadline) {}
  ~SchedulerConnection() {
    if (http_ != nullptr) {
      cups_.httpClose(http_);
    }
  }
  SchedulerConnection(const SchedulerConnection&) = delete;
  SchedulerConnection& operator=(const SchedulerConnection&) = delete;

  // False when nothing answers on the socket; errno tells why.
  bool Connect() {
    http_ = cups_.httpConnect2(kSchedulerSocket, 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1,
                               kConnectMsec, nullptr);
    if (http_ == nullptr) {
      return false;
    }
    cups_.httpSetTimeout(http_, kWaitSeconds, WaitUntilDeadline, deadline_);
    return true;
  }

  http_t* http() const { return http_; }
  int fd() const { return cups_.httpGetFd(http_); }

 private:
  const CupsFunctions& cups_;
  Clock::time_point* deadline_;
  http_t* http_ = nullptr;
};

// Whether anything listens on the scheduler's socket: a socket left behind
// by a scheduler that has stopped refuses. A connection that cannot be made
// at once (every slot taken) counts as a scheduler, which then has the
// bounded wait to answer.
enum class Listener { kListens, kNone, kUnknown };  // kUnknown: errno tells why
Listener SchedulerListens() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return Listener::kUnknown;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kSchedulerSocket, sizeof address.sun_path - 1);
  const bool refused =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      (errno == ECONNREFUSED || errno == ENOENT);
  close(fd);
  return refused ? Listener::kNone : Listener::kListens;
}

// The name of the effective user, which the scheduler knows the request by.
// Nothing else decides it: libcups would take CUPS_USER or a client.conf.
std::string EffectiveUserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::to_string(geteuid());
}

// A request on the queue, with the operation attributes every request has.
ipp_t* QueueRequest(const CupsFunctions& cups, ipp_op_t operation, const std::string& uri,
                    const std::string& user) {
  ipp_t* request = cups.ippNewRequest(operation);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    user.c_str());
  return request;
}

// The scheduler's last answer as a failure; a scheduler that let the
// deadline pass is named by it, whatever libcups made of the cut.
NoticeResult Failure(const CupsFunctions& cups, const DeadlineWatchdog& watchdog,
                     Clock::time_point deadline) {
  if (watchdog.fired() || Clock::now() >= deadline) {
    return {NoticeOutcome::kFailed, kNoAnswer};
  }
  const char* text = cups.cupsLastErrorString();
  return {NoticeOutcome::kFailed, text != nullptr && *text != '\0' ? text : kNoAnswer};
}

// Whether the scheduler has a printer (not a class) of that name.
NoticeOutcome AskForQueue(const CupsFunctions& cups, http_t* http, const std::string& uri,
                          const std::string& user) {
  ipp_t* request = QueueRequest(cups, IPP_OP_GET_PRINTER_ATTRIBUTES, uri, user);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                    "printer-type");
  ipp_t* response = cups.cupsDoRequest(http, request, "/");
  NoticeOutcome outcome = NoticeOutcome::kFailed;
  if (cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    outcome = NoticeOutcome::kQueueUnknown;
  } else if (response != nullptr && cups.cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    ipp_attribute_t* type = cups.ippFindAttribute(response, "printer-type", IPP_TAG_ENUM);
    const bool is_class =
        type != nullptr && (cups.ippGetInteger(type, 0) & CUPS_PRINTER_CLASS) != 0;
    outcome = is_class ? NoticeOutcome::kQueueUnknown : NoticeOutcome::kTold;
  }
  cups.ippDelete(response);
  return outcome;
}

}  // namespace

NoticeResult TellSchedulerPpdChanged(std::string_view printer, const std::string& ppd_path) {
  if (PrinterNameFault(printer) != nullptr) {
    return {NoticeOutcome::kQueueUnknown, ""};
  }
  struct stat socket_status {};
  if (stat(kSchedulerSocket, &socket_status) != 0 || !S_ISSOCK(socket_status.st_mode)) {
    return {NoticeOutcome::kNoScheduler, ""};
  }
  switch (SchedulerListens()) {
    case Listener::kListens:
      break;
    case Listener::kNone:
      return {NoticeOutcome::kNoScheduler, ""};
    case Listener::kUnknown:
      return {NoticeOutcome::kFailed, std::strerror(errno)};
  }
  std::string why;
  const CupsFunctions* loaded = LoadCups(&why);
  if (loaded == nullptr) {
    return {NoticeOutcome::kFailed, why};
  }
  const CupsFunctions& cups = *loaded;
  const IgnoreSigpipe no_sigpipe;
  // Set before anything asks for them, so that libcups reads no CUPS_USER,
  // CUPS_SERVER, CUPS_ENCRYPTION or client.conf in their place.
  const std::string user = EffectiveUserName();
  cups.cupsSetUser(user.c_str());
  cups.cupsSetServer(kSchedulerSocket);
  cups.cupsSetEncryption(HTTP_ENCRYPTION_NEVER);
  cups.cupsSetPasswordCB2(NoPassword, nullptr);
  Clock::time_point deadline = Clock::now() + kNoticeLimit;
  SchedulerConnection connection(cups, &deadline);
  if (!connection.Connect()) {
    return {NoticeOutcome::kFailed, "cannot connect to " + std::string(kSchedulerSocket)};
  }
  // Goes before the connection does: it must not cut a socket number that
  // has been closed and given to another file.
  const DeadlineWatchdog watchdog(connection.fd(), deadline);
  const std::string uri = LocalQueueUri(printer);
  const NoticeOutcome known = AskForQueue(cups, connection.http(), uri, user);
  if (known != NoticeOutcome::kTold) {
    return known == NoticeOutcome::kFailed ? Failure(cups, watchdog, deadline)
                                           : NoticeResult{known, ""};
  }
  // What `lpadmin -p <printer> -P <ppd>` sends: the queue and the PPD alone.
  cups.ippDelete(cups.cupsDoFileRequest(
      connection.http(), QueueRequest(cups, IPP_OP_CUPS_ADD_MODIFY_PRINTER, uri, user), "/admin/",
      ppd_path.c_str()));
  if (cups.cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    return Failure(cups, watchdog, deadline);
  }
  return {NoticeOutcome::kTold, ""};
}
