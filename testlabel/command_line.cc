/*
 * Turns the argument words into a TestLabelRequest in two stages. A loop stores option values in
 * the request as it meets them and gathers the other words as operands; after it, the operands are
 * counted, checked and copied in order. The count waits for the end of the loop because a spec id,
 * which may come after the operands, lowers it from three to two. The first fault ends the reading
 * and may leave the request partly filled.
 */
#include "testlabel/command_line.h"

#include <string_view>
#include <vector>

#include "common/visible_text.h"

namespace {

// Takes the value of the option `option` from "--option=VALUE" or from the
// next word. 0 when `argv[*at]` is not that option, 1 when it took a value,
// -1 (with the fault) when it lacks one or was given before.
int TakeValue(std::string_view option, int argc, const char* const* argv, int* at,
              std::optional<std::string>* value, std::string* fault) {
  const std::string_view arg = argv[*at];
  std::optional<std::string> taken;
  if (arg == option) {
    if (*at + 1 >= argc) {
      *fault = std::string(option) + " needs a value";
      return -1;
    }
    // Moves the caller's index onto the value, so its loop resumes after it. The value is taken
    // whatever it looks like: in "--output --help" the file name is "--help".
    taken = argv[++*at];
  } else if (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=') {
    taken = std::string(arg.substr(option.size() + 1));
  } else {
    return 0;
  }
  // An empty value counts as given, so "--output= --output x" is refused here.
  if (value->has_value()) {
    *fault = std::string(option) + " given twice";
    return -1;
  }
  *value = std::move(taken);
  return 1;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv, TestLabelRequest* request,
                            std::string* fault) {
  std::vector<std::string_view> operands;
  bool options_end = false;
  for (int at = 1; at < argc; ++at) {
    const std::string_view arg = argv[at];
    if (options_end || !arg.starts_with("-") || arg == "-") {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      return CommandLine::kHelp;
    }
    if (arg == "--version") {
      return CommandLine::kVersion;
    }
    int taken = TakeValue("--output", argc, argv, &at, &request->output, fault);
    // Tried only after a 0, which leaves `at` unmoved, so both calls look at the same word.
    if (taken == 0) {
      taken = TakeValue("--spec-id", argc, argv, &at, &request->spec_id, fault);
    }
    if (taken < 0) {
      return CommandLine::kFault;
    }
    if (taken == 0) {
      *fault = "unknown option " + VisibleText(arg);
      return CommandLine::kFault;
    }
  }
  // With three operands wanted when there is no spec id, operands[2] below exists whenever it is
  // read.
  const size_t wanted = request->spec_id ? 2 : 3;
  if (operands.size() != wanted) {
    *fault = request->spec_id ? "give MODEL and PRINTER with --spec-id"
                              : "give MODEL, PRINTER and NAME, or --spec-id SPECID";
    return CommandLine::kFault;
  }
  request->model = FindModelByExactId(operands[0]);
  if (request->model == nullptr) {
    *fault = "unknown model '" + VisibleText(operands[0]) + "'";
    return CommandLine::kFault;
  }
  request->printer = operands[1];
  if (const char* why = PrinterNameFault(request->printer)) {
    *fault = "invalid printer name '" + VisibleText(request->printer) + "' (" + why + ")";
    return CommandLine::kFault;
  }
  if (request->spec_id ? request->spec_id->empty() : operands[2].empty()) {
    *fault = request->spec_id ? "the spec id is empty" : "the name is empty";
    return CommandLine::kFault;
  }
  if (!request->spec_id) {
    request->name = operands[2];
  }
  if (request->output && request->output->empty()) {
    *fault = "the --output file name is empty";
    return CommandLine::kFault;
  }
  return CommandLine::kRun;
}
