// kxprintset: sets the default print settings of one model's LPRng queue.
//
//   kxprintset_<model>                          brief usage
//   kxprintset_<model> -P printer               full usage listing
//   kxprintset_<model> -P printer cmd value...  apply the pairs and save
//
// The model comes from the program's own name. The tool reads the model's
// func file (what the model allows) and rc file (the current settings),
// applies the pairs of an option command and a setting under the func
// file's limits, and writes the rc file anew. "-rcfile path" names another
// rc file.
//
//   kxprintset_<model> --help | --version
//
// Besides its error messages, it says on standard error which file failed
// and why, and when an unfinished kxformatlpr change waits to be undone
// (common/diagnostics.h).
//
// Exit status: 0 saved, usage printed, or no known model in the name;
// 1 a file cannot be opened or written, or the debug log fails; 2 wrong
// arguments, unknown command or setting, or an "-rcfile" path longer than
// 1020 characters; 5 bad rc section header; 9 memory runs out; 11 item not
// enabled; 12 number out of range.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "common/diagnostics.h"
#include "common/folder_lock.h"
#include "common/models.h"
#include "common/root_checks.h"
#include "modelfiles/debug_trace.h"
#include "printset/messages.h"
#include "printset/refusal_hints.h"
#include "printset/settings.h"

int ApplyCommandParameters(int argc, char** argv);

