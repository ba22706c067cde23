// The request record of kxformatcups.
//
// The entry point fills one CupsLabelRequest from the command line and hands
// a copy of it, by value, to each PPD operation. It is a plain record of
// fixed-size fields: the text fields hold NUL-terminated text that always
// fits with its terminator (the command-line reader refuses anything longer).
#ifndef KX_PPDEDIT_CUPS_REQUEST_H_
#define KX_PPDEDIT_CUPS_REQUEST_H_

#include <cstdint>
#include <cstring>
#include <string_view>

// Sizes of the text fields, terminator included.
constexpr int kPpdPathSize = 1024;
constexpr int kLabelFieldSize = 33;

struct CupsLabelRequest {
  int32_t nModelType;                 // always 3: the tool accepts tape models only
  char szPpdPath[kPpdPathSize];       // "/etc/cups/ppd/<printer>.ppd"
  char szLabelName[kLabelFieldSize];  // -n (add) or -d (delete)
  char szSpecId[kLabelFieldSize];     // -specid; empty when absent
  int64_t nWidthMm;                   // -w; 0 when absent
  int64_t nHeightMm;                  // -h; 0 when absent
  int64_t nWidthDots;                 // printable width at 360 dpi
  // The media a default line that named a removed format falls back to:
  // the model's own (common/models.def), set with the model.
  char szDefaultMedia[kLabelFieldSize];
};

// The text of a field, up to its terminator (or its end, should it have none).
template <int N>
std::string_view FieldText(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

#endif  // KX_PPDEDIT_CUPS_REQUEST_H_
