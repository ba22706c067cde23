// Settings library of kxprintset.
//
// One run of the print-settings tool keeps its whole state here: the
// settings record `RcInfo` with its fixed table of fifteen print options,
// the custom label formats found in the model's func file, and which of
// them, if any, is the selected Media. The library reads the func file
// (what the model allows) and the rc file (the current settings), changes
// options within the func file's limits, and writes the rc file anew.
//
// Results are small integers: 0 for success, -1 not found, -2 item not
// enabled, -3 out of range; the file operations return the error code they
// have already reported with ReportError (1 cannot open, 2 invalid option,
// 5 bad rc section header).
//
// Everything the tool says goes through ReportError (standard error),
// PrintUsage (standard output), WriteDebugLog (the debug log file, written
// only by SetNumericalParam) and DebugTrace (a trace sink that discards).
#ifndef KX_COMMON_KXFILETOOL_H_
#define KX_COMMON_KXFILETOOL_H_

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/line_reader.h"

// Buffer sizes of the file formats: a line (1023 characters and the NUL),
// a path or a value (1024 characters and the NUL).
constexpr int kLineBufferSize = 1024;
constexpr int kValueBufferSize = 1025;
// Longest rc path: room is kept for a four-character suffix beside it.
constexpr int kMaxRcPathLength = 1020;
// Longest custom label name and spec id.
constexpr int kMaxLabelText = 32;
// Most items a selection option can have.
constexpr int kMaxItems = 30;
// Number of print options, and the position of Media among them.
constexpr int kParamCount = 15;
constexpr int kMediaPosition = 14;
// Media's fallback when the rc file names an unknown custom label.
constexpr const char* kMediaFallback = "kxHS18mm";

// Kinds of an option, fixed by its position in the table.
constexpr int kParamSelection = 0;
constexpr int kParamNumerical = 1;
constexpr int kParamNone = 3;

// One print option. A selection option has items (display names and
// values) and the index of the selected one; a numeric option has a value
// and the range the func file allows.
struct RcParam {
  const char* pszName;     // key in the rc and func files
  const char* pszCommand;  // command-line switch
  int16_t nItemCount;      // 0 for a numeric option
  const char* const* ppszItemName;
  const char* const* ppszItemValue;
  int16_t anItemEnable[kMaxItems];  // 1: the item may be chosen on the command line
  int16_t nMax;
  int16_t nMin;
  int16_t nValue;
  int16_t nIndex;  // selected item, -1 for none
};

// The settings of one run.
struct RcInfo {
  char szPrinterName[32];  // model id, then the rc file's section name
  int32_t nParamCount;
  RcParam* pParamTable;
  // Media value read from the rc file that is none of Media's items
  // (normally a custom label's spec id). Holds any value a line can carry.
  char szMediaText[kValueBufferSize];
};

// A custom label format: its name and its spec id.
struct CustomLabel {
  char szLabelName[kMaxLabelText + 1];
  char szSpecId[kMaxLabelText + 1];
};
static_assert(sizeof(CustomLabel) == 66, "a custom label record is two 33-byte texts");

// The custom labels of the func file, in file order; no two share a name
// and no two share a spec id. Two hash maps find a label by its name and by
// its spec id; their hash takes a key drawn afresh for every list, so that
// no func file can be written to make its lookups slow. Adding a label
// throws std::bad_alloc when memory runs out; the list is then unchanged.
class CustomLabelList {
 public:
  CustomLabelList();
  CustomLabelList(const CustomLabelList&) = delete;
  CustomLabelList& operator=(const CustomLabelList&) = delete;

  const std::vector<CustomLabel>& labels() const { return labels_; }
  int32_t size() const { return static_cast<int32_t>(labels_.size()); }
  const CustomLabel& operator[](int32_t nPosition) const {
    return labels_[static_cast<size_t>(nPosition)];
  }

  // Appends a label unless its name or spec id is listed already. Returns
  // the number of labels, or -1 for a text longer than kMaxLabelText.
  int32_t Add(std::string_view name, std::string_view spec_id);
  // Position of the label with this name (or spec id), or -1.
  int32_t FindByName(std::string_view name) const;
  int32_t FindBySpecId(std::string_view spec_id) const;
  void Clear();

 private:
  // SipHash-1-3 under the list's key.
  struct KeyedHash {
    using is_transparent = void;
    const uint64_t* pKey;
    size_t operator()(std::string_view text) const;
  };
  using Index = std::unordered_map<std::string, int32_t, KeyedHash, std::equal_to<>>;

  std::vector<CustomLabel> labels_;
  uint64_t aKey_[2];
  Index byName_;
  Index bySpecId_;
};

// The state of the run.
extern RcInfo gRcInfo;
extern CustomLabelList gCustomLabels;
// Position in gCustomLabels of the label selected as Media, or -1 when
// Media holds one of its standard items.
extern int32_t nCustomMediaIndex;

// Media's item position of kMediaFallback.
int16_t MediaFallbackIndex();

// Puts the record, the option table and the custom label list back to
// their start values (the state every run begins with).
void ResetSettings();

// --- Lines and options -----------------------------------------------------

