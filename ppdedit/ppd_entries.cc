#include "ppdedit/ppd_entries.h"

#include <cstdarg>
#include <cstdio>

#include "labelformat/specid.h"

namespace {

// Bytes that a PPD name text cannot hold as they are.
struct NameEscape {
  char byte;
  const char* text;
};
constexpr NameEscape kNameEscapes[] = {
    {':', "<3A>"},
    {'<', "<3C>"},
};

// printf into a string of whatever length the text needs.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) {
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

// The "<spec id>/<encoded name>" key of every entry.
std::string EntryKey(std::string_view spec_id, std::string_view label_name,
                     PpdNameEncoding encoding) {
  std::string key(spec_id);
  key += '/';
  key += EncodePpdName(label_name, encoding);
  return key;
}

// Millimetres of label length as points.
double LengthPoints(int64_t nHeightMm) {
  return static_cast<double>(nHeightMm) / kMillimetresPerInch * 72;
}

// Dots at 360 dpi as points.
double DotsPoints(double dots) {
  return dots / 360 * 72;
}

}  // namespace

std::string EncodePpdName(std::string_view label_name, PpdNameEncoding encoding) {
  // Latin-1 bytes above ASCII go in hex form, so the line stays ASCII; a
  // name kept as given keeps its bytes.
  std::string latin1;
  const bool in_latin1 = encoding == PpdNameEncoding::kLatin1 && Utf8ToLatin1(label_name, &latin1);
  std::string text;
  for (const char c : in_latin1 ? std::string_view(latin1) : label_name) {
    const char* escaped = nullptr;
    for (const NameEscape& escape : kNameEscapes) {
      if (escape.byte == c) {
        escaped = escape.text;
      }
    }
    if (escaped != nullptr) {
      text += escaped;
    } else if (in_latin1 && static_cast<unsigned char>(c) >= 0x80) {
      text += Format("<%02X>", static_cast<unsigned char>(c));
    } else {
      text += c;
    }
  }
  return text;
}

std::string FormatPpdPageSize(std::string_view spec_id, std::string_view label_name,
                              PpdNameEncoding encoding) {
  return "*PageSize " + EntryKey(spec_id, label_name, encoding) + ":\t\"          \"\n";
}

std::string FormatPpdPageRegion(std::string_view spec_id, std::string_view label_name,
                                PpdNameEncoding encoding) {
  return "*PageRegion " + EntryKey(spec_id, label_name, encoding) + ":\t\t\"          \"\n";
}

std::string FormatPpdImageableArea(std::string_view spec_id, std::string_view label_name,
                                   int64_t nWidthDots, int64_t nHeightMm,
                                   PpdNameEncoding encoding) {
  return "*ImageableArea " + EntryKey(spec_id, label_name, encoding) +
         Format(":\t\"%.2f %.2f %.2f %.2f\"\n", 0.0, 0.0,
                DotsPoints(static_cast<double>(nWidthDots)), LengthPoints(nHeightMm));
}

std::string FormatPpdPaperDimension(std::string_view spec_id, std::string_view label_name,
                                    int64_t nWidthDots, int64_t nHeightMm,
                                    PpdNameEncoding encoding) {
  // The paper is 20 dots wider than its printable area (added in double, so
  // no width can overflow).
  const double paper_dots = static_cast<double>(nWidthDots) + 20;
  return "*PaperDimension " + EntryKey(spec_id, label_name, encoding) +
         Format(":\t\"%.2f %.2f\"\n", DotsPoints(paper_dots), LengthPoints(nHeightMm));
}
