// The custom label formats of a CUPS queue's PPD, as the label tools and
// kxlabels read them.
//
// A format is offered by its "*PageSize" entry, keyed "<spec id>/<name>":
// the spec id's name length field counts the name's bytes as the user gave
// them, while the PPD writes the name in its hexadecimal form where CUPS
// would misread it ("<3A>" for ":", "<3C>" for "<") and, in a Latin-1 PPD,
// as Latin-1 bytes (ppdfiles/ppd_encoding.h). So a reader decodes the name
// from offset 26 of the key until it has that many bytes.
#ifndef KX_PPDFILES_PPD_FORMATS_H_
#define KX_PPDFILES_PPD_FORMATS_H_

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/lookup.h"
#include "modelfiles/label_lines.h"
#include "ppdfiles/ppd_encoding.h"

// Takes `plain_length` bytes of label name from the start of `text`, where a
// "<" followed by pairs of hex digits and ">" stands for those bytes and
// anything else for itself. False when the text ends first or a hex group
// runs past the length.
bool DecodePpdName(std::string_view text, size_t plain_length, std::string* label_name);

// True when `text` (a PPD line up to its first zero byte) is the "*PageSize"
// entry of the label `label_name`, written in a PPD of that encoding or as
// given; its spec id is then in `spec_id`.
bool IsPageSizeEntryOf(std::string_view text, std::string_view label_name, std::string* spec_id,
                       PpdNameEncoding encoding = PpdNameEncoding::kAsGiven);

// Finds the spec id of the label named `label_name` (exactly, case counts)
// in the first "*PageSize" line that names it, in the encoding that the
// PPD declares (ReadPpdNameEncoding) or as given; hex forms in the PPD's
// name text are decoded first. Other lines are passed over even when they
// hold a label key. kError (errno set) when the PPD cannot be read, a PPD
// that does not exist included: a queue's PPD is never optional.
Lookup FindPpdSpecIdByName(const std::string& path, std::string_view label_name,
                           std::string* spec_id);

// The formats that the PPD offers: the spec id of every "*PageSize" line
// that carries a label key, in file order, with the name of its key decoded
// (the PPD's bytes: Latin-1 in a Latin-1 PPD). False, with errno, when the
// PPD cannot be opened or read, and with EOVERFLOW when it offers more than
// `max_formats`.
bool ReadPpdFormats(const std::string& path, std::vector<LabelKey>* formats,
                    size_t max_formats = std::numeric_limits<size_t>::max());

#endif  // KX_PPDFILES_PPD_FORMATS_H_
