// The printer models and where their files lie.
//
// Every program is installed once per model with the model id in its name,
// and finds its model there. The table (common/models.def, one line a model)
// holds each model's facts, the order of the lookups included; each program
// looks for its model in its own way:
//   kxprintset    the whole ids, in table order ("lt7100n" before "lt7100");
//   kxformatlpr   the fragments, in the order of their turns, so that a
//                 name holding "lt5500" alone is an lt5500us and "lt7300wf"
//                 is tried before "lt7100n" and "lt7100";
//   kxformatcups  any whole id of a model it serves, wherever it stands.
#ifndef KX_COMMON_MODELS_H_
#define KX_COMMON_MODELS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Model types: 0 to 2 are the roll-label printers, 3 every tape printer.
constexpr int32_t kTapeModelType = 3;

struct ModelInfo {
  const char* pszId;           // such as "lt7100"
  const char* pszFragment;     // what kxformatlpr looks for in its name
  int32_t nModelType;          // 0 to 3
  bool bCupsSide;              // kxformatcups serves it
  const char* pszDisplayName;  // in kxformatlpr's usage listing; "" for none
  const char* pszMediaKey;     // the rc key that names the media
  const char* pszDefaultMedia;
  const char* pszModelName = "";  // the model's own name, such as "LT-7100"
};

// Every model, in kxprintset's order.
std::span<const ModelInfo> AllModelInfos();

// The model whose id is `id`, as an operand names it, or nullptr.
const ModelInfo* FindModelByExactId(std::string_view id);

// Every model's id, in order, joined by ", ": the models a message offers.
std::string ModelIdList();

// kxprintset: the first model whose whole id the name holds, or nullptr.
const ModelInfo* FindModelById(std::string_view program_name);

// kxformatlpr: the first model whose fragment the name holds, or nullptr.
const ModelInfo* FindModelByFragment(std::string_view program_name);

// kxformatcups: the first model it serves whose whole id the name holds, or
// nullptr.
const ModelInfo* FindCupsSideModel(std::string_view program_name);

// True for the roll-label printers, which have no tape.
inline bool IsRollLabelModel(int32_t nModelType) {
  return nModelType < kTapeModelType;
}

// The files of a model, at paths fixed by the driver package's layout.
enum class ModelFile { kCupsTool, kFunc, kPaperinf, kRc, kImagingArea, kUndoJournal };

// The root of an installed system.
inline constexpr std::string_view kInstalledRoot;

// The path of one of the model's files; `root` is put in front of it, empty
// on an installed system (tests use a scratch folder).
std::string ModelFilePath(ModelFile file, std::string_view model,
                          std::string_view root = kInstalledRoot);

// A printer's PPD path is this folder, its name and this suffix.
inline constexpr std::string_view kPpdFolder = "/etc/cups/ppd/";
inline constexpr std::string_view kPpdSuffix = ".ppd";

// The size of the tools' PPD path field, terminator included.
inline constexpr size_t kPpdPathFieldSize = 1024;

// The longest printer name whose PPD path "/etc/cups/ppd/<printer>.ppd" fits
// that field.
inline constexpr size_t kMaxPrinterNameLength =
    kPpdPathFieldSize - 1 - kPpdFolder.size() - kPpdSuffix.size();

// The one rule for a queue name, which every program applies to a printer
// name it is given or reads (kxprintset to the rc file's section name,
// kxformatlpr's undo to its journal's printer, the scheduler notice to the
// queue it tells): 1 to
// kMaxPrinterNameLength bytes, no "/" (the name becomes a file name in the
// PPD folder and in /var/tmp) and no control character (no CUPS or LPRng
// queue has one). Why `printer` breaks it, or nullptr when it keeps it.
const char* PrinterNameFault(std::string_view printer);

// Path of the PPD of the CUPS queue `printer`: /etc/cups/ppd/<printer>.ppd.
inline std::string PpdFilePath(std::string_view printer, std::string_view root = kInstalledRoot) {
  std::string path(root);
  path.append(kPpdFolder).append(printer).append(kPpdSuffix);
  return path;
}

// The printer name in a PPD path "/etc/cups/ppd/<printer>.ppd" (the path
// itself should it not have that form).
std::string_view PrinterOfPpdPath(std::string_view ppd_path);

#endif  // KX_COMMON_MODELS_H_
