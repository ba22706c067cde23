#include "formatcups/cups_command_line.h"

#include <cstdio>
#include <limits>

#include "labeltool/args.h"
#include "labeltool/tapes.h"

namespace {

// The largest width whose product with 360 stays in 64 bits.
constexpr int64_t kMaxWidthMm = std::numeric_limits<int64_t>::max() / 360;

// What has been read so far.
struct ReadState {
  CupsLabelRequest* request;
  int32_t* nShow;
  bool printer = false;
  bool add = false;
  bool del = false;
  bool width = false;
  bool height = false;
};

// Stores an option's value; false makes it a command-line fault.
using StoreValue = bool (*)(const char* value, ReadState* state);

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
  state->printer = true;
  return true;
}

// A label name is written into PPD lines: a control byte would split them.
bool StoreLabelName(const char* value, ReadState* state) {
  return !HasControlByte(value) && StoreText(state->request->szLabelName, value);
}

bool StoreAddName(const char* value, ReadState* state) {
  state->add = StoreLabelName(value, state);
  return state->add;
}

bool StoreDeleteName(const char* value, ReadState* state) {
  state->del = StoreLabelName(value, state);
  return state->del;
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
  state->width = true;
  return true;
}

bool StoreHeight(const char* value, ReadState* state) {
  state->height = ReadSize(value, &state->request->nHeightMm);
  return state->height;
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

// The options, in the order they are tested; an argument that begins with
// an option's text is that option.
struct OptionRule {
  std::string_view szOption;
  size_t nMaxValueLength;
  StoreValue Store;
};
constexpr OptionRule kOptionRules[] = {
    {"-P", 1024, StorePrinter}, {"-n", 32, StoreAddName}, {"-d", 32, StoreDeleteName},
    {"-w", 32, StoreWidth},     {"-h", 32, StoreHeight},  {"-specid", 32, StoreSpecId},
    {"-show", 32, StoreShow},
};

// Reads one option and its value. False on a command-line fault.
bool ReadPair(std::string_view option, const char* value, ReadState* state) {
  for (const OptionRule& rule : kOptionRules) {
    if (OptionIs(option, rule.szOption)) {
      const size_t length = std::string_view(value).size();
      return length > 0 && length <= rule.nMaxValueLength && rule.Store(value, state);
    }
  }
  return false;
}

// Which request the marks make, if any.
CupsCommand ApplyCombinationRules(const ReadState& state) {
  if (!state.printer) {
    return CupsCommand::kUsage;
  }
  if (state.add) {
    return !state.del && state.width && state.height ? CupsCommand::kAdd : CupsCommand::kUsage;
  }
  return state.del ? CupsCommand::kDelete : CupsCommand::kUsage;
}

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

CupsCommand ReadCupsCommandLine(std::span<const char* const> args, CupsLabelRequest* request,
                                int32_t* nShow) {
  if (args.size() % 2 != 0) {
    return CupsCommand::kUsage;
  }
  ReadState state{request, nShow};
  for (size_t at = 0; at < args.size(); at += 2) {
    if (!ReadPair(args[at], args[at + 1], &state)) {
      return CupsCommand::kUsage;
    }
  }
  const CupsCommand command = ApplyCombinationRules(state);
  if (command != CupsCommand::kUsage) {
    request->nWidthDots = CupsWidthDots(request->nWidthMm, FieldText(request->szSpecId));
  }
  return command;
}
