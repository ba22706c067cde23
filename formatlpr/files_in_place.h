// Before a change: the files it cannot be made without, named as what they
// are when they are missing, before any lock's journal or PPD is touched.
//
//   kxformatlpr_lt7100: /opt/kelvox/lt7100/bin/inf: no such folder: the
//     lt7100's model files are not installed
//   kxformatlpr_lt7100: queue nosuch has no PPD: /etc/cups/ppd/nosuch.ppd: No
//     such file or directory
//
// Without this, what fails first is a file the user never named: the undo
// journal of the inf folder, or kxformatcups, which says its own error and
// is then said to have failed. The look is for a message's sake alone; the
// change still checks every file it opens.
#ifndef KX_FORMATLPR_FILES_IN_PLACE_H_
#define KX_FORMATLPR_FILES_IN_PLACE_H_

#include <string_view>

#include "formatlpr/lpr_command_line.h"
#include "formatlpr/lpr_request.h"

// True when the change of `action` can be begun: the model's inf folder is
// there and, for the models kxformatcups serves, the queue's PPD. A func
// file that is missing is said too; an add stops there, and a delete goes
// on, to find no format (unless an unfinished change, `pending`, is to be
// undone first, which may put it back). False, with errno ENOENT, after it
// has said what is missing on standard error.
bool FilesInPlace(const LprLabelRequest& request, LprAction action, bool pending,
                  std::string_view root);

#endif  // KX_FORMATLPR_FILES_IN_PLACE_H_
