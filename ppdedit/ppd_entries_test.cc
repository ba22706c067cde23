/*
 * Pins the exact text of the four PPD entries, tabs and newlines included, and the form a label
 * name takes in them. Encoded names are also read back through DecodePpdName and
 * IsPageSizeEntryOf, so a change to the writer that the reader does not follow fails here.
 */
#include "ppdedit/ppd_entries.h"

#include <string>

#include <gtest/gtest.h>

#include "ppdfiles/ppd_formats.h"

namespace {

constexpr const char* kSpecId = "KxL_kxS12mm__050A0327E240";

TEST(PpdEntriesTest, EntriesByteForByte) {
  EXPECT_EQ(FormatPpdPageSize(kSpecId, "Shelf"),
            "*PageSize KxL_kxS12mm__050A0327E240/Shelf:\t\"          \"\n");
  EXPECT_EQ(FormatPpdPageRegion(kSpecId, "Shelf"),
            "*PageRegion KxL_kxS12mm__050A0327E240/Shelf:\t\t\"          \"\n");
  // Widths are dots / 360 * 72, so 150 dots give 30.00 points; lengths go through
  // kMillimetresPerInch, so a change to that constant shows here.
  EXPECT_EQ(FormatPpdImageableArea(kSpecId, "Shelf", 150, 50),
            "*ImageableArea KxL_kxS12mm__050A0327E240/Shelf:\t\"0.00 0.00 30.00 141.52\"\n");
  // The paper is 20 dots wider than the area: (150 + 20) / 360 * 72 = 34.00.
  EXPECT_EQ(FormatPpdPaperDimension(kSpecId, "Shelf", 150, 50),
            "*PaperDimension KxL_kxS12mm__050A0327E240/Shelf:\t\"34.00 141.52\"\n");
  EXPECT_EQ(FormatPpdImageableArea("K", "n", 454, 1000),
            "*ImageableArea K/n:\t\"0.00 0.00 90.80 2830.34\"\n");
  EXPECT_EQ(FormatPpdPaperDimension("K", "n", 454, 1000),
            "*PaperDimension K/n:\t\"94.80 2830.34\"\n");
  // Blanks and slashes stand as they are; colons and "<" in hex form.
  EXPECT_EQ(FormatPpdPageSize("K", "New Label/x:y<z"),
            "*PageSize K/New Label/x<3A>y<3C>z:\t\"          \"\n");
}

TEST(PpdEntriesTest, NamesInALatin1Ppd) {
  const PpdNameEncoding latin1 = PpdNameEncoding::kLatin1;
  struct Case {
    const char* name;
    const char* in_ppd;
  };
  const Case cases[] = {
      {"\xc3\x89tiquette", "<C9>tiquette"},        // É
      {"Caf\xc3\xa9: 1<2", "Caf<E9><3A> 1<3C>2"},  // with the other hex forms
      {"\xc2\xa0\xc3\xbf", "<A0><FF>"},            // no-break space, ÿ
      {"Shelf", "Shelf"},                          // ASCII as it is
      {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},        // € cannot be Latin-1: as given
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba"},               // Łódź, nor can Ł and ź
      {"\xc9t\xe9", "\xc9t\xe9"},  // not UTF-8: as given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodePpdName(c.name, latin1), c.in_ppd) << c.name;
  }
  // Latin-1 could hold this name, but kAsGiven skips the conversion.
  EXPECT_EQ(EncodePpdName("\xc3\x89t", PpdNameEncoding::kAsGiven), "\xc3\x89t");
  EXPECT_EQ(FormatPpdPageSize(kSpecId, "\xc3\x89tiquette", latin1),
            "*PageSize KxL_kxS12mm__050A0327E240/<C9>tiquette:\t\"          \"\n");
  EXPECT_EQ(FormatPpdPaperDimension("K", "\xc3\xa9", 150, 50, latin1),
            "*PaperDimension K/<E9>:\t\"34.00 141.52\"\n");
  // The length field 0A counts the ten UTF-8 bytes, while the entry decodes to nine Latin-1 bytes;
  // the reader must accept both counts for one name.
  std::string spec_id;
  EXPECT_TRUE(
      IsPageSizeEntryOf(FormatPpdPageSize("KxL_kxS12mm__0A0C32AAAAAA", "\xc3\x89tiquette", latin1),
                        "\xc3\x89tiquette", &spec_id, latin1));
  EXPECT_EQ(spec_id, "KxL_kxS12mm__0A0C32AAAAAA");
}

TEST(PpdEntriesTest, NameEncodingRoundTrips) {
  // A name that looks like a hex form must survive too: "<3A>" is written "<3C>3A>", which decodes
  // to "<3A>" again and not to a colon.
  const std::string names[] = {
      "Shelf",
      "New Label Format",
      "a/b c",
      "x:y",
      "<3A>",
      "a<b:c",
      "<",
      ":::",
      "<<>>",
      "caf\xc3\xa9",
      std::string(16, ':') + std::string(16, '<'),
  };
  for (const std::string& name : names) {
    const std::string encoded = EncodePpdName(name);
    // A colon ends the key, so one left in the name would cut it short.
    EXPECT_EQ(encoded.find(':'), std::string::npos) << name;
    std::string decoded;
    // What follows the name in an entry must not be taken into it.
    ASSERT_TRUE(DecodePpdName(encoded + ":\t\"x\"\n", name.size(), &decoded)) << name;
    EXPECT_EQ(decoded, name);
  }
}

}  // namespace
