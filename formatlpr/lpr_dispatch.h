// What kxformatlpr does with its command line (formatlpr/lpr_command_line.h):
// the dispatch to the add and delete operations, and the messages and exit
// status that their results give.
//
// Every command-line fault prints the usage listing and ends with status 0;
// nothing is read or written before the whole command line is accepted.
#ifndef KX_FORMATLPR_LPR_DISPATCH_H_
#define KX_FORMATLPR_LPR_DISPATCH_H_

#include <cstdio>
#include <functional>

#include "formatlpr/lpr_command_line.h"
#include "formatlpr/lpr_request.h"

// Prints the usage listing for the request's model.
void PrintLabelToolUsage(const LprLabelRequest& request, FILE* out);

// The operations the entry point calls, each with its own copy of the
// request (RemoveLabelFormat and AddLabelFormat in the program).
struct LabelOperations {
  std::function<int(LprLabelRequest)> remove;
  std::function<int(LprLabelRequest)> add;
  // Runs the whole change of a delete, or of an add with the delete before
  // it, and returns its status (RunModelChange in the program: under the
  // model folder's lock, all or nothing). When empty, the change just runs.
  std::function<int(const LprLabelRequest&, const std::function<int()>& change, FILE* out)>
      run_change = nullptr;
  // What becomes of an unfinished change that an earlier run left, as told
  // on standard error before this one starts.
  const char* pending_change_then = "this run undoes it before it changes anything";
  // When set, told what the command line asks for, once it is read (the
  // dry run's record of the request).
  std::function<void(LprAction, const LprLabelRequest&)> on_command = nullptr;
};

// Runs the tool: reads the command line, calls the operations and prints
// their messages on `out`. Returns the exit status, 0 or -1.
int RunLabelTool(int argc, const char* const* argv, const LabelOperations& operations, FILE* out);

#endif  // KX_FORMATLPR_LPR_DISPATCH_H_
