#include "formatlpr/spec_id_delete.h"

#include <cerrno>
#include <cstring>

#include "common/diagnostics.h"
#include "common/models.h"
#include "formatlpr/lpr_command_line.h"
#include "modelfiles/label_lines.h"

bool ResolveSpecIdDelete(int argc, const char* const* argv, std::vector<std::string>* args) {
  args->assign(argv, argv + argc);
  int at = 1;
  while (at < argc && std::strcmp(argv[at], kDeleteSpecIdSwitch) != 0) {
    ++at;
  }
  if (at == argc) {
    return true;
  }
  LprLabelRequest model;
  if (!ReadLprModel(argv[0], &model)) {
    // The command line's own check says that the name holds no model.
    return true;
  }
  SetProgramName(argv[0]);
  if (at + 1 == argc) {
    Diagnose("%s: no spec id given", kDeleteSpecIdSwitch);
    return false;
  }
  const std::string spec_id = argv[at + 1];
  const std::string func = ModelFilePath(ModelFile::kFunc, model.szModel);
  std::vector<LabelKey> keys;
  if (!ReadLabelKeys(func, &keys)) {
    DiagnoseFile(func.c_str());
    return false;
  }
  const LabelKey* found = nullptr;
  for (const LabelKey& key : keys) {
    if (key.spec_id == spec_id) {
      found = &key;
      break;
    }
  }
  if (found == nullptr) {
    Diagnose("%s %s: no custom label format of %s has this spec id", kDeleteSpecIdSwitch,
             spec_id.c_str(), func.c_str());
    return false;
  }
  for (const LabelKey& key : keys) {
    if (key.name == found->name && key.spec_id != spec_id) {
      Diagnose("%s %s: format %s has the same name, so a delete by that name could take it",
               kDeleteSpecIdSwitch, spec_id.c_str(), key.spec_id.c_str());
      return false;
    }
  }
  (*args)[at] = "-d";
  (*args)[at + 1] = found->name;
  return true;
}
