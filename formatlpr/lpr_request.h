// The request record of kxformatlpr: one add or delete request, filled by
// the entry point from the model id and the command line and handed, by
// value, to RemoveLabelFormat and AddLabelFormat.
#ifndef KX_FORMATLPR_LPR_REQUEST_H_
#define KX_FORMATLPR_LPR_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/models.h"
#include "labelargs/args.h"  // kMaxPrinterLength

struct LprLabelRequest {
  int32_t nModelType = 0;
  // Scratch for the path of the file an operation is rewriting; each
  // operation works on its own copy of the record, so it never leaks out.
  std::string szFilePath;
  std::string szModel;      // model id, such as "lt7100"
  std::string szPrinter;    // the "-P" value, 1 to 1024 bytes
  std::string szLabelName;  // the "-n" or "-d" value, 1 to 32 bytes
  std::string szTapeTag;    // 10 characters on the tape models; empty on the roll-label ones
  int64_t nWidthMm = 0;     // tape models: the width fitted to the tape
  int64_t nHeightMm = 0;    // tape models: the bounded height
  int64_t nWidthDots = 0;   // printable width of the tape at 360 dpi; 0 on roll-label models
  // The "-w" and "-h" values as read, before the tape models fit them (what
  // kxformatlpr --dry-run reports as asked).
  int64_t nAskedWidthMm = 0;
  int64_t nAskedHeightMm = 0;
  // An add: the spec id it makes, made before the older format of the name
  // is removed, so that the rc file's selection of that format can move to
  // it. Empty for a delete.
  std::string szNewSpecId;
};

#endif  // KX_FORMATLPR_LPR_REQUEST_H_
