// The command line of kxformatcups.
//
//   kxformatcups_<model> option value [option value ...]
//
// Options are read in pairs and recognised by their first characters, in
// this order: "-P" printer, "-n" name to add, "-d" name to delete, "-w"
// width in mm, "-h" height in mm, "-specid" spec id, "-show" message
// switch. Every fault has one outcome: the usage listing. Which values are
// taken is the rule both label tools share (labelargs/cups_side_values.h).
#ifndef KX_PPDEDIT_CUPS_COMMAND_LINE_H_
#define KX_PPDEDIT_CUPS_COMMAND_LINE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/models.h"
#include "labelargs/args.h"
#include "ppdedit/cups_request.h"

// What the command line asks for: the usage listing, an add or a delete.
using CupsCommand = LabelCommand;

// Reads the arguments after the program's name into `request` (which the
// caller has zeroed) and `nShow`, applies the combination rules and settles
// nWidthDots. The first faulty pair ends the reading; a -show read before
// it has taken effect.
CupsCommand ReadCupsCommandLine(std::span<const char* const> args, CupsLabelRequest* request,
                                int32_t* nShow);

// Reads the command line as the kxformatcups of `model` does: `request`
// (zeroed by the caller) is of the tape models' type, with the model's
// default media, before ReadCupsCommandLine reads `args` into it.
CupsCommand ReadModelCupsCommandLine(const ModelInfo& model, std::span<const char* const> args,
                                     CupsLabelRequest* request, int32_t* nShow);

#endif  // KX_PPDEDIT_CUPS_COMMAND_LINE_H_
