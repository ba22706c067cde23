// A stand-in kxformatcups for the tests of kxformatlpr: a shell script that
// logs how it was started and ends as a test wants.
#ifndef KX_TESTS_STAND_IN_CUPS_TOOL_H_
#define KX_TESTS_STAND_IN_CUPS_TOOL_H_

#include <fstream>
#include <string>
#include <vector>

namespace kxtest {

// The script: it appends its argument 0 and its arguments, one per line,
// then "--", to `log_path`, and runs `then`.
inline std::string StandInCupsToolScript(const std::string& log_path,
                                         const std::string& then = "exit 0") {
  return "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
         "echo --; } >> '" +
         log_path + "'\n" + then + "\n";
}

// What the PPD of a queue that a stand-in serves holds: the stand-in never
// reads it, but a run looks for it before it begins.
inline constexpr const char* kStandInPpd = "*PPD-Adobe: \"4.3\"\n";

// The lines the stand-ins have logged so far; none without a log.
inline std::vector<std::string> StandInCupsToolLog(const std::string& log_path) {
  std::vector<std::string> lines;
  std::ifstream in(log_path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kxtest

#endif  // KX_TESTS_STAND_IN_CUPS_TOOL_H_
