// The settings record, the option operations of kxprintset, and the func
// file read into them.
#include "printset/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "modelfiles/func_file.h"
#include "printset/messages.h"

// Fails the run on a programming error, naming the expression, the source
// and the line.
#define KX_ASSERT(expr)                                                                    \
  do {                                                                                     \
    if (!(expr)) {                                                                         \
      std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", #expr, kSourceStem, \
                   __LINE__);                                                              \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace {

// The source that the assertion messages name, as they always have.
constexpr const char* kSourceStem = "../../common/kxfiletool";

// gRcInfo holds a pointer into this table, so ResetSettings assigns new contents to it in place
// and the pointer stays good.
OptionTable gParamTable = StartOptionTable();

}  // namespace

// The table has static storage, so its address is a constant. The record is therefore complete
// before any dynamic initialization runs.
constinit RcInfo gRcInfo = {"", kParamCount, gParamTable.data(), ""};
CustomLabelList gCustomLabels;
constinit int32_t nCustomMediaIndex = -1;

// Puts back the count and the table pointer as well as the values, since callers can write to both
// through the global record. Clearing the first character is enough to empty the two texts.
void ResetSettings() {
  gParamTable = StartOptionTable();
  gRcInfo.szPrinterName[0] = '\0';
  gRcInfo.nParamCount = kParamCount;
  gRcInfo.pParamTable = gParamTable.data();
  gRcInfo.szMediaText[0] = '\0';
  gCustomLabels.Clear();
  nCustomMediaIndex = -1;
}

int FindParamByCommand(const char* pszCommand) {
  return FindOptionByCommand(pszCommand);
}

// The kind comes from the fixed option order; the record supplies just the upper bound. With
// nParamCount 3, position 3 gives kParamNone although the full table has a numeric option there.
int GetParamType(int nPosition, const RcInfo* pRcInfo) {
  KX_ASSERT(pRcInfo);
  return nPosition < pRcInfo->nParamCount ? OptionKind(nPosition) : kParamNone;
}

// A position outside the table gives -1, the same result as an unknown value. SetNumericalParam
// differs: it aborts on such a position.
int SelectParamItem(int nPosition, const char* pszValue, RcInfo* pRcInfo, int bCheck) {
  KX_ASSERT(pRcInfo);
  if (nPosition < 0 || nPosition >= pRcInfo->nParamCount) {
    return -1;
  }
  return SelectItem(&pRcInfo->pParamTable[nPosition], pszValue, bCheck != 0);
}

void LogNumericalParam(int bCheck, int nPosition, int32_t nNumber, const RcParam& param,
                       int nResult) {
  WriteDebugLog("SetNumericalParam: check(%d) index(%d) val(%d) min(%d) max(%d) nResult(%d)\n",
                bCheck ? 1 : 0, nPosition, nNumber, param.nMin, param.nMax, nResult);
}

// Logs accepted and refused numbers alike, after the attempt, so that the line carries the result.
// The call can also end the process, because WriteDebugLog exits when the log cannot be opened or
// written.
int SetNumericalParam(int nPosition, const char* pszValue, RcInfo* pRcInfo, int bCheck) {
  KX_ASSERT(pRcInfo);
  KX_ASSERT(nPosition >= 0 && nPosition < pRcInfo->nParamCount);
  RcParam* pParam = &pRcInfo->pParamTable[nPosition];
  const int32_t nNumber = ReadSettingNumber(pszValue);
  const int nResult = SetNumber(pParam, nNumber, bCheck != 0);
  LogNumericalParam(bCheck, nPosition, nNumber, *pParam, nResult);
  return nResult;
}

// Reads the model's func file once per run.
int LoadFuncFile(const char* pszPath) {
  // The file is read into a local object first, so a failed read leaves the run's options and
  // labels as they were.
  FuncFile func;
  try {
    if (ReadFuncFile(pszPath, &func) != 0) {
      // ReportFileError takes errno as its first step. A call put between the failed read and this
      // one could change the reason it prints.
      return ReportFileError(pszPath);
    }
  } catch (const std::bad_alloc&) {
    return ReportMemoryError(pszPath);
  }
  // Copies what the model allows, not what is selected: nIndex and nValue keep their present
  // contents.
  for (int i = 0; i < gRcInfo.nParamCount; ++i) {
    const RcParam& allowed = func.options[static_cast<size_t>(i)];
    RcParam& param = gRcInfo.pParamTable[i];
    std::memcpy(param.anItemEnable, allowed.anItemEnable, sizeof param.anItemEnable);
    param.nMin = allowed.nMin;
    param.nMax = allowed.nMax;
  }
  // ResolveCustomMedia searches this list, so the func file has to be loaded before a custom Media
  // can be resolved. A label index taken from the former list means nothing afterwards.
  gCustomLabels = std::move(func.labels);
  return 0;
}
