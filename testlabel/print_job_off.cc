// Printing in a build without libcups: there is no scheduler to print on.
#include "testlabel/print_job.h"

PrintResult PrintPostScript(std::string_view /*printer*/, const std::string& /*title*/,
                            const JobOptions& /*options*/, std::string_view /*document*/) {
  return {PrintOutcome::kNoScheduler, 0, "this build of kxtestlabel has no libcups"};
}
