// A model's func file, read into values: what the model allows of each
// print option, and the custom label formats it lists.
//
// The file is read line by line as fgets reads it (modelfiles/
// setting_lines.h). A line that holds "KxL" is a custom label line wherever
// it stands, blanks and all: the spec id from the "KxL", "/" at offset 25,
// and the name of the length the spec id gives (at most 32 bytes). The
// first line of each name and of each spec id is listed; later ones are
// passed over. The lines of the "[SelectionItem]" section enable items of
// the selection options ("Collate={OFF,ON}") and give the numeric options
// their ranges ("Copies={\"1~999\"}").
//
// kxprintset and kxlabels both read it here, so that they see the same
// formats and limits.
#ifndef KX_MODELFILES_FUNC_FILE_H_
#define KX_MODELFILES_FUNC_FILE_H_

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "modelfiles/custom_labels.h"
#include "modelfiles/print_options.h"

// A custom label line that the list passes over.
struct PassedOverLabel {
  std::string spec_id;
  std::string name;  // as far as the line gives it
  bool bRepeated;    // an earlier line has its name or spec id; else the name is too long
};

struct FuncFile {
  // The options at their start values, with the enable flags and ranges of
  // the file.
  OptionTable options = StartOptionTable();
  CustomLabelList labels;
  std::vector<PassedOverLabel> passed_over;
  // The most custom label lines, listed and passed over, that a reader keeps
  // (kxlabels sets it); past it the reading stops.
  size_t nMaxLabelLines = std::numeric_limits<size_t>::max();
};

// Reads the func file at `pszPath` into `pFunc`. 0, or -1 with errno when it
// cannot be opened, or cannot be read to its end, or (EOVERFLOW) holds more
// than nMaxLabelLines custom label lines; what was read before then stays in
// `pFunc`. Throws std::bad_alloc when memory runs out.
int ReadFuncFile(const char* pszPath, FuncFile* pFunc);

// Enables the items of "{value,value,...}". The last piece must be closed
// by a "}", or it is dropped.
void EntrySelectList(RcParam* pParam, const char* pszValue);

// Sets the range given as {"min~max"}; the numbers may come in either
// order. `nPosition` is the option's, for the trace.
void EntrySelectRange(int nPosition, RcParam* pParam, const char* pszValue);

#endif  // KX_MODELFILES_FUNC_FILE_H_
