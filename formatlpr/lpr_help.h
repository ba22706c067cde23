// kxformatlpr --help: a short help of our own, like a manual page's synopsis,
// with the options and examples that work as shown. The usage listing that
// a command-line fault prints is another text (PrintLabelToolUsage) and
// stays as it is.
#ifndef KX_FORMATLPR_LPR_HELP_H_
#define KX_FORMATLPR_LPR_HELP_H_

#include <cstdio>

#include "formatlpr/lpr_request.h"

// Prints the help for the model of `request` on `out`, under the name the
// program is installed under, kxformatlpr_<model>.
void PrintLabelToolHelp(const LprLabelRequest& request, FILE* out);

#endif  // KX_FORMATLPR_LPR_HELP_H_
