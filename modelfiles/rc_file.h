// A model's rc file, read into values: its section name and its settings.
//
// The file is read line by line as fgets reads it (modelfiles/
// setting_lines.h), its blanks removed; empty lines and lines beginning
// with "#" are skipped. The first other line must be the section header,
// "[" and a name of 1 to 31 characters up to "]" or the line's end, a queue
// name by the tools' one rule (PrinterNameFault, common/models.h): the name
// becomes part of the rc name file's name. Every later line is a setting,
// "key=value", whose key names a print option. A second header, or a line
// before the first, makes the file malformed; a file with no section at all
// is accepted and sets nothing.
//
// kxprintset and kxlabels both read it here, and take its settings by
// ApplyRcSettings, so that they see the same settings.
#ifndef KX_MODELFILES_RC_FILE_H_
#define KX_MODELFILES_RC_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modelfiles/print_options.h"

// Longest section name.
constexpr size_t kMaxSectionName = 31;

// A setting line: the option its key names, and its value.
struct RcSetting {
  int nPosition;
  std::string value;
};

struct RcFile {
  std::string section;  // empty when the file has no section
  // The setting lines whose key names an option, in file order; lines
  // without "=" and other keys are passed over.
  std::vector<RcSetting> settings;
  // The header is missing, repeated or malformed: reading stopped at that
  // line, and `settings` holds those before it.
  bool bMalformed = false;
  // Set before reading to a key that names no print option but the media of
  // the model, as a roll-label model's "MediaSize" does (common/models.def):
  // the value of its last line, which kxprintset passes over, is kept here.
  std::string other_media_key;
  std::optional<std::string> other_media_value;
};

// What a reader hands each setting line to, in file order.
using RcSettingSink = std::function<void(const RcSetting& setting)>;

// Reads the rc file at `pszPath` into `pRc`. 0, or -1 with errno when it
// cannot be opened, or cannot be read to its end (what was read before then
// stays in `pRc`). Throws std::bad_alloc when memory runs out. With `take`,
// each setting goes to it as it is read, in place of `settings`: a file of
// millions of setting lines (any user may write a stock rc file) then costs
// no memory.
int ReadRcFile(const char* pszPath, RcFile* pRc, const RcSettingSink& take = nullptr);

// Applies the settings to `table` in file order, without the func file's
// checks, so that a later line for a key wins. A selection value that is no
// item of its option leaves the option as it was, except for Media: its
// nIndex becomes -1 and the value goes to `pMediaText` (a custom label's
// spec id, normally). A numeric value is kept in 16 bits whatever its
// range; `onNumber`, when given, is told of each one set.
using NumberSet = std::function<void(int nPosition, int32_t nNumber, const RcParam& param)>;
void ApplyRcSettings(const RcFile& rc, std::span<RcParam, kParamCount> table,
                     std::string* pMediaText, const NumberSet& onNumber = nullptr);

// Applies one setting, as ApplyRcSettings applies each.
void ApplyRcSetting(const RcSetting& setting, std::span<RcParam, kParamCount> table,
                    std::string* pMediaText, const NumberSet& onNumber = nullptr);

#endif  // KX_MODELFILES_RC_FILE_H_
