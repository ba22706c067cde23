#include "ppdfiles/ppd_encoding.h"

#include <strings.h>

#include "common/line_reader.h"

namespace {

constexpr std::string_view kLanguageEncodingKeyword = "*LanguageEncoding:";

// Lines at which the search for the declaration gives up: translation texts
// begin there, and the declaration must come before them.
constexpr std::string_view kEndOfHead[] = {"*OpenUI", "*PageSize"};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding of a "*LanguageEncoding:" value, such as "ISOLatin1".
PpdNameEncoding PpdNameEncodingOf(std::string_view language_encoding) {
  // libcups compares the value without regard to case.
  constexpr std::string_view kLatin1 = "ISOLatin1";
  return language_encoding.size() == kLatin1.size() &&
                 strncasecmp(language_encoding.data(), kLatin1.data(), kLatin1.size()) == 0
             ? PpdNameEncoding::kLatin1
             : PpdNameEncoding::kAsGiven;
}

}  // namespace

bool ReadLanguageEncodingLine(std::string_view line, PpdNameEncoding* encoding) {
  if (!line.starts_with(kLanguageEncodingKeyword)) {
    return false;
  }
  std::string_view value = line.substr(kLanguageEncodingKeyword.size());
  while (!value.empty() && IsBlank(value.front())) {
    value.remove_prefix(1);
  }
  size_t end = 0;
  while (end < value.size() && !IsBlank(value[end])) {
    ++end;
  }
  *encoding = PpdNameEncodingOf(value.substr(0, end));
  return true;
}

bool ReadPpdNameEncoding(const std::string& path, PpdNameEncoding* encoding) {
  PpdNameEncoding declared = PpdNameEncoding::kLatin1;
  const LinesEnd end = ForEachFileLine(path.c_str(), [&](const LineReader& line) {
    const std::string_view text = line.text();
    for (const std::string_view head_end : kEndOfHead) {
      if (text.starts_with(head_end)) {
        return false;
      }
    }
    return !ReadLanguageEncodingLine(text, &declared);
  });
  // A head that could not be read may hold the declaration.
  if (end == LinesEnd::kFailed) {
    return false;
  }
  *encoding = declared;
  return true;
}

bool Utf8ToLatin1(std::string_view utf8, std::string* latin1) {
  latin1->clear();
  for (size_t at = 0; at < utf8.size(); ++at) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if (byte < 0x80) {
      latin1->push_back(static_cast<char>(byte));
      continue;
    }
    // Only the two-byte forms of U+0080 to U+00FF fit: lead byte C2 or C3.
    if ((byte != 0xC2 && byte != 0xC3) || at + 1 >= utf8.size()) {
      return false;
    }
    const auto next = static_cast<unsigned char>(utf8[at + 1]);
    if ((next & 0xC0) != 0x80) {
      return false;
    }
    latin1->push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
    ++at;
  }
  return true;
}

std::string NameBytesForPpd(std::string_view name, PpdNameEncoding encoding) {
  std::string latin1;
  if (encoding == PpdNameEncoding::kLatin1 && Utf8ToLatin1(name, &latin1)) {
    return latin1;
  }
  return std::string(name);
}
