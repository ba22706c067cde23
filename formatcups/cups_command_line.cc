#include "formatcups/cups_command_line.h"

#include <cstdio>
#include <limits>

#include "labeltool/args.h"
#include "labeltool/tapes.h"

namespace {

// The largest width whose product with 360 stays in 64 bits.
constexpr int64_t kMaxWidthMm = std::numeric_limits<int64_t>::max() / 360;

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
  const std::string_view name(value);
  return name.find('/') == std::string_view::npos && name.size() <= kMaxPrinterNameLength &&
         StoreText(state->request->szPpdPath, PpdFilePath(name));
}

// A label name is written into PPD lines: a control byte would split them.
bool StoreLabelName(const char* value, ReadState* state) {
  return !HasControlByte(value) && StoreText(state->request->szLabelName, value);
}

// Sizes in millimetres are numbers greater than 0.
bool StoreWidth(const char* value, ReadState* state) {
  return ReadDecimal(value, 1, kMaxWidthMm, &state->request->nWidthMm);
}

bool StoreHeight(const char* value, ReadState* state) {
  return ReadDecimal(value, 1, INT64_MAX, &state->request->nHeightMm);
}

// The spec id goes into PPD lines like a name does.
bool StoreSpecId(const char* value, ReadState* state) {
  return !HasControlByte(value) && StoreText(state->request->szSpecId, value);
}

// Any number goes, as long as it fits the 32-bit switch unwrapped.
bool StoreShow(const char* value, ReadState* state) {
  int64_t number = 0;
  if (!ReadDecimal(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                   &number)) {
    return false;
  }
  *state->nShow = static_cast<int32_t>(number);
  return true;
}

// The options, in the order they are tested.
constexpr SwitchRule<ReadState> kOptionRules[] = {
    {"-P", 1024, SwitchMark::kPrinter, StorePrinter},
    {"-n", 32, SwitchMark::kAdd, StoreLabelName},
    {"-d", 32, SwitchMark::kDelete, StoreLabelName},
    {"-w", 32, SwitchMark::kWidth, StoreWidth},
    {"-h", 32, SwitchMark::kHeight, StoreHeight},
    {"-specid", 32, SwitchMark::kNoMark, StoreSpecId},
    {"-show", 32, SwitchMark::kNoMark, StoreShow},
};

}  // namespace

CupsCommand ReadCupsCommandLine(std::span<const char* const> args, CupsLabelRequest* request,
                                int32_t* nShow) {
  ReadState state{request, nShow};
  const CupsCommand command = ReadSwitchPairs<ReadState>(args, kOptionRules, &state);
  if (command != CupsCommand::kUsage) {
    request->nWidthDots = PpdWidthDots(FieldText(request->szSpecId), request->nWidthMm);
  }
  return command;
}
