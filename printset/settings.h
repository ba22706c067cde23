// The settings of one run of kxprintset.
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
// 5 bad rc section header, 9 memory ran out).
//
// The files are read by the model-files library (modelfiles/); what the
// tool says goes through printset/messages.h.
#ifndef KX_PRINTSET_SETTINGS_H_
#define KX_PRINTSET_SETTINGS_H_

#include <cstdint>
#include <cstdio>

#include "modelfiles/custom_labels.h"
#include "modelfiles/print_options.h"
#include "modelfiles/rc_file.h"
#include "modelfiles/setting_lines.h"

// Longest rc path: room is kept for a four-character suffix beside it.
constexpr int kMaxRcPathLength = 1020;

// The settings of one run.
struct RcInfo {
  char szPrinterName[kMaxSectionName + 1];  // model id, then the rc file's section name
  int32_t nParamCount;
  RcParam* pParamTable;
  // Media value read from the rc file that is none of Media's items
  // (normally a custom label's spec id). Holds any value a line can carry.
  char szMediaText[kValueBufferSize];
};

// The state of the run.
extern RcInfo gRcInfo;
extern CustomLabelList gCustomLabels;
// Position in gCustomLabels of the label selected as Media, or -1 when
// Media holds one of its standard items.
extern int32_t nCustomMediaIndex;

// Puts the record, the option table and the custom label list back to
// their start values (the state every run begins with).
void ResetSettings();

// --- Options ---------------------------------------------------------------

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
// The debug log line of every numeric value set or refused.
void LogNumericalParam(int bCheck, int nPosition, int32_t nNumber, const RcParam& param,
                       int nResult);

// --- Func file -------------------------------------------------------------

// Reads the func file (modelfiles/func_file.h) into the run's state: the
// enable flags, the ranges and the custom labels. 1 (reported) when the
// file cannot be opened or read, 9 (reported, with the file) when memory
// runs out.
int LoadFuncFile(const char* pszPath);

// --- Rc file ---------------------------------------------------------------

// Reads the rc file (modelfiles/rc_file.h) into the run's state: its
// section name and settings, each numeric one logged. 1 when the file cannot
// be opened or read, 5 for a missing, repeated or malformed section header,
// 9 when memory runs out (each reported).
int LoadRcFile(const char* pszPath, RcInfo* pRcInfo);
// Settles a Media value that is no standard item: the custom label with
// that spec id, or else the fallback item.
void ResolveCustomMedia();
// Records the rc path in "/var/tmp/lprng_<section>_rcname", a new file of
// mode 0644 written whole, whatever stood at that name, unless it is root's
// and names another rc file while the run, of the model `pszModelId` for
// the printer `pszPrinter` (-P), does not speak for the section's queue.
// 1 (reported) on failure or refusal; the old rc name file then stays as it
// was.
int WriteRcNameFile(const char* pszRcPath, const char* pszModelId, const char* pszPrinter);
// Writes the rc file anew from the table, replacing the old one in one
// step. 1 (reported) on failure; the old file then stays as it was.
int SaveRcFile(const char* pszRcPath);

#endif  // KX_PRINTSET_SETTINGS_H_
