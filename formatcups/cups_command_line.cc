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

// The PPD path of a printer is this prefix, its name and this suffix.
constexpr std::string_view kPpdFolderPrefix = "/etc/cups/ppd/";
constexpr std::string_view kPpdSuffix = ".ppd";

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

bool StorePrinter(const char* value, ReadState* state) {
  const std::string_view name(value);
  if (name.find('/') != std::string_view::npos ||
      name.size() > static_cast<size_t>(kMaxPrinterNameLength)) {
    return false;
  }
  std::snprintf(state->request->szPpdPath, kPpdPathSize, "/etc/cups/ppd/%s.ppd", value);
  return true;
}

// A label name is written into PPD lines: a control byte would split them.
bool StoreLabelName(const char* value, ReadState* state) {
  return !HasControlByte(value) && StoreText(state->request->szLabelName, value);
}

// Reads a size in millimetres: a number greater than 0 in the 64-bit range.
bool ReadSize(const char* value, int64_t* size) {
  int64_t number = 0;
  if (!ReadDecimal(value, &number) || number <= 0) {
    return false;
  }
  *size = number;
  return true;
}

bool StoreWidth(const char* value, ReadState* state) {
  int64_t width = 0;
  if (!ReadSize(value, &width) || width > kMaxWidthMm) {
    return false;
  }
  state->request->nWidthMm = width;
  return true;
}

bool StoreHeight(const char* value, ReadState* state) {
  return ReadSize(value, &state->request->nHeightMm);
}

// The spec id goes into PPD lines like a name does.
bool StoreSpecId(const char* value, ReadState* state) {
  return !HasControlByte(value) && StoreText(state->request->szSpecId, value);
}

// Any number goes, as long as it fits the 32-bit switch unwrapped.
bool StoreShow(const char* value, ReadState* state) {
  int64_t number = 0;
  if (!ReadDecimal(value, &number) || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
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

// The printable width in dots: the dots of the tape whose tag the spec id
// holds, or else the width at 360 dpi (by 25.4 mm per inch).
int64_t CupsWidthDots(int64_t nWidthMm, std::string_view spec_id) {
  int64_t dots = 0;
  if (FindTapeDotsByTag(spec_id, &dots)) {
    return dots;
  }
  // The reader bounds the width so that the product stays in 64 bits.
  return static_cast<int64_t>(static_cast<double>(nWidthMm * 360) / 25.4);
}

}  // namespace

std::string_view PrinterOfPpdPath(std::string_view ppd_path) {
  if (ppd_path.size() > kPpdFolderPrefix.size() + kPpdSuffix.size() &&
      ppd_path.starts_with(kPpdFolderPrefix) && ppd_path.ends_with(kPpdSuffix)) {
    ppd_path.remove_prefix(kPpdFolderPrefix.size());
    ppd_path.remove_suffix(kPpdSuffix.size());
  }
  return ppd_path;
}

CupsCommand ReadCupsCommandLine(std::span<const char* const> args, CupsLabelRequest* request,
                                int32_t* nShow) {
  ReadState state{request, nShow};
  const CupsCommand command = ReadSwitchPairs<ReadState>(args, kOptionRules, &state);
  if (command != CupsCommand::kUsage) {
    request->nWidthDots = CupsWidthDots(request->nWidthMm, FieldText(request->szSpecId));
  }
  return command;
}
