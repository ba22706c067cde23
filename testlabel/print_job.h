// Printing a document on a queue of this machine's CUPS scheduler.
//
// Only the local scheduler is asked, on its socket (kSchedulerSocket): the
// queue whose PPD the page was made from is this machine's, whatever server
// the environment or client.conf name. The job goes in the name of the
// effective user, from the user database, and no password is ever asked
// for. The queue is asked for first: a name the scheduler does not know as
// a printer (a class included) gets no job. Then one job of one PostScript
// document is made with the options given, as `lp -o` gives them. The whole
// exchange has one deadline, kPrintSeconds; a scheduler that lets it pass
// fails the job, which is then cancelled if it was made.
#ifndef KX_TESTLABEL_PRINT_JOB_H_
#define KX_TESTLABEL_PRINT_JOB_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int kPrintSeconds = 10;

enum class PrintOutcome {
  kPrinted,      // the scheduler holds the job
  kNoScheduler,  // none answers on the socket (or the build has no libcups)
  kNoQueue,      // the scheduler has no printer of that name
  kFailed,       // the scheduler refused or failed; see message
};

struct PrintResult {
  PrintOutcome outcome = PrintOutcome::kFailed;
  int job_id = 0;       // for kPrinted
  std::string message;  // why, for kFailed and kNoScheduler
};

using JobOptions = std::vector<std::pair<std::string, std::string>>;

// Prints `document`, PostScript, on the queue `printer` as a job of the
// title `title` with `options`.
PrintResult PrintPostScript(std::string_view printer, const std::string& title,
                            const JobOptions& options, std::string_view document);

#endif  // KX_TESTLABEL_PRINT_JOB_H_
