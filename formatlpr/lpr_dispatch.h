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
#include <string>

#include "formatlpr/label_change.h"
#include "formatlpr/lpr_command_line.h"
#include "formatlpr/lpr_request.h"

// Prints the usage listing for the request's model.
void PrintLabelToolUsage(const LprLabelRequest& request, FILE* out);

// How the entry point has a change made.
struct LabelOperations {
  // Runs `make`, which makes the change by the steps it is handed, prints
  // its messages on `out` and returns the exit status; returns the exit
  // status. The program: RunModelChange (under the model folder's lock,
  // all or nothing); the dry run: the change previewed.
  std::function<int(const LprLabelRequest&, const std::function<int(const ChangeSteps&)>& make,
                    FILE* out)>
      run_change;
  // What becomes of an unfinished change that an earlier run left, as told
  // on standard error before this one starts.
  const char* pending_change_then = "this run undoes it before it changes anything";
  // When set, told what the command line asks for, once it is read (the
  // dry run's record of the request).
  std::function<void(LprAction, const LprLabelRequest&)> on_command = nullptr;
  // When set, gets what the change did (the dry run's report).
  ChangeReport* report = nullptr;
  std::string_view root = kInstalledRoot;  // put in front of every path (tests)
  // The spec id of a delete by spec id (formatlpr/spec_id_delete.h), which
  // the change checks its format by; empty for none.
  std::string delete_spec_id;
};

// Runs the tool: reads the command line, calls the operations and prints
// their messages on `out`. Returns the exit status, 0 or -1.
int RunLabelTool(int argc, const char* const* argv, const LabelOperations& operations, FILE* out);

#endif  // KX_FORMATLPR_LPR_DISPATCH_H_
