// What CUPS's own checker says of a PPD, for the tests that run the tools on
// a CUPS queue's PPD. Needs KX_CUPSTESTPPD, the path of cupstestppd.
#ifndef KX_TESTS_CUPS_CHECKS_H_
#define KX_TESTS_CUPS_CHECKS_H_

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/sandbox.h"

namespace kxtest {

// cupstestppd's verdict on the PPD at `path`. It warns that the driver's
// media names (kxS12mm, and the spec ids of the custom formats) are not
// Adobe's standard size names; they are the names the driver prints by, so
// that warning is expected. Any other warning, and any error, fails.
inline ::testing::AssertionResult PassesCupstestppd(const std::string& path) {
  const RunResult run = RunProgram(KX_CUPSTESTPPD, {path});
  bool only_size_name_warnings = true;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("WARN") != std::string::npos &&
        line.find("should be the Adobe standard name") == std::string::npos) {
      only_size_name_warnings = false;
    }
  }
  if (run.status != 0 || run.out.find(path + ": PASS") == std::string::npos ||
      !only_size_name_warnings) {
    return ::testing::AssertionFailure() << "cupstestppd (status " << run.status << "):\n"
                                         << run.out << run.err << "\nPPD:\n"
                                         << ReadFile(path);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kxtest

#endif  // KX_TESTS_CUPS_CHECKS_H_
