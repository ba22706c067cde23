#include "ppdedit/cups_command_line.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "common/diagnostics.h"
#include "labelargs/args.h"
#include "labelargs/cups_side_values.h"
#include "labelformat/tapes.h"
#include "modelfiles/spec_id_layout.h"

static_assert(kPpdPathFieldSize == kPpdPathSize);

namespace {

// Where the values go.
struct ReadState {
  CupsLabelRequest* request;
  int32_t* nShow;
};

// Copies `text` into a field, replacing what it held. False when it does not
// fit with its terminator.
template <int N>
bool StoreText(char (&field)[N], std::string_view text) {
  if (text.size() >= static_cast<size_t>(N)) {
    return false;
  }
  std::snprintf(field, N, "%.*s", static_cast<int>(text.size()), text.data());
  return true;
}

// A printer name with a "/" would put its PPD in another folder.
bool StorePrinter(const char* value, ReadState* state) {
  if (const char* why = CupsSidePrinterFault(value); why != nullptr) {
    const std::string_view name(value);
    if (name.size() > kMaxCupsPrinterLength) {
      Diagnose("-P: %s (%zu bytes, at most %zu)", why, name.size(), kMaxCupsPrinterLength);
    } else {
      RefuseValue("-P", value, why);
    }
    return false;
  }
  return StoreText(state->request->szPpdPath, PpdFilePath(std::string_view(value)));
}

bool StoreLabelName(const char* value, ReadState* state) {
  if (!CupsSideTakesLabelName(value)) {
    Diagnose("a label name may hold no control character");
    return false;
  }
  return StoreText(state->request->szLabelName, value);
}

// Sizes in millimetres that the one rule takes, up to `most`.
bool StoreSize(const char* option, const char* value, bool (*takes)(int64_t), int64_t most,
               int64_t* size) {
  int64_t number = 0;
  if (!ReadDecimal(value, INT64_MIN, INT64_MAX, &number) || !takes(number)) {
    Diagnose("%s %s: not a size in whole millimetres from 1 to %lld", option, value,
             static_cast<long long>(most));
    return false;
  }
  *size = number;
  return true;
}

bool StoreWidth(const char* value, ReadState* state) {
  return StoreSize("-w", value, CupsSideTakesWidth, kMaxCupsWidthMm, &state->request->nWidthMm);
}

bool StoreHeight(const char* value, ReadState* state) {
  return StoreSize("-h", value, CupsSideTakesHeight, INT64_MAX, &state->request->nHeightMm);
}

// The spec id is the keyword of four PPD entries: anything but a spec id
// could leave a PPD that CUPS refuses.
bool StoreSpecId(const char* value, ReadState* state) {
  if (!IsWellFormedSpecId(value)) {
    RefuseValue("-specid", value,
                "not a spec id (\"KxL\", a 10-character tape tag, then 12 upper-case hex "
                "digits)");
    return false;
  }
  return StoreText(state->request->szSpecId, value);
}

// An add's spec id must give the name's length, by which a delete later
// takes the name back out of the PPD.
bool SpecIdFitsName(const CupsLabelRequest& request) {
  const std::string_view spec_id = FieldText(request.szSpecId);
  if (spec_id.empty()) {
    return true;
  }
  const std::optional<LabelKeyText> key = FindLabelKey(spec_id);
  const size_t length = std::strlen(request.szLabelName);
  if (key && key->nNameLength == length) {
    return true;
  }
  Diagnose("-specid %s: its name length field is not that of the name (%zu bytes)",
           request.szSpecId, length);
  return false;
}

// Any number goes, as long as it fits the 32-bit switch unwrapped. 0
// silences what follows, the lines on standard error too.
bool StoreShow(const char* value, ReadState* state) {
  int64_t number = 0;
  if (!ReadDecimal(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                   &number)) {
    RefuseValue("-show", value, "not a 32-bit number");
    return false;
  }
  *state->nShow = static_cast<int32_t>(number);
  SilenceDiagnostics(number == 0);
  return true;
}

// The options, in the order they are tested.
// A spec id may be as long as the label field it is kept in.
constexpr size_t kMaxSpecIdValueLength = static_cast<size_t>(kLabelFieldSize) - 1;
static_assert(kMaxSpecIdValueLength == kMaxLabelNameLength);
constexpr SwitchRule<ReadState> kOptionRules[] = {
    {"-P", kMaxPrinterLength, SwitchMark::kPrinter, StorePrinter},
    {"-n", kMaxLabelNameLength, SwitchMark::kAdd, StoreLabelName},
    {"-d", kMaxLabelNameLength, SwitchMark::kDelete, StoreLabelName},
    {"-w", kMaxNumberLength, SwitchMark::kWidth, StoreWidth},
    {"-h", kMaxNumberLength, SwitchMark::kHeight, StoreHeight},
    {"-specid", kMaxSpecIdValueLength, SwitchMark::kNoMark, StoreSpecId},
    {"-show", kMaxNumberLength, SwitchMark::kNoMark, StoreShow},
};

}  // namespace

CupsCommand ReadCupsCommandLine(std::span<const char* const> args, CupsLabelRequest* request,
                                int32_t* nShow) {
  ReadState state{request, nShow};
  CupsCommand command = ReadSwitchPairs<ReadState>(args, kOptionRules, &state);
  if (command == CupsCommand::kAdd && !SpecIdFitsName(*request)) {
    command = CupsCommand::kUsage;
  }
  if (command != CupsCommand::kUsage) {
    request->nWidthDots = PpdWidthDots(FieldText(request->szSpecId), request->nWidthMm);
  }
  return command;
}

CupsCommand ReadModelCupsCommandLine(const ModelInfo& model, std::span<const char* const> args,
                                     CupsLabelRequest* request, int32_t* nShow) {
  request->nModelType = kTapeModelType;
  std::snprintf(request->szDefaultMedia, sizeof request->szDefaultMedia, "%s",
                model.pszDefaultMedia);
  return ReadCupsCommandLine(args, request, nShow);
}
