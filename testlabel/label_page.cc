#include "testlabel/label_page.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "common/visible_text.h"
#include "modelfiles/spec_id_layout.h"

namespace {

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  return std::string(buffer, static_cast<size_t>(std::clamp(length, 0, int{sizeof buffer} - 1)));
}

// The length in bytes of the UTF-8 sequence that `lead` begins, 1 for a
// byte that begins none.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  if (lead >= 0xE0) {
    return lead <= 0xEF ? 3 : 1;
  }
  return lead >= 0xC2 ? 2 : 1;
}

// True when `text` holds a byte above 0x7E and is UTF-8 throughout (the
// sequences' shape; what a character beyond Latin-1 is does not matter).
bool IsNonAsciiUtf8(std::string_view text) {
  bool non_ascii = false;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const size_t length = SequenceLength(lead);
    if (length == 1 || at + length > text.size()) {
      return false;
    }
    for (size_t next = at + 1; next < at + length; ++next) {
      if ((static_cast<unsigned char>(text[next]) & 0xC0) != 0x80) {
        return false;
      }
    }
    non_ascii = true;
    at += length;
  }
  return non_ascii;
}

// A text in UTF-8 for the Latin-1 font: each character Latin-1 holds as its
// byte, every other byte above 0x7E as "\xNN".
std::string Utf8ForLatin1Font(std::string_view text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x7F) {
      shown += text[at++];
      continue;
    }
    std::string latin1;
    const size_t length = SequenceLength(byte);
    if (length > 1 && at + length <= text.size() &&
        Utf8ToLatin1(text.substr(at, length), &latin1)) {
      shown += latin1;
      at += length;
    } else {
      shown += Format("\\x%02x", byte);
      ++at;
    }
  }
  return shown;
}

// The prolog: Helvetica in ISO Latin-1, and the drawing procedures.
constexpr char kProlog[] =
    "%%BeginProlog\n"
    "/KxFont /Helvetica findfont dup length dict begin\n"
    "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
    "  /Encoding ISOLatin1Encoding def currentdict end definefont pop\n"
    "% x y dx dy Line: a line from x y, dx dy long\n"
    "/Line { 4 2 roll moveto rlineto stroke } bind def\n"
    "%%EndProlog\n";

// The outline of the area, its line just inside it.
std::string Outline(const PpdGeometry& g) {
  const double inset = kLineWidth / 2;
  return Format("%.3f %.3f %.3f %.3f rectstroke\n", g.left + inset, g.bottom + inset,
                g.right - g.left - kLineWidth, g.top - g.bottom - kLineWidth);
}

// The marks every kMarkSpacingMm up the left edge and over the bottom edge.
std::string Rulers(const PpdGeometry& g) {
  const double spacing = kMarkSpacingMm * kPointsPerMm;
  std::string text;
  for (int mark = 0; g.bottom + mark * spacing <= g.top; ++mark) {
    text += Format("%.3f %.3f %.3f 0 Line\n", g.left, g.bottom + mark * spacing,
                   MarkLength(g.right - g.left, mark % 2 == 0));
  }
  for (int mark = 0; g.left + mark * spacing <= g.right; ++mark) {
    text += Format("%.3f %.3f 0 %.3f Line\n", g.left + mark * spacing, g.bottom,
                   MarkLength(g.top - g.bottom, mark % 2 == 0));
  }
  return text;
}

// The four lines of text, clipped to the room inside the rulers.
std::string Texts(const LabelPageFacts& facts) {
  const PpdGeometry& g = facts.geometry;
  const double gap = 2 * kLineWidth;
  const double x0 = g.left + kLineWidth + MarkLength(g.right - g.left, true) + gap;
  const double y0 = g.bottom + kLineWidth + MarkLength(g.top - g.bottom, true) + gap;
  const double x1 = g.right - kLineWidth - gap;
  const double y1 = g.top - kLineWidth - gap;
  if (x1 <= x0 || y1 <= y0) {
    return "";
  }
  const std::string lines[] = {facts.name, facts.size, facts.spec_id, facts.date};
  const bool along_length = y1 - y0 > x1 - x0;
  const double across = along_length ? x1 - x0 : y1 - y0;
  const double lead = std::min(7.0, across / std::size(lines));
  const double font_size = lead / 1.2;
  std::string text = Format("gsave %.3f %.3f %.3f %.3f rectclip\n", x0, y0, x1 - x0, y1 - y0);
  // Along the length the text reads upwards: its top faces the left edge.
  text += along_length ? Format("%.3f %.3f translate 90 rotate\n", x0, y0)
                       : Format("%.3f %.3f translate\n", x0, y1);
  text += Format("/KxFont findfont %.3f scalefont setfont\n", font_size);
  for (size_t line = 0; line < std::size(lines); ++line) {
    text += Format("0 %.3f moveto ", -(font_size * 0.8 + line * lead)) +
            PostScriptString(lines[line]) + " show\n";
  }
  return text + "grestore\n";
}

}  // namespace

double MarkLength(double across, bool long_mark) {
  return std::min((long_mark ? kLongMarkMm : kShortMarkMm) * kPointsPerMm, across / 3);
}

std::string MakeLabelPage(const LabelPageFacts& facts) {
  const PpdGeometry& g = facts.geometry;
  std::string page = "%!PS-Adobe-3.0\n";
  page += "%%Creator: kxtestlabel\n";
  page += "%%Title: Test label " + facts.spec_id + "\n";
  page += "%%CreationDate: " + facts.date + "\n";
  page += Format("%%%%BoundingBox: 0 0 %.0f %.0f\n", std::ceil(g.paper_width),
                 std::ceil(g.paper_length));
  page += Format("%%%%HiResBoundingBox: 0 0 %.3f %.3f\n", g.paper_width, g.paper_length);
  page += "%%LanguageLevel: 2\n%%Pages: 1\n%%EndComments\n";
  page += kProlog;
  page += "%%BeginSetup\n";
  page += Format("<< /PageSize [%.3f %.3f] >> setpagedevice\n", g.paper_width, g.paper_length);
  page += "%%EndSetup\n%%Page: 1 1\n";
  page += Format("gsave 0 setgray %.3f setlinewidth 0 setlinecap\n", kLineWidth);
  page += Outline(g) + Rulers(g) + Texts(facts);
  page += "grestore\nshowpage\n%%Trailer\n%%EOF\n";
  return page;
}

std::string PostScriptString(std::string_view bytes) {
  std::string text = "(";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '(' || c == ')') {
      text += '\\';
      text += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      text += Format("\\%03o", byte);
    } else {
      text += c;
    }
  }
  return text + ")";
}

std::string PageTextOfName(std::string_view name, PpdNameEncoding encoding) {
  const std::string visible = VisibleText(name);
  // A Latin-1 PPD holds a name that Latin-1 cannot hold as its UTF-8 bytes.
  if (encoding == PpdNameEncoding::kLatin1 && !IsNonAsciiUtf8(visible)) {
    return visible;
  }
  return Utf8ForLatin1Font(visible);
}

std::string SizeText(std::string_view spec_id, const PpdGeometry& geometry) {
  if (IsWellFormedSpecId(spec_id)) {
    const auto field = [&](size_t offset, size_t length) {
      int value = 0;
      for (const char c : spec_id.substr(offset, length)) {
        value = value * 16 + HexDigitValue(c);
      }
      return value;
    };
    return Format("%d x %d mm", field(kWidthOffset, 2), field(kLengthOffset, 3));
  }
  return Format("%.1f x %.1f mm", (geometry.right - geometry.left) / kPointsPerMm,
                geometry.paper_length / kPointsPerMm);
}
