// The scheduler notice through libcups, loaded only when a scheduler listens
// (schedulernotice/cups_library.h): most runs have no scheduler to tell, or
// nothing changed.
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
#include "schedulernotice/cups_library.h"
#include "schedulernotice/deadline_watchdog.h"
#include "schedulernotice/scheduler_notice.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole notice, from the connection to the last answer, and what a
// notice that ran out of it says.
constexpr std::chrono::seconds kNoticeLimit(2);
constexpr char kNoAnswer[] = "no answer within 2 seconds";
constexpr int kConnectMsec = 500;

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

// The scheduler's last answer as a failure; a scheduler that let the
// deadline pass is named by it, whatever libcups made of the cut.
NoticeResult Failure(const CupsFunctions& cups, const DeadlineWatchdog& watchdog,
                     Clock::time_point deadline) {
  if (watchdog.fired() || Clock::now() >= deadline) {
    return {NoticeOutcome::kFailed, kNoAnswer};
  }
  return {NoticeOutcome::kFailed, LastErrorText(cups, kNoAnswer)};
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
  const std::string user = UseLocalScheduler(cups);
  Clock::time_point deadline = Clock::now() + kNoticeLimit;
  SchedulerConnection connection(cups, &deadline);
  if (!connection.Connect(kConnectMsec)) {
    return {NoticeOutcome::kFailed, "cannot connect to " + std::string(kSchedulerSocket)};
  }
  // Goes before the connection does: it must not cut a socket number that
  // has been closed and given to another file.
  const DeadlineWatchdog watchdog(connection.fd(), deadline);
  const std::string uri = LocalQueueUri(printer);
  switch (AskForQueue(cups, connection.http(), uri, user)) {
    case QueueKind::kPrinter:
      break;
    case QueueKind::kNone:
      return {NoticeOutcome::kQueueUnknown, ""};
    case QueueKind::kFailed:
      return Failure(cups, watchdog, deadline);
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
