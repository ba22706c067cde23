// Fuzzes the rc file reader. The input is an rc file: LoadRcFile reads it
// into the option table, and when it is accepted, the settings are saved
// and read back and must come back the same.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "printset/settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Numeric values go to the debug log; it is emptied after every input so
// that a long run does not fill the sandbox's /tmp.
constexpr const char* kDebugLogPath = "/tmp/kxlt_lprng_debuglog.txt";
// What the driver stores before the rc file is read.
constexpr const char* kModelId = "lt7100";
// Custom labels of the func file, so that a Media value may name one.
constexpr const char* kCustomLabels[][2] = {
    {"Shelf", "KxL_kxS12mm__050A0327E240"},
    {"Box 2", "KxL_kxHS12mm_05091F41A2B3"},
};

std::string gRcPath;

// The settings that the rc file carries.
struct Settings {
  std::string printer;
  int16_t index[kParamCount];
  int16_t value[kParamCount];
  int32_t custom_media;

  bool operator==(const Settings&) const = default;
};

Settings TakeSettings() {
  Settings settings{};
  settings.printer = gRcInfo.szPrinterName;
  for (int i = 0; i < kParamCount; ++i) {
    settings.index[i] = gRcInfo.pParamTable[i].nIndex;
    settings.value[i] = gRcInfo.pParamTable[i].nValue;
  }
  settings.custom_media = nCustomMediaIndex;
  return settings;
}

// The state a run of kxprintset has when it reads the rc file.
void StartRun() {
  ResetSettings();
  for (const auto& label : kCustomLabels) {
    gCustomLabels.Add(label[0], label[1]);
  }
  std::snprintf(gRcInfo.szPrinterName, sizeof gRcInfo.szPrinterName, "%s", kModelId);
}

// What reading an rc file may change, and what it may not.
void CheckRecord() {
  const size_t length = strnlen(gRcInfo.szPrinterName, sizeof gRcInfo.szPrinterName);
  KX_FUZZ_CHECK(length > 0 && length < sizeof gRcInfo.szPrinterName);
  // The name becomes part of the rc name file's path.
  KX_FUZZ_CHECK(std::strpbrk(gRcInfo.szPrinterName, "/ \t") == nullptr);
  KX_FUZZ_CHECK(gRcInfo.nParamCount == kParamCount);
  KX_FUZZ_CHECK(strnlen(gRcInfo.szMediaText, kValueBufferSize) < kValueBufferSize);
  for (int i = 0; i < kParamCount; ++i) {
    const RcParam& param = gRcInfo.pParamTable[i];
    KX_FUZZ_CHECK(param.nMin == 0 && param.nMax == 0);  // ranges are the func file's
    for (const int16_t enable : param.anItemEnable) {
      KX_FUZZ_CHECK(enable == 0);
    }
    if (GetParamType(i, &gRcInfo) == kParamSelection) {
      const int lowest = i == kMediaPosition ? -1 : 0;
      KX_FUZZ_CHECK(param.nIndex >= lowest && param.nIndex < param.nItemCount);
    }
  }
}

// After ResolveCustomMedia, Media names a standard item or a listed label.
void CheckMediaResolved() {
  const int16_t index = gRcInfo.pParamTable[kMediaPosition].nIndex;
  if (nCustomMediaIndex >= 0) {
    KX_FUZZ_CHECK(index == -1 && nCustomMediaIndex < gCustomLabels.size());
    KX_FUZZ_CHECK(std::strcmp(gCustomLabels[nCustomMediaIndex].szSpecId, gRcInfo.szMediaText) == 0);
  } else {
    KX_FUZZ_CHECK(nCustomMediaIndex == -1 && index >= 0);
  }
}

// Reads the rc file as the driver does; the result of LoadRcFile.
int ReadRcFile() {
  const int result = LoadRcFile(gRcPath.c_str(), &gRcInfo);
  KX_FUZZ_CHECK(result == 0 || result == 5);
  CheckRecord();
  if (result == 0) {
    nCustomMediaIndex = -1;
    ResolveCustomMedia();
    CheckMediaResolved();
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  gRcPath = kxfuzz::SetUpTarget() + "/kxlt7100rc";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartRun();
  kxfuzz::WriteFileBytes(gRcPath, kxfuzz::InputBytes(data, size));
  if (ReadRcFile() == 0) {
    // A saved file reads back as the settings it was written from.
    const Settings saved = TakeSettings();
    KX_FUZZ_CHECK(SaveRcFile(gRcPath.c_str()) == 0);
    StartRun();
    KX_FUZZ_CHECK(ReadRcFile() == 0);
    KX_FUZZ_CHECK(TakeSettings() == saved);
  }
  ResetSettings();
  // No numeric value read, no log to empty.
  KX_FUZZ_CHECK(truncate(kDebugLogPath, 0) == 0 || errno == ENOENT);
  return 0;
}
