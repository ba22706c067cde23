#include "formatlpr/lpr_command_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"
#include "common/models.h"
#include "labelargs/args.h"
#include "labelargs/cups_side_values.h"
#include "labelformat/specid.h"
#include "labelformat/tapes.h"

namespace {

// Where the pairs go: the request, and the notes of what the tape models
// made of a width or height, told once the command line is accepted.
struct ReadState {
  LprLabelRequest* request;
  std::vector<std::string>* notes;
};

// Keeps a note, made as printf makes it, for the accepted command line.
__attribute__((format(printf, 2, 3))) void Note(ReadState* state, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  state->notes->emplace_back(text);
}

// True when the roll-label paperinf values of the request print as 32-bit
// numbers; a size beyond that is refused rather than written wrapped.
bool RollSizeFits(const LprLabelRequest& request) {
  return PaperinfValuesFit(RollPaperinfValues(request.nWidthMm, request.nHeightMm));
}

bool ReadPrinter(const char* value, ReadState* state) {
  state->request->szPrinter = value;
  return true;
}

// "-n" and "-d" both name the format. A control byte would split or corrupt
// the lines the name is written into.
bool ReadLabelName(const char* value, ReadState* state) {
  if (HasControlByte(value)) {
    Diagnose("a label name may hold no control character");
    return false;
  }
  state->request->szLabelName = value;
  return true;
}

// The size a roll-label model takes, or says why not.
bool RollSizeTaken(const char* option, const char* value, const LprLabelRequest& request) {
  if (!RollSizeFits(request)) {
    RefuseValue(option, value, "too large for the paperinf file");
    return false;
  }
  return true;
}

// The tape a tag names, as "12 mm tape" or "12 mm heat-shrink tube".
std::string TapeName(std::string_view tag) {
  const bool heat_shrink = tag.starts_with("_kxHS");
  tag.remove_prefix(heat_shrink ? 5 : 4);
  const std::string_view width = tag.substr(0, tag.find("mm"));
  return std::string(width) + (heat_shrink ? " mm heat-shrink tube" : " mm tape");
}

// Says which of "HS" and "hs" a heat-shrink name holds.
const char* HeatShrinkMark(std::string_view name) {
  return name.find("HS") != std::string_view::npos ? "HS" : "hs";
}

// "-w": tape models fit the width to a tape, by the name given so far, and
// say so when the tape is heat-shrink tube or the width changes.
bool ReadWidth(const char* value, ReadState* state) {
  LprLabelRequest* request = state->request;
  int64_t width = 0;
  if (!ReadDecimal(value, 1, INT64_MAX, &width)) {
    RefuseValue("-w", value, "not a width in whole millimetres above 0");
    return false;
  }
  request->nAskedWidthMm = width;
  if (IsRollLabelModel(request->nModelType)) {
    request->nWidthMm = width;
    return RollSizeTaken("-w", value, *request);
  }
  const std::string_view name = request->szLabelName;
  const bool heat_shrink = IsHeatShrinkName(name);
  FittedTape fitted{};
  if (!FitWidthToTape(name, width, &fitted)) {
    const TapeTable& table = heat_shrink ? HeatShrinkTapeTable : StandardTapeTable;
    const std::string why =
        std::string(heat_shrink ? "no heat-shrink tube" : "no tape of this model") +
        " is that wide (widest " + std::to_string(table.rows.back().nMaxWidthMm) + " mm)";
    RefuseValue("-w", value, why.c_str());
    return false;
  }
  if (heat_shrink) {
    Note(state, "-w %s: heat-shrink tube, as the name \"%s\" holds \"%s\"", value,
         request->szLabelName.c_str(), HeatShrinkMark(name));
  }
  if (fitted.nWidthMm != width) {
    Note(state, "-w %s: %lld mm, the printable width of the %s", value,
         static_cast<long long>(fitted.nWidthMm), TapeName(fitted.szTapeTag).c_str());
  }
  request->szTapeTag = fitted.szTapeTag;
  request->nWidthMm = fitted.nWidthMm;
  request->nWidthDots = fitted.nWidthDots;
  return true;
}

// "-h": tape models bound the height, by the name given so far, and say so
// when they change it.
bool ReadHeight(const char* value, ReadState* state) {
  LprLabelRequest* request = state->request;
  int64_t height = 0;
  if (!ReadDecimal(value, 1, INT64_MAX, &height)) {
    RefuseValue("-h", value, "not a height in whole millimetres above 0");
    return false;
  }
  request->nAskedHeightMm = height;
  if (IsRollLabelModel(request->nModelType)) {
    request->nHeightMm = height;
    return RollSizeTaken("-h", value, *request);
  }
  const bool heat_shrink = IsHeatShrinkName(request->szLabelName);
  const int64_t most = heat_shrink ? kMaxHeatShrinkHeightMm : kMaxTapeHeightMm;
  if (height < kMinTapeHeightMm) {
    height = kMinTapeHeightMm;
    Note(state, "-h %s: raised to %lld mm, the shortest label", value,
         static_cast<long long>(height));
  } else if (height > most) {
    height = most;
    Note(state, "-h %s: cut to %lld mm, the longest label on %s", value,
         static_cast<long long>(height), heat_shrink ? "heat-shrink tube" : "tape");
  }
  request->nHeightMm = height;
  return true;
}

// The switches, in the order they are tried.
constexpr SwitchRule<ReadState> kSwitches[] = {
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
  if (!request.pModel->bCupsSide) {
    return true;
  }
  const bool sizes_taken =
      CupsSideTakesWidth(request.nWidthMm) && CupsSideTakesHeight(request.nHeightMm);
  return CupsSideTakesPrinter(request.szPrinter) && CupsSideTakesLabelName(request.szLabelName) &&
         (action != LprAction::kAdd || sizes_taken);
}

// Says which value kxformatcups would refuse.
void SayCupsSideFault(const LprLabelRequest& request) {
  const std::string_view printer = request.szPrinter;
  if (const char* why = CupsSidePrinterFault(printer); why != nullptr) {
    if (printer.size() > kMaxCupsPrinterLength) {
      Diagnose("-P: %s (%zu bytes, kxformatcups takes %zu)", why, printer.size(),
               kMaxCupsPrinterLength);
    } else {
      Diagnose("-P %s: %s, for kxformatcups", request.szPrinter.c_str(), why);
    }
  } else {
    Diagnose("a value that kxformatcups would refuse");
  }
}

}  // namespace

bool ReadLprModel(const char* name, LprLabelRequest* request) {
  const ModelInfo* model = FindModelByFragment(name);
  if (model == nullptr) {
    return false;
  }
  request->pModel = model;
  request->szModel = model->pszId;
  request->nModelType = model->nModelType;
  return true;
}

LprAction ReadLprCommandLine(int argc, const char* const* argv, LprLabelRequest* request) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  if (!ReadLprModel(name, request)) {
    return LprAction::kInvalidModel;
  }
  const std::span<const char* const> args(argv + 1, static_cast<size_t>(argc - 1));
  std::vector<std::string> notes;
  ReadState state{request, &notes};
  const LprAction action = ReadSwitchPairs<ReadState>(args, kSwitches, &state);
  if (action == LprAction::kUsage) {
    return action;  // its one note says why
  }
  if (!CupsSideTakes(*request, action)) {
    SayCupsSideFault(*request);
    return LprAction::kUsage;
  }
  for (const std::string& note : notes) {
    Diagnose("%s", note.c_str());
  }
  return action;
}
