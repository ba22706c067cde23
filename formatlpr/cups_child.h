// Starting the CUPS-side label tool, kxformatcups, as a child process.
#ifndef KX_FORMATLPR_CUPS_CHILD_H_
#define KX_FORMATLPR_CUPS_CHILD_H_

#include <string>
#include <vector>

#include "common/cups_tool_handover.h"

// Runs the program at `path` with `args` after argument 0 (which is the path
// itself), one value per argument and no shell in between, on this process's
// standard output, and waits for it. Returns 0 when it exited with status 0,
// and -2 for anything else: it was killed by a signal, exited with another
// status, or could not be started or waited for (missing, not executable).
// Standard output gets nothing of its own for such a failure; standard error
// says why, naming the program. It is handed what `handover` names: during
// a change (formatlpr/model_change.h), the PPD folder's lock and the undo
// journal; nothing when its descriptors are -1.
int RunCupsTool(const std::string& path, const std::vector<std::string>& args,
                const CupsToolHandover& handover = {});

#endif  // KX_FORMATLPR_CUPS_CHILD_H_
