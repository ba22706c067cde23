// The scheduler notice of a build without libcups: the scheduler reads the
// PPD when it starts, or when told by hand.
#include "schedulernotice/scheduler_notice.h"

NoticeResult TellSchedulerPpdChanged(std::string_view /*printer*/,
                                     const std::string& /*ppd_path*/) {
  return {NoticeOutcome::kNoScheduler, "built without CUPS"};
}
