// The command line of kxtestlabel:
//
//   kxtestlabel [--output FILE] [--] MODEL PRINTER NAME
//   kxtestlabel [--output FILE] --spec-id SPECID [--] MODEL PRINTER
//   kxtestlabel --help | --version
//
// Options may stand anywhere before "--"; "--output=FILE" and
// "--spec-id=SPECID" are the same as the two words. A program that acts on
// a format it has read (the Cockpit page) names it by its spec id, never by
// the name's text.
#ifndef KX_TESTLABEL_COMMAND_LINE_H_
#define KX_TESTLABEL_COMMAND_LINE_H_

#include <optional>
#include <string>

#include "common/models.h"

struct TestLabelRequest {
  const ModelInfo* model = nullptr;
  std::string printer;
  // The format: by its spec id, or else by its name.
  std::optional<std::string> spec_id;
  std::string name;
  // Where the page goes in place of the queue; "-" for standard output.
  std::optional<std::string> output;
};

enum class CommandLine { kRun, kHelp, kVersion, kFault };

// Reads the command line into `request`. kFault with the reason in `fault`
// (one line, without the program's name): an unknown option, an option
// without its value or given twice, the wrong count of operands, a model
// that is not one of common/models.def, a printer name that breaks the one
// rule for queue names, an empty name or spec id.
CommandLine ReadCommandLine(int argc, const char* const* argv, TestLabelRequest* request,
                            std::string* fault);

#endif  // KX_TESTLABEL_COMMAND_LINE_H_
