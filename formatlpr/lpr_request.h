// The request record of kxformatlpr: one add or delete request, filled by
// the entry point from the model and the command line and handed, by value,
// to the change (formatlpr/label_change.h).
#ifndef KX_FORMATLPR_LPR_REQUEST_H_
#define KX_FORMATLPR_LPR_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/models.h"
#include "labelargs/args.h"  // kMaxPrinterLength

struct LprLabelRequest {
  int32_t nModelType = 0;
  // The model's row of common/models.def: its media key and default media,
  // whether kxformatcups serves it. Set with the model id.
  const ModelInfo* pModel = nullptr;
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
  // A delete by spec id (kxformatlpr --delete-spec-id): the spec id whose
  // format szLabelName was found to name; empty for a delete by name.
  std::string szDeleteSpecId;
};

#endif  // KX_FORMATLPR_LPR_REQUEST_H_
