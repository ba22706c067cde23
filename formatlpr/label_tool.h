// The entry point of kxformatlpr: the model test on the program's own name,
// the command line, the dispatch to the add and delete operations, and the
// messages and exit status that their results give.
//
//   kxformatlpr_<model> -P printer -n name -w width -h height   add or replace
//   kxformatlpr_<model> -P printer -d name                      delete
//
// Every command-line fault prints the usage listing and ends with status 0;
// nothing is read or written before the whole command line is accepted.
#ifndef KX_FORMATLPR_LABEL_TOOL_H_
#define KX_FORMATLPR_LABEL_TOOL_H_

#include <cstdio>
#include <functional>

#include "formatlpr/lpr_request.h"

// What a command line asks for.
enum class LprAction {
  kInvalidModel,  // the program's name holds no model id
  kUsage,         // a command-line fault: print the usage listing
  kAdd,           // -P, -n, -w and -h
  kDelete,        // -P and -d
};

// Finds the model id in argv[0] and reads the pairs that follow into
// `request`, which must be fresh. On tape models the width is fitted to a
// tape and the height bounded.
LprAction ReadLprCommandLine(int argc, const char* const* argv, LprLabelRequest* request);

// Prints the usage listing for the request's model.
void PrintLabelToolUsage(const LprLabelRequest& request, FILE* out);

// The operations the entry point calls, each with its own copy of the
// request (RemoveLabelFormat and AddLabelFormat in the program).
struct LabelOperations {
  std::function<int(LprLabelRequest)> remove;
  std::function<int(LprLabelRequest)> add;
  // Hold the model folder's lock while the operations run, so that runs on
  // the same model take turns (the installed program does; tests of the
  // dispatch alone need not).
  bool take_turns = false;
};

// Runs the tool: reads the command line, calls the operations and prints
// their messages on `out`. Returns the exit status, 0 or -1.
int RunLabelTool(int argc, const char* const* argv, const LabelOperations& operations, FILE* out);

#endif  // KX_FORMATLPR_LABEL_TOOL_H_
