// Fuzzes the command-line readers of both label tools. The input is a
// command line, its words separated by zero bytes, the program's name
// first; kxformatlpr's reader gets it whole, kxformatcups's reader the words
// after the name. Whatever a reader accepts must be a request the
// operations can take: names of 1 to 32 bytes without control bytes, sizes
// above 0, a PPD path in the PPD folder, and on the tape models a width
// fitted to a tape and a bounded height.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/models.h"
#include "formatlpr/lpr_command_line.h"
#include "labelargs/args.h"
#include "labelformat/specid.h"
#include "labelformat/tapes.h"
#include "ppdedit/cups_command_line.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// More words than any useful command line has.
constexpr size_t kMostWords = 64;

bool IsLabelName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxLabelNameLength && !HasControlByte(name);
}

// True when `text` is one of the words (values are stored as given).
bool IsWord(const std::vector<std::string>& words, std::string_view text) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

// A text field ends with its terminator inside the field.
template <int N>
bool IsTerminated(const char (&field)[N]) {
  return strnlen(field, N) < static_cast<size_t>(N);
}

void CheckCupsRequest(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  for (size_t i = 1; i < words.size(); ++i) {
    args.push_back(words[i].c_str());
  }
  CupsLabelRequest request{};
  int32_t show = 1;
  const CupsCommand command = ReadCupsCommandLine(args, &request, &show);
  KX_FUZZ_CHECK(IsTerminated(request.szPpdPath) && IsTerminated(request.szLabelName) &&
                IsTerminated(request.szSpecId));
  if (command == CupsCommand::kUsage) {
    return;
  }
  const std::string_view path = FieldText(request.szPpdPath);
  constexpr std::string_view kFolder = "/etc/cups/ppd/";
  KX_FUZZ_CHECK(path.starts_with(kFolder) && path.ends_with(".ppd"));
  const std::string_view printer = path.substr(kFolder.size(), path.size() - kFolder.size() - 4);
  KX_FUZZ_CHECK(!printer.empty() && printer.find('/') == std::string_view::npos);
  KX_FUZZ_CHECK(IsWord(words, printer));
  const std::string_view name = FieldText(request.szLabelName);
  KX_FUZZ_CHECK(IsLabelName(name) && IsWord(words, name));
  const std::string_view spec_id = FieldText(request.szSpecId);
  KX_FUZZ_CHECK(spec_id.empty() || (IsWellFormedSpecId(spec_id) && IsWord(words, spec_id)));
  if (command == CupsCommand::kAdd) {
    KX_FUZZ_CHECK(request.nWidthMm > 0 && request.nHeightMm > 0 && request.nWidthDots > 0);
  }
}

// The tape row of a tag, or null.
const TapeRow* RowOfTag(std::string_view tag) {
  for (const TapeTable* table : {&StandardTapeTable, &HeatShrinkTapeTable}) {
    for (size_t row = 0; row < table->tags.size(); ++row) {
      if (table->tags[row] == tag) {
        return &table->rows[row];
      }
    }
  }
  return nullptr;
}

void CheckLprRequest(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& word : words) {
    argv.push_back(word.c_str());
  }
  LprLabelRequest request;
  const LprAction action = ReadLprCommandLine(static_cast<int>(argv.size()), argv.data(), &request);
  bool model_named = false;
  for (const ModelInfo& model : AllModelInfos()) {
    model_named = model_named || words[0].find(model.pszFragment) != std::string::npos;
  }
  KX_FUZZ_CHECK(model_named == (action != LprAction::kInvalidModel));
  if (action == LprAction::kInvalidModel || action == LprAction::kUsage) {
    return;
  }
  KX_FUZZ_CHECK(!request.szPrinter.empty() && request.szPrinter.size() <= kMaxPrinterLength);
  KX_FUZZ_CHECK(IsLabelName(request.szLabelName) && IsWord(words, request.szLabelName));
  if (action != LprAction::kAdd) {
    return;
  }
  KX_FUZZ_CHECK(request.nWidthMm > 0 && request.nHeightMm > 0);
  std::string_view tag = kRollLabelTag;
  if (IsRollLabelModel(request.nModelType)) {
    KX_FUZZ_CHECK(request.szTapeTag.empty() && request.nWidthDots == 0);
    KX_FUZZ_CHECK(PaperinfValuesFit(RollPaperinfValues(request.nWidthMm, request.nHeightMm)));
  } else {
    // The width sits on a tape, within its printable width; the height is
    // bounded.
    const TapeRow* row = RowOfTag(request.szTapeTag);
    KX_FUZZ_CHECK(row != nullptr);
    KX_FUZZ_CHECK(request.nWidthDots == row->nPrintDots);
    KX_FUZZ_CHECK(request.nWidthMm <= row->nPrintWidthMm);
    KX_FUZZ_CHECK(request.nHeightMm >= 4 && request.nHeightMm <= 1000);
    tag = request.szTapeTag;
  }
  // The request makes a spec id of the fixed layout.
  KX_FUZZ_CHECK(
      MakeSpecId(tag, request.szLabelName, request.nWidthMm, request.nHeightMm, 7, 57920).size() ==
      kSpecIdLength);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  kxfuzz::KeepReportStream();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = kxfuzz::InputBytes(data, size);
  std::vector<std::string> words;
  while (!bytes.empty() && words.size() < kMostWords) {
    const size_t end = std::min(bytes.find('\0'), bytes.size());
    words.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  if (words.empty()) {
    return 0;
  }
  CheckCupsRequest(words);
  CheckLprRequest(words);
  return 0;
}
