#include "modelfiles/rc_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/line_reader.h"
#include "common/models.h"
#include "modelfiles/setting_lines.h"

namespace {

// The section name of a header line "[name]" ("]" optional; what follows it
// is ignored). False for a name longer than kMaxSectionName, or one that is
// no queue name by the tools' one rule (common/models.h): it names the rc
// name file of a queue.
bool ReadSectionName(const char* pszLine, std::string* pName) {
  const std::string_view name(pszLine + 1, std::strcspn(pszLine + 1, "]"));
  if (name.size() > kMaxSectionName || PrinterNameFault(name) != nullptr) {
    return false;
  }
  *pName = name;
  return true;
}

// True when the setting line's key is the model's other media key.
bool IsOtherMediaLine(const char* pszLine, const RcFile& rc) {
  const std::string_view line(pszLine);
  return !rc.other_media_key.empty() && line.starts_with(rc.other_media_key) &&
         line.size() > rc.other_media_key.size() && line[rc.other_media_key.size()] == '=';
}

// Reads the lines of an rc file, up to a malformed one.
void ReadRcLines(LineReader* pReader, RcFile* pRc, const RcSettingSink& take) {
  bool bInSection = false;
  char szLine[kLineBufferSize];
  char szValue[kValueBufferSize];
  while (ReadLine(szLine, sizeof szLine, pReader) != nullptr) {
    StripBlanks(szLine);
    if (szLine[0] == '\0' || szLine[0] == '#') {
      continue;
    }
    if (!bInSection) {
      // The first line that counts must be the one header.
      pRc->bMalformed = szLine[0] != '[' || !ReadSectionName(szLine, &pRc->section);
      bInSection = true;
    } else if (szLine[0] == '[') {
      pRc->bMalformed = true;
    } else if (const int nPosition = ParseKeyValueLine(szLine, szValue); nPosition >= 0) {
      if (take) {
        take({nPosition, szValue});
      } else {
        pRc->settings.push_back({nPosition, szValue});
      }
    } else if (nPosition == -1 && IsOtherMediaLine(szLine, *pRc)) {
      pRc->other_media_value = szValue;
    }
    if (pRc->bMalformed) {
      return;
    }
  }
}

}  // namespace

int ReadRcFile(const char* pszPath, RcFile* pRc, const RcSettingSink& take) {
  // A read error is no end of the file: the settings after it would be
  // missing, and a save would lose them.
  const bool bRead = ReadFileLines(pszPath, [&](LineReader& reader) {
    ReadRcLines(&reader, pRc, take);
    return true;
  });
  return bRead ? 0 : -1;
}

void ApplyRcSettings(const RcFile& rc, std::span<RcParam, kParamCount> table,
                     std::string* pMediaText, const NumberSet& onNumber) {
  for (const RcSetting& setting : rc.settings) {
    ApplyRcSetting(setting, table, pMediaText, onNumber);
  }
}

void ApplyRcSetting(const RcSetting& setting, std::span<RcParam, kParamCount> table,
                    std::string* pMediaText, const NumberSet& onNumber) {
  RcParam* pParam = &table[static_cast<size_t>(setting.nPosition)];
  if (OptionKind(setting.nPosition) == kParamNumerical) {
    const int32_t nNumber = ReadSettingNumber(setting.value.c_str());
    SetNumber(pParam, nNumber, false);
    if (onNumber) {
      onNumber(setting.nPosition, nNumber, *pParam);
    }
  } else if (SelectItem(pParam, setting.value, false) == -1 &&
             setting.nPosition == kMediaPosition) {
    pParam->nIndex = -1;
    *pMediaText = setting.value;
  }
}