namespace {

constexpr const char* kRcFileSwitch = "-rcfile";

// Reports error nCode with the detail "<first> <second>", cut after 1024
// characters as the format's detail field is. Only the message is cut: the
// pair is refused either way, and the code stays the pair's own.
int ReportPairError(uint32_t nCode, const char* pszFirst, const char* pszSecond) {
  std::string detail = std::string(pszFirst) + " " + pszSecond;
  detail.resize(std::min<size_t>(detail.size(), kValueBufferSize - 1));
  return static_cast<int>(ReportError(nCode, detail.c_str()));
}

// Says the hint after an error that was reported; returns its code.
int WithHint(uint32_t nCode, const std::string& hint) {
  Diagnose("%s", hint.c_str());
  return static_cast<int>(nCode);
}

// Error code of a failed pair.
uint32_t ErrorCodeOf(int nResult) {
  switch (nResult) {
    case -3:
      return 12;
    case -2:
      return 11;
    default:
      return 2;
  }
}

// Applies one option pair; 0 or the setting's failing result.
int ApplyPair(const char* pszCommand, const char* pszSetting, int* pnPosition) {
  if (std::strcmp(pszCommand, kMediaSpecIdSwitch) == 0) {
    *pnPosition = kMediaPosition;
    const int nLabel = gCustomLabels.FindBySpecId(pszSetting);
    if (nLabel < 0) {
      return -1;
    }
    nCustomMediaIndex = nLabel;
    return 0;
  }
  const int nPosition = FindParamByCommand(pszCommand);
  *pnPosition = nPosition;
  switch (GetParamType(nPosition, &gRcInfo)) {
    case kParamSelection: {
      const int nResult = SelectParamItem(nPosition, pszSetting, &gRcInfo, 1);
      if (nPosition != kMediaPosition) {
        return nResult;
      }
      if (nResult != -1) {
        nCustomMediaIndex = -1;
        return nResult;
      }
      // Custom labels are further Media items, never barred by the func file.
      const int nLabel = gCustomLabels.FindByName(pszSetting);
      if (nLabel < 0) {
        return -1;
      }
      nCustomMediaIndex = nLabel;
      return 0;
    }
    case kParamNumerical:
      return SetNumericalParam(nPosition, pszSetting, &gRcInfo, 1);
    default:
      return -1;
  }
}

// The rc path: the model's, or the last "-rcfile" pair's. An over-long path
// is refused (code 2, no detail: the pair would not fit the message's
// buffer); it is never cut and used as another path. Returns 0 or 2.
int ChooseRcPath(int argc, char** argv, const char** ppszRcPath) {
  for (int i = 1; i < argc - 1; i += 2) {
    if (std::strcmp(argv[i], kRcFileSwitch) != 0) {
      continue;
    }
    if (std::strlen(argv[i + 1]) > static_cast<size_t>(kMaxRcPathLength)) {
      return WithHint(ReportError(2, nullptr), LongRcPathHint());
    }
    *ppszRcPath = argv[i + 1];
  }
  return 0;
}

// The rc path that the "-rcfile" pairs name last, or the model's. An
// over-long path, which ChooseRcPath refuses later, gives the model's.
const char* LastRcPath(int argc, char** argv, const char* pszModelRcPath) {
  const char* pszPath = pszModelRcPath;
  for (int i = 1; i < argc - 1; i += 2) {
    if (std::strcmp(argv[i], kRcFileSwitch) != 0) {
      continue;
    }
    if (std::strlen(argv[i + 1]) > static_cast<size_t>(kMaxRcPathLength)) {
      return pszModelRcPath;
    }
    pszPath = argv[i + 1];
  }
  return pszPath;
}

// True for a listing ("-P printer" alone) by a user who is not root.
bool ListsWithoutLock(int argc) {
  return argc == 3 && geteuid() != 0;
}

// Reports that the folder of a path cannot be locked.
int ReportLockError(const char* pszPath) {
  return ReportFileError(std::string(FolderOf(pszPath)).c_str());
}

// --help: the synopsis, what the tool does, and examples that work on the
// model, under the name it is installed under.
int PrintHelp(const ModelInfo& model) {
  const bool roll = IsRollLabelModel(model.nModelType);
  const std::string name = std::string("kxprintset_") + model.pszId;
  const char* n = name.c_str();
  const char* printer = roll ? "roll" : "office";
  const char* shown = roll ? model.pszId : model.pszDisplayName;
  std::printf(
      "Usage: %s -P PRINTER OPTION SETTING [OPTION SETTING]...\n"
      "       %s -P PRINTER\n"
      "       %s --help | --version\n\n",
      n, n, n);
  std::printf(
      "Sets the default print settings of the %s's LPRng queue in its rc file,\n"
      "%s.\n"
      "Each SETTING is checked against what the model allows (its func file); the\n"
      "rc file changes only when every pair is taken. With -P PRINTER alone, it\n"
      "lists each OPTION, the settings the model allows and the custom label\n"
      "formats. PRINTER is only shown in that listing: every file belongs to the\n"
      "model.\n\n",
      shown, ModelFilePath(ModelFile::kRc, model.pszId).c_str());
  std::printf(
      "  OPTION SETTING  such as -copy 2, -half Dither or -mirro ON; -media takes a\n"
      "                  medium%s or a custom label format's name\n"
      "  --media-spec-id SPECID\n"
      "                  chooses the custom label format of that spec id as -media\n"
      "  -rcfile PATH    reads and writes the rc file at PATH instead\n\n",
      roll ? "" : " such as kxS12mm,");
  std::printf(
      "Examples:\n"
      "  %s -P %s\n"
      "  %s -P %s -copy 2 -half Dither\n"
      "  %s -P %s -media %s\n\n",
      n, printer, n, printer, n, printer, roll ? "Parcel" : "\"Cable HS\"");
  std::printf(
      "Exit status: 0 saved or listed; 1 a file could not be read or written;\n"
      "2 a wrong command line, option or setting; 5 a bad section line in the rc\n"
      "file; 11 a setting the model does not allow; 12 a number out of range.\n"
      "See kxprintset(8).\n");
  return 0;
}

int RunPrintSet(int argc, char** argv) {
  const char* pszProgram = argc > 0 ? argv[0] : "";
  SetProgramName(pszProgram);
  const ModelInfo* pModel = FindModelById(pszProgram);
  if (pModel == nullptr) {
    std::printf("%s is invalid.\n\n", pszProgram);
    return 0;
  }
  switch (InfoRequestOf(argc, argv)) {
    case InfoRequest::kHelp:
      return PrintHelp(*pModel);
    case InfoRequest::kVersion:
      PrintVersion();
      return 0;
    case InfoRequest::kNone:
      break;
  }
  if (argc == 1) {
    return PrintUsage(pszProgram, stdout, nullptr, 1);
  }
  if (argc == 2) {
    return WithHint(ReportError(2, nullptr), FirstArgumentsHint(argc, argv));
  }
  if (std::strcmp(argv[1], "-P") != 0) {
    return WithHint(ReportPairError(2, argv[1], argv[2]), FirstArgumentsHint(argc, argv));
  }
  std::snprintf(gRcInfo.szPrinterName, sizeof gRcInfo.szPrinterName, "%s", pModel->pszId);

  const std::string func_path = ModelFilePath(ModelFile::kFunc, pModel->pszId);
  const std::string model_rc_path = ModelFilePath(ModelFile::kRc, pModel->pszId);
  // Runs on the same rc file's folder take turns from the first read to the
  // save, so that no run's change is lost; for the model's own rc file that
  // is the folder whose func file the label tools change too. Only this one
  // lock is ever held, so no deadlock can arise.
  FolderLock lock;
  if (ListsWithoutLock(argc)) {
    // Only root may take the lock, and a lock that any user could take
    // could be held to keep root waiting. Another user's listing writes
    // nothing, so it reads without one.
    LeaveDebugLogAlone();
    Diagnose(
        "reads without the lock, which only root takes: a change made meanwhile may show in "
        "part");
  } else if (const char* pszLockedPath = LastRcPath(argc, argv, model_rc_path.c_str());
             !lock.LockFolderOf(pszLockedPath)) {
    return ReportLockError(pszLockedPath);
  }
  DiagnosePendingChange(pModel->pszId,
                        "the next add or delete of kxformatlpr on this model undoes it first");
  if (const int nError = LoadFuncFile(func_path.c_str()); nError != 0) {
    return nError;
  }
  const char* pszRcPath = model_rc_path.c_str();
  if (const int nError = ChooseRcPath(argc, argv, &pszRcPath); nError != 0) {
    return nError;
  }

  const int nLoaded = LoadRcFile(pszRcPath, &gRcInfo);
  nCustomMediaIndex = -1;
  ResolveCustomMedia();
  if (nLoaded != 0) {
    return nLoaded;
  }
  if (argc == 3) {
    // A listing changes nothing: other runs need not wait for its reader.
    lock.Unlock();
    return PrintUsage(pszProgram, stdout, argv[2], 0);
  }
  if (argc < 5 || argc % 2 == 0) {
    return WithHint(ReportError(2, nullptr), UnpairedHint(argc, argv));
  }
  if (WriteRcNameFile(pszRcPath, pModel->pszId, argv[2]) != 0) {
    return 1;
  }
  if (const int nError = ApplyCommandParameters(argc, argv); nError != 0) {
    return nError;
  }
  return SaveRcFile(pszRcPath);
}

}  // namespace

// Applies the pairs from argument 3 on, in order; the first failing pair is
// reported and its code returned. "-rcfile" pairs were used already.
int ApplyCommandParameters(int argc, char** argv) {
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], kRcFileSwitch) == 0) {
      continue;
    }
    int nPosition = -1;
    const int nResult = ApplyPair(argv[i], argv[i + 1], &nPosition);
    DebugTrace("ApplyCommandParameters: index(%d) nRet(%d)\n", nPosition, nResult);
    if (nResult != 0) {
      ReportPairError(ErrorCodeOf(nResult), argv[i], argv[i + 1]);
      return WithHint(ErrorCodeOf(nResult), PairHint(nResult, argc, argv, i));
    }
  }
  return 0;
}

// Memory that runs out anywhere ends the run with error 9; the rc file is
// then as it was.
int main(int argc, char** argv) {
  RefuseSetIdRun(argc > 0 ? argv[0] : "kxprintset");
  try {
    return RunPrintSet(argc, argv);
  } catch (const std::bad_alloc&) {
    return static_cast<int>(ReportError(9, nullptr));
  }
}
