// The four PPD entries of a custom label format, and the name text in them.
//
// Every entry is keyed "<spec id>/<label name>": the spec id is the option
// keyword, the name the text users see. CUPS's PPD reader cuts that text at
// a colon, so in the PPD (and only there) a label name is written in the
// PPD's hexadecimal form for ":" and "<": "<3A>" and "<3C>". A name without
// either is written as it is. The spec id's name length field still counts
// the plain name's bytes, so a reader decodes from offset 26 until it has
// that many bytes (DecodePpdName, ppdfiles/ppd_formats.h).
//
// In a PPD whose texts are Latin-1 (ppdfiles/ppd_encoding.h) a name made of Latin-1
// characters is written as its Latin-1 bytes, those above ASCII in hex form
// too: "Étiquette" becomes "<C9>tiquette". The spec id's name length still
// counts the bytes of the name as given.
#ifndef KX_PPDEDIT_PPD_ENTRIES_H_
#define KX_PPDEDIT_PPD_ENTRIES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "ppdfiles/ppd_encoding.h"

// A label name as a PPD of that encoding holds it: ":" as "<3A>", "<" as
// "<3C>", and a name turned into Latin-1 with its bytes above ASCII in hex.
std::string EncodePpdName(std::string_view label_name,
                          PpdNameEncoding encoding = PpdNameEncoding::kAsGiven);

// The entries, each with its newline; the name is encoded here, for a PPD
// of the given encoding.
std::string FormatPpdPageSize(std::string_view spec_id, std::string_view label_name,
                              PpdNameEncoding encoding = PpdNameEncoding::kAsGiven);
std::string FormatPpdPageRegion(std::string_view spec_id, std::string_view label_name,
                                PpdNameEncoding encoding = PpdNameEncoding::kAsGiven);
std::string FormatPpdImageableArea(std::string_view spec_id, std::string_view label_name,
                                   int64_t nWidthDots, int64_t nHeightMm,
                                   PpdNameEncoding encoding = PpdNameEncoding::kAsGiven);
std::string FormatPpdPaperDimension(std::string_view spec_id, std::string_view label_name,
                                    int64_t nWidthDots, int64_t nHeightMm,
                                    PpdNameEncoding encoding = PpdNameEncoding::kAsGiven);

#endif  // KX_PPDEDIT_PPD_ENTRIES_H_
