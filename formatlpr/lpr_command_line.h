// The command line of kxformatlpr: the model test on the program's own name
// and the pairs that follow it.
//
//   kxformatlpr_<model> -P printer -n name -w width -h height   add or replace
//   kxformatlpr_<model> -P printer -d name                      delete
//
// Switches are recognised by their first two characters, in the order -P,
// -n, -d, -w, -h. On the tape models the width is fitted to a tape and the
// height bounded, by the label name given before them; and a value that
// kxformatcups would refuse (labelargs/cups_side_values.h), such as the
// printer "a/b", is a fault of this command line too, so that the PPD and
// the model's files never part.
#ifndef KX_FORMATLPR_LPR_COMMAND_LINE_H_
#define KX_FORMATLPR_LPR_COMMAND_LINE_H_

#include <cstdint>

#include "formatlpr/lpr_request.h"
#include "labelargs/args.h"

// Height bounds of the tape models, in millimetres: a shorter label is
// raised to the least, a longer one cut to the most.
constexpr int64_t kMinTapeHeightMm = 4;
constexpr int64_t kMaxHeatShrinkHeightMm = 500;
constexpr int64_t kMaxTapeHeightMm = 1000;

// What a command line asks for: kAdd takes -P, -n, -w and -h; kDelete -P
// and -d.
using LprAction = LabelCommand;

// Finds the model id in the program's name `name` and stores it in
// `request`. False when the name holds none.
bool ReadLprModel(const char* name, LprLabelRequest* request);

// Finds the model id in argv[0] and reads the pairs that follow into
// `request`, which must be fresh. A fault says why on standard error.
LprAction ReadLprCommandLine(int argc, const char* const* argv, LprLabelRequest* request);

#endif  // KX_FORMATLPR_LPR_COMMAND_LINE_H_
