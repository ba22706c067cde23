// The test label's page: its texts made safe for PostScript and for the
// page's font, the format's size, and what the page draws.
#include "testlabel/label_page.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(LabelPageTest, PostScriptStringsEscapeTheirSpecialsAndEveryOtherByte) {
  EXPECT_EQ(PostScriptString("Shelf 1"), "(Shelf 1)");
  EXPECT_EQ(PostScriptString("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
  // A name that would end the string and run code must stay text.
  EXPECT_EQ(PostScriptString(") showpage quit ("), "(\\) showpage quit \\()");
  EXPECT_EQ(PostScriptString(std::string("\n\x7f\xe9\0%", 5)), "(\\012\\177\\351\\000%)");
}

TEST(LabelPageTest, NamesBecomeLatin1TextWithTheirControlsVisible) {
  struct Case {
    std::string name;
    PpdNameEncoding encoding;
    std::string shown;
  };
  const Case cases[] = {
      {"Box A: 1/2", PpdNameEncoding::kLatin1, "Box A: 1/2"},
      {"\x1b[2JRoot", PpdNameEncoding::kLatin1, "\\e[2JRoot"},
      {"Caf\xe9", PpdNameEncoding::kLatin1, "Caf\xe9"},  // a Latin-1 PPD's byte
      {"\x9b", PpdNameEncoding::kLatin1, "\\x9b"},       // a C1 control
      // A Latin-1 PPD keeps a name that Latin-1 cannot hold as UTF-8.
      {"Caf\xc3\xa9 \xe2\x82\xac", PpdNameEncoding::kLatin1, "Caf\xe9 \\xe2\\x82\\xac"},
      {"Caf\xc3\xa9", PpdNameEncoding::kAsGiven, "Caf\xe9"},
      {"\xf0\x9f\x8f\xb7", PpdNameEncoding::kAsGiven, "\\xf0\\x9f\\x8f\\xb7"},
      {"a\xff"
       "b\xc3",
       PpdNameEncoding::kAsGiven, "a\\xffb\\xc3"},            // no UTF-8
      {"\xc2\x9b", PpdNameEncoding::kAsGiven, "\\xc2\\x9b"},  // a C1 control
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageTextOfName(c.name, c.encoding), c.shown) << c.name;
  }
}

PpdGeometry Shelf() {
  // The 12 mm tape's paper, 50 mm long, and its 150 printable dots.
  return {34.00, 141.52, 0, 0, 30.00, 141.52};
}

TEST(LabelPageTest, SizeIsTheSpecIdsOrElseMeasured) {
  EXPECT_EQ(SizeText("KxL_kxS12mm__050A0327E240", Shelf()), "10 x 50 mm");
  EXPECT_EQ(SizeText("KxL_kxS36mm__051F3E8E240A", Shelf()), "31 x 1000 mm");
  EXPECT_EQ(SizeText("KxL_kxS12mm__050A0327E24", Shelf()), "10.6 x 49.9 mm");
  EXPECT_EQ(SizeText("custom", Shelf()), "10.6 x 49.9 mm");
}

// How many times `text` holds `what`.
int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(LabelPageTest, PageIsTheFormatsPaperWithItsAreaRulersAndTexts) {
  LabelPageFacts facts;
  facts.geometry = Shelf();
  facts.geometry.left = 1.5;  // an area that does not begin at the corner
  facts.name = "Shelf (top)";
  facts.spec_id = "KxL_kxS12mm__050A0327E240";
  facts.size = "10 x 50 mm";
  facts.date = "2025-01-31";
  const std::string page = MakeLabelPage(facts);
  EXPECT_EQ(page.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_TRUE(page.ends_with("showpage\n%%Trailer\n%%EOF\n"));
  EXPECT_NE(page.find("%%BoundingBox: 0 0 34 142\n"), std::string::npos);
  EXPECT_NE(page.find("<< /PageSize [34.000 141.520] >> setpagedevice\n"), std::string::npos);
  EXPECT_NE(page.find("1.700 0.200 28.100 141.120 rectstroke\n"), std::string::npos);
  // Marks at 0 to 45 mm along the 49.9 mm, at 0, 5 and 10 mm across the 10.05 mm.
  EXPECT_EQ(Count(page, " 0 Line\n"), 10);
  EXPECT_EQ(Count(page, "1.500 127.559 2.835 0 Line\n"), 1);  // 45 mm: short
  EXPECT_EQ(Count(page, "1.500 113.386 5.669 0 Line\n"), 1);  // 40 mm: long
  EXPECT_EQ(Count(page, " Line\n") - Count(page, " 0 Line\n"), 3);
  EXPECT_NE(page.find("15.673 0.000 0 2.835 Line\n"), std::string::npos);
  for (const char* text : {"(Shelf \\(top\\)) show", "(10 x 50 mm) show",
                           "(KxL_kxS12mm__050A0327E240) show", "(2025-01-31) show"}) {
    EXPECT_EQ(Count(page, text), 1) << text;
  }
  // Along the length of a long label.
  EXPECT_NE(page.find("translate 90 rotate"), std::string::npos);
  for (const char c : page) {
    EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << static_cast<int>(c);
  }
}

TEST(LabelPageTest, MarksOfANarrowAreaAreAThirdOfItsWidth) {
  EXPECT_DOUBLE_EQ(MarkLength(30, true), 2 * kPointsPerMm);
  EXPECT_DOUBLE_EQ(MarkLength(30, false), kPointsPerMm);
  EXPECT_DOUBLE_EQ(MarkLength(9.6, true), 3.2);  // the 3.5 mm tape's 48 dots
}

}  // namespace
