// The lines keyed by a spec id, as the label tools and kxlabels read them:
// the custom label lines of the func file, the paperinf lines and the
// ImagingArea lines.
//
// Unlike the func file's reader of kxprintset (modelfiles/func_file.h),
// these readers take each line whole, however long, and a name of up to 99
// bytes: that is how the label tools find a format by its name.
#ifndef KX_MODELFILES_LABEL_LINES_H_
#define KX_MODELFILES_LABEL_LINES_H_

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/lookup.h"
#include "modelfiles/spec_id_layout.h"

// A spec id and the label name that a line gives with it.
struct LabelKey {
  std::string spec_id;
  std::string name;
};

// Reads a spec id and a label name out of a line by the one reading rule:
// the spec id starts at the first "KxL" of `text`, the two characters at
// offsets 13 and 14 are the name length in hex, the name is that many bytes
// from offset 26. False when there is no "KxL", when the length field is not
// two hex digits or above kMaxCandidateNameLength, or when the text ends
// before the name does. `text` ends where a text search ends: at the line's
// first zero byte.
bool ReadLabelKey(std::string_view text, std::string* spec_id, std::string* label_name);

// Finds the first line of the file that carries a label key (ReadLabelKey)
// whose name equals `label_name` exactly, and gives its spec id. A file
// that does not exist holds no label: kNotFound. Any other failure to open,
// and a read error before the name is found, is kError with errno.
Lookup FindSpecIdByName(const std::string& path, std::string_view label_name, std::string* spec_id);

// Every label key of the file's lines (ReadLabelKey), in file order: the
// formats of a paperinf file. A file that does not exist holds none. False,
// with errno, when the file cannot be opened or read, and with EOVERFLOW
// when it holds more than `max_keys` (reading stops there: a reader keeps
// at most that many in memory).
bool ReadLabelKeys(const std::string& path, std::vector<LabelKey>* keys,
                   size_t max_keys = std::numeric_limits<size_t>::max());

// The spec id of each line that holds one, in file order: the first "KxL"
// and the 24 characters after it. The formats of an ImagingArea file, which
// gives no names. A file that does not exist holds none. False, with errno,
// when the file cannot be opened or read, and with EOVERFLOW when it holds
// more than `max_ids`.
bool ReadSpecIds(const std::string& path, std::vector<std::string>* spec_ids,
                 size_t max_ids = std::numeric_limits<size_t>::max());

// Ends a read whose lines reached their bound: errno EOVERFLOW, false.
bool StopAtKeyBound();

#endif  // KX_MODELFILES_LABEL_LINES_H_
