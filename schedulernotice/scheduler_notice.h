// Telling the local CUPS scheduler that a queue's PPD has changed.
//
// cupsd builds a queue's IPP attributes (media-supported, media-col-database,
// media-default, ...) from its PPD when it loads the queue, and keeps them;
// print dialogs and other computers read those. After a tool has changed
// /etc/cups/ppd/<printer>.ppd it uploads that same file to the scheduler with
// CUPS-Add-Modify-Printer, as `lpadmin -p <printer> -P <ppd>` does, so that
// the scheduler reads it again at once. A request that relied on the file's
// time stamp would miss a change made in the same second as the scheduler's
// last look; the upload never does.
//
// Only this machine's scheduler is asked, on its local socket: the PPD just
// changed is this machine's, whatever server the environment or client.conf
// name. The request goes in the name of the effective user, from the user
// database; no environment variable or client.conf changes it. A queue the
// scheduler does not know is never created. The whole exchange has one
// deadline, about two seconds, however slowly the scheduler answers; one
// that lets it pass is reported as "no answer within 2 seconds". Root is
// authorised over the local socket by its peer credentials; no password is
// ever asked for.
//
// The scheduler copies the uploaded PPD over the queue's PPD (the same
// bytes) with its own owner and mode, and restarts a job that the queue is
// printing at that moment, as for any change of a queue.
#ifndef KX_SCHEDULERNOTICE_SCHEDULER_NOTICE_H_
#define KX_SCHEDULERNOTICE_SCHEDULER_NOTICE_H_

#include <string>
#include <string_view>

enum class NoticeOutcome {
  kTold,          // the scheduler has read the PPD again
  kNoScheduler,   // none runs (no socket, or nothing answers on it), or the
                  // tools were built without CUPS; it reads the PPD when it starts
  kQueueUnknown,  // the scheduler has no queue of that name
  kFailed,        // the scheduler refused or failed the request; see message
};

struct NoticeResult {
  NoticeOutcome outcome = NoticeOutcome::kNoScheduler;
  std::string message;  // why, for kFailed
};

// The scheduler's local socket (libcups' own default on this system).
inline constexpr char kSchedulerSocket[] = "/run/cups/cups.sock";

// Uploads `ppd_path` as the PPD of the queue `printer` to the local scheduler,
// if it runs and knows that queue. A name that breaks the tools' one rule
// for a queue name (common/models.h) is no queue to tell.
NoticeResult TellSchedulerPpdChanged(std::string_view printer, const std::string& ppd_path);

// The queue's URI on the local scheduler, the name percent-encoded.
std::string LocalQueueUri(std::string_view printer);

// The one line (no newline) that says the scheduler could not be told, and
// gives the command that tells it by hand.
std::string NoticeFailureLine(std::string_view printer, const std::string& ppd_path,
                              std::string_view message);

#endif  // KX_SCHEDULERNOTICE_SCHEDULER_NOTICE_H_
