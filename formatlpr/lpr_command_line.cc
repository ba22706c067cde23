#include "formatlpr/lpr_command_line.h"

#include <cstring>
#include <span>
#include <string_view>

#include "common/models.h"
#include "labeltool/args.h"
#include "labeltool/cups_side_values.h"
#include "labeltool/specid.h"
#include "labeltool/tapes.h"

namespace {

// Height bounds of the tape models, in millimetres.
constexpr int64_t kMinTapeHeightMm = 4;
constexpr int64_t kMaxHeatShrinkHeightMm = 500;
constexpr int64_t kMaxTapeHeightMm = 1000;

// True when the roll-label paperinf values of the request print as 32-bit
// numbers; a size beyond that is refused rather than written wrapped.
bool RollSizeFits(const LprLabelRequest& request) {
  return PaperinfValuesFit(RollPaperinfValues(request.nWidthMm, request.nHeightMm));
}

bool ReadPrinter(const char* value, LprLabelRequest* request) {
  request->szPrinter = value;
  return true;
}

// "-n" and "-d" both name the format. A control byte would split or corrupt
// the lines the name is written into.
bool ReadLabelName(const char* value, LprLabelRequest* request) {
  if (HasControlByte(value)) {
    return false;
  }
  request->szLabelName = value;
  return true;
}

// "-w": tape models fit the width to a tape, by the name given so far.
bool ReadWidth(const char* value, LprLabelRequest* request) {
  int64_t width = 0;
  if (!ReadDecimal(value, 1, INT64_MAX, &width)) {
    return false;
  }
  if (IsRollLabelModel(request->nModelType)) {
    request->nWidthMm = width;
    return RollSizeFits(*request);
  }
  FittedTape fitted{};
  if (!FitWidthToTape(request->szLabelName, width, &fitted)) {
    return false;
  }
  request->szTapeTag = fitted.szTapeTag;
  request->nWidthMm = fitted.nWidthMm;
  request->nWidthDots = fitted.nWidthDots;
  return true;
}

// "-h": tape models bound the height, by the name given so far.
bool ReadHeight(const char* value, LprLabelRequest* request) {
  int64_t height = 0;
  if (!ReadDecimal(value, 1, INT64_MAX, &height)) {
    return false;
  }
  if (IsRollLabelModel(request->nModelType)) {
    request->nHeightMm = height;
    return RollSizeFits(*request);
  }
  const int64_t most =
      IsHeatShrinkName(request->szLabelName) ? kMaxHeatShrinkHeightMm : kMaxTapeHeightMm;
  if (height < kMinTapeHeightMm) {
    height = kMinTapeHeightMm;
  } else if (height > most) {
    height = most;
  }
  request->nHeightMm = height;
  return true;
}

// The switches, in the order they are tried.
constexpr SwitchRule<LprLabelRequest> kSwitches[] = {
    {"-P", kMaxPrinterLength, SwitchMark::kPrinter, ReadPrinter},
    {"-n", kMaxLabelNameLength, SwitchMark::kAdd, ReadLabelName},
    {"-d", kMaxLabelNameLength, SwitchMark::kDelete, ReadLabelName},
    {"-w", kMaxNumberLength, SwitchMark::kWidth, ReadWidth},
    {"-h", kMaxNumberLength, SwitchMark::kHeight, ReadHeight},
};

// True when kxformatcups takes every value that the request hands it: the
// printer and name of a delete, and the sizes of an add too. Only the models
// that kxformatcups serves read their command line; it refuses the others
// by their name alone, and the run goes on.
bool CupsSideTakes(const LprLabelRequest& request, LprAction action) {
  if (!HoldsCupsSideModelId(request.szModel)) {
    return true;
  }
  const bool sizes_taken =
      CupsSideTakesWidth(request.nWidthMm) && CupsSideTakesHeight(request.nHeightMm);
  return CupsSideTakesPrinter(request.szPrinter) && CupsSideTakesLabelName(request.szLabelName) &&
         (action != LprAction::kAdd || sizes_taken);
}

}  // namespace

LprAction ReadLprCommandLine(int argc, const char* const* argv, LprLabelRequest* request) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const ModelInfo* model = FindModelByFragment(name);
  if (model == nullptr) {
    return LprAction::kInvalidModel;
  }
  request->szModel = model->pszId;
  request->nModelType = model->nModelType;
  const std::span<const char* const> args(argv + 1, static_cast<size_t>(argc - 1));
  const LprAction action = ReadSwitchPairs<LprLabelRequest>(args, kSwitches, request);
  if ((action == LprAction::kAdd || action == LprAction::kDelete) &&
      !CupsSideTakes(*request, action)) {
    return LprAction::kUsage;
  }
  return action;
}
