/*
 * Turns a delete by spec id into a delete by name, and checks later that the two still belong
 * together. ResolveSpecIdDelete rewrites the command line from one reading of the func file;
 * SpecIdStillNamesFormat reads the file afresh and compares. Both leave the choice of the format
 * to OneFormatOf, so the same rule decides each time.
 */
#include "formatlpr/spec_id_delete.h"

#include <cerrno>
#include <cstring>

#include "common/diagnostics.h"
#include "common/models.h"
#include "common/visible_text.h"
#include "formatlpr/lpr_command_line.h"
#include "modelfiles/label_lines.h"

namespace {

// The format of the func file's lines `keys` that has `spec_id`, when no
// other line gives its name; otherwise says why and gives nullptr.
const LabelKey* OneFormatOf(const std::vector<LabelKey>& keys, const std::string& spec_id,
                            const std::string& func) {
  // Points into `keys`, so the result is good only while the caller keeps that vector unchanged.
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
    return nullptr;
  }
  for (const LabelKey& key : keys) {
    // A line that repeats both the name and the spec id is no conflict; only another spec id under
    // the same name is.
    if (key.name == found->name && key.spec_id != spec_id) {
      Diagnose("%s %s: format %s has the same name, so a delete by that name could take it",
               kDeleteSpecIdSwitch, spec_id.c_str(), key.spec_id.c_str());
      return nullptr;
    }
  }
  return found;
}

}  // namespace

bool ResolveSpecIdDelete(std::vector<std::string>* words, std::string* spec_id) {
  spec_id->clear();
  std::vector<std::string>& args = *words;
  // Only a word in a switch's place is a switch.
  size_t at = 1;
  // With "-d --delete-spec-id" as words 1 and 2, the walk goes from 1 to 3, so the value is not
  // taken for the switch.
  while (at < args.size() && args[at] != kDeleteSpecIdSwitch) {
    at += 2;
  }
  if (at >= args.size()) {
    return true;
  }
  LprLabelRequest model;
  if (!ReadLprModel(args[0].c_str(), &model)) {
    // The command line's own check says that the name holds no model.
    return true;
  }
  SetProgramName(args[0].c_str());
  if (at + 1 == args.size()) {
    Diagnose("%s: no spec id given", kDeleteSpecIdSwitch);
    return false;
  }
  const std::string func = ModelFilePath(ModelFile::kFunc, model.szModel);
  std::vector<LabelKey> keys;
  if (!ReadLabelKeys(func, &keys)) {
    DiagnoseFile(func.c_str());
    return false;
  }
  const LabelKey* found = OneFormatOf(keys, args[at + 1], func);
  if (found == nullptr) {
    return false;
  }
  *spec_id = args[at + 1];
  // `found` points into `keys`, not into the words, so both words can be overwritten. The pair
  // keeps its place, and a second such pair stays as it is.
  args[at] = "-d";
  args[at + 1] = found->name;
  return true;
}

bool SpecIdStillNamesFormat(const std::string& func, const std::string& spec_id,
                            const std::string& name) {
  std::vector<LabelKey> keys;
  if (!ReadLabelKeys(func, &keys)) {
    DiagnoseFile(func.c_str());
    return false;
  }
  const LabelKey* found = OneFormatOf(keys, spec_id, func);
  if (found == nullptr) {
    return false;
  }
  // The raw bytes are compared; VisibleText shapes only the message.
  if (found->name != name) {
    Diagnose("%s %s: the format is named \"%s\" now, no longer \"%s\"", kDeleteSpecIdSwitch,
             spec_id.c_str(), VisibleText(found->name).c_str(), VisibleText(name).c_str());
    return false;
  }
  return true;
}