// Reads one line as fgets does with a buffer of nSize bytes (at most
// kLineBufferSize): at most nSize - 1 bytes, the rest of a longer line
// coming as the next lines; the newline is cut off. Null at the end of the
// file or on a read error, which ends the reading there as it ends fgets.
// The reader reads in large blocks: a func file may hold a hundred
// thousand custom label lines, and stdio's line reading costs several
// times more per line. Throws std::bad_alloc when memory runs out.
char* ReadLine(char* pszBuffer, int nSize, LineReader* pReader);
// Removes every space and tab from the line, in place.
char* StripBlanks(char* pszLine);
// Splits "key=value": copies everything after the first "=" into pszValue
// (kValueBufferSize bytes). Returns the position of the option named by the
// key, -1 for no option, -2 when the line has no "=".
int ParseKeyValueLine(const char* pszLine, char* pszValue);
// Position of the option whose command switch is the text, or -1.
int FindParamByCommand(const char* pszCommand);
// Kind of the option at a position: kParamSelection, kParamNumerical or
// kParamNone.
int GetParamType(int nPosition, const RcInfo* pRcInfo);
// Selects the item whose value is the text. -1 when there is none; -2 when
// bCheck is set and the item is not enabled (the selection is then lost).
int SelectParamItem(int nPosition, const char* pszValue, RcInfo* pRcInfo, int bCheck);
// Sets a numeric option from a decimal text. With bCheck, -3 when the number
// lies outside the option's range. Appends a line to the debug log.
int SetNumericalParam(int nPosition, const char* pszValue, RcInfo* pRcInfo, int bCheck);

// --- Func file -------------------------------------------------------------

// Reads the func file: enable flags, ranges and custom labels. Lines are
// read in pieces of at most kLineBufferSize - 1 bytes, each a line of its
// own. 1 (reported) when the file cannot be opened or read, 9 (reported)
// when memory runs out.
int LoadFuncFile(const char* pszPath);
// Enables the items listed in "{value,value,...}".
void EntrySelectList(int nPosition, const char* pszValue);
// Sets the range given as {"min~max"}.
void EntrySelectRange(int nPosition, const char* pszValue);
// Appends a label unless its name or spec id is listed already. Returns the
// new number of labels, the unchanged number for a repeated name or
// spec id, -1 for a text longer than 32 characters. Throws std::bad_alloc
// when memory runs out.
int AddCustomLabel(CustomLabelList* pList, const char* pszLabelName, const char* pszSpecId);
// Position of the label with this name (or spec id), or -1.
int FindCustomLabelByName(const CustomLabelList* pList, const char* pszLabelName);
int FindCustomLabelBySpecId(const CustomLabelList* pList, const char* pszSpecId);

// --- Rc file ---------------------------------------------------------------

// Reads the rc file's section name and settings. 1 when the file cannot be
// opened, 5 for a missing, repeated or malformed section header (reported).
int LoadRcFile(const char* pszPath, RcInfo* pRcInfo);
// Settles a Media value that is no standard item: the custom label with
// that spec id, or else the fallback item.
void ResolveCustomMedia();
// Records the rc path in "/var/tmp/lprng_<section>_rcname", a new file of
// mode 0644 written whole, whatever stood at that name. 1 (reported) on
// failure; the old rc name file then stays as it was.
int WriteRcNameFile(const char* pszRcPath);
// Writes the rc file anew from the table, replacing the old one in one
// step. 1 (reported) on failure; the old file then stays as it was.
int SaveRcFile(const char* pszRcPath);

// --- Files in /tmp and /var/tmp ------------------------------------------

// Any user can put an entry at a name in these folders. Root writes only
// into a regular file of its own with one link; anything else at the name
// is removed (a folder with entries is renamed to "<path>.aside-<random>",
// which keeps what it holds) and a new file made in its place.

// Takes away whatever stands at the name. True when the name is free, else
// false with errno.
bool ClearSharedName(const char* pszPath);
// Opens the file at the name to append to, when it is a regular file of the
// running user's with one link; otherwise puts a new one of mode nMode
// there, created with O_EXCL|O_NOFOLLOW. The descriptor, or -1 with errno.
int OpenOwnFileToAppend(const char* pszPath, mode_t nMode);
// Writes a new file of mode nMode under a random name beside the path and
// renames it over the path. False with errno; the path is then unchanged.
bool WriteOwnFileWhole(const char* pszPath, std::string_view content, mode_t nMode);

// --- Messages --------------------------------------------------------------

// Prints the code's message on standard error and returns the code.
uint32_t ReportError(uint32_t nCode, const char* pszDetail);
// Reports code 1 for the file at pszPath, then the path and the system's
// text for errno in a line of its own (common/diagnostics.h). Returns 1.
int ReportFileError(const char* pszPath);
// Prints the usage heading and, unless bBrief, every option with its items,
// the custom labels and the -rcfile line. Returns 0.
int PrintUsage(const char* pszProgram, FILE* pStream, const char* pszPrinter, int bBrief);
// Appends a formatted text to the debug log; ends the process with status 1
// when the log cannot be opened or written.
int WriteDebugLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
// The trace sink: takes a message and discards it.
int DebugTrace(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

#endif  // KX_COMMON_KXFILETOOL_H_
