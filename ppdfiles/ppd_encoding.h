// The character set of a PPD's translation texts, and a label name in it.
//
// A PPD declares with "*LanguageEncoding" how the texts that users see are
// encoded; libcups converts them from that encoding when it shows them.
// Label names come from the command line as UTF-8. In a PPD that declares
// ISOLatin1 (or nothing, which libcups reads as ISOLatin1) a name whose
// characters all exist in Latin-1 is therefore written as its Latin-1
// bytes, in the PPD's hexadecimal form "<C9>", so that the line stays plain
// ASCII. A UTF-8 PPD, any other encoding, and a name that Latin-1 cannot
// hold (or that is not UTF-8 at all) keep the name's bytes as given.
#ifndef KX_PPDFILES_PPD_ENCODING_H_
#define KX_PPDFILES_PPD_ENCODING_H_

#include <string>
#include <string_view>

enum class PpdNameEncoding {
  kAsGiven,  // the name's own bytes
  kLatin1,   // Latin-1 bytes, where the name allows it
};

// The encoding that the line declares, when it is a "*LanguageEncoding:"
// line; false for any other line.
bool ReadLanguageEncodingLine(std::string_view line, PpdNameEncoding* encoding);

// The encoding that the PPD at `path` declares: the one rule by which both
// an add and a delete read it, so that they agree on a name's bytes. The
// declaration must come before the first translation text, so the search
// reads the PPD's head only and ends at the first "*OpenUI" or "*PageSize"
// line; ISOLatin1 when the head declares none. False, with errno, when the
// PPD cannot be opened or read.
bool ReadPpdNameEncoding(const std::string& path, PpdNameEncoding* encoding);

// The bytes that stand for `name` in a PPD of that encoding: its Latin-1
// bytes when the encoding is Latin-1 and the name is UTF-8 made of Latin-1
// characters only; otherwise the name as given.
std::string NameBytesForPpd(std::string_view name, PpdNameEncoding encoding);

// Latin-1 bytes of a UTF-8 text; false when the text is not UTF-8 or holds
// a character beyond U+00FF.
bool Utf8ToLatin1(std::string_view utf8, std::string* latin1);

#endif  // KX_PPDFILES_PPD_ENCODING_H_
