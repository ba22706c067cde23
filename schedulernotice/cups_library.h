// libcups, loaded when a tool first talks to the local scheduler.
//
// Linking libcups would load it, and the two dozen libraries it needs, at
// the start of every run: more than the rest of a small run costs, and the
// package only recommends libcups. So the tools call it through a table of
// its functions, filled the first time a tool finds a scheduler to talk to.
// The headers still give every function its type.
//
//   std::string why;
//   const CupsFunctions* cups = LoadCups(&why);
//   if (cups == nullptr) { /* report why */ }
//   const std::string user = UseLocalScheduler(*cups);
//   Clock::time_point deadline = Clock::now() + limit;
//   SchedulerConnection connection(*cups, &deadline);
//   if (!connection.Connect(connect_msec)) { /* errno tells why */ }
//
// Each caller keeps its own deadline and its own words for a failure.
#ifndef KX_SCHEDULERNOTICE_CUPS_LIBRARY_H_
#define KX_SCHEDULERNOTICE_CUPS_LIBRARY_H_

#include <cups/cups.h>

#include <chrono>
#include <string>
#include <string_view>

// The libcups functions the tools use.
#define KX_CUPS_FUNCTIONS(X) \
  X(cupsAddOption)           \
  X(cupsCancelJob2)          \
  X(cupsCreateJob)           \
  X(cupsDoFileRequest)       \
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

// Loads libcups and finds its functions, once; nullptr, with the loader's
// reason in `why`, when it cannot. The library stays loaded to the end.
const CupsFunctions* LoadCups(std::string* why);

// Points libcups at the local scheduler's socket, unencrypted, in the name
// of the effective user, with no password prompt; returns that user's name.
// Call it before anything asks libcups for these, so that it reads no
// CUPS_USER, CUPS_SERVER, CUPS_ENCRYPTION or client.conf in their place.
std::string UseLocalScheduler(const CupsFunctions& cups);

// One connection to the local scheduler, whose every wait ends at
// `*deadline`. Closed when it goes.
class SchedulerConnection {
 public:
  using Clock = std::chrono::steady_clock;

  SchedulerConnection(const CupsFunctions& cups, Clock::time_point* deadline)
      : cups_(cups), deadline_(deadline) {}
  ~SchedulerConnection();
  SchedulerConnection(const SchedulerConnection&) = delete;
  SchedulerConnection& operator=(const SchedulerConnection&) = delete;

  // False when nothing answers on the socket within `connect_msec`; errno
  // tells why.
  bool Connect(int connect_msec);

  http_t* http() const { return http_; }
  int fd() const { return cups_.httpGetFd(http_); }

 private:
  const CupsFunctions& cups_;
  Clock::time_point* deadline_;
  http_t* http_ = nullptr;
};

// A request on the queue `uri`, with the operation attributes every request
// has.
ipp_t* QueueRequest(const CupsFunctions& cups, ipp_op_t operation, const std::string& uri,
                    const std::string& user);

// What the scheduler knows by a queue's name.
enum class QueueKind {
  kPrinter,  // a printer
  kNone,     // nothing, or a class
  kFailed,   // no answer; cupsLastErrorString tells why
};
QueueKind AskForQueue(const CupsFunctions& cups, http_t* http, const std::string& uri,
                      const std::string& user);

// The scheduler's last error text, or `no_answer` when it gave none.
std::string LastErrorText(const CupsFunctions& cups, std::string_view no_answer);

#endif  // KX_SCHEDULERNOTICE_CUPS_LIBRARY_H_
