// The formats of a PPD: its names decoded, its PageSize entries read.
#include "ppdfiles/ppd_formats.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modelfiles/test_folder.h"

namespace {

TEST(PpdNameTest, DecodeTakesHexGroupsAndLeavesTheRest) {
  struct Case {
    const char* text;
    size_t length;
    bool ok;
    const char* name;
  };
  const Case cases[] = {
      {"x<3a>y:", 3, true, "x:y"},                               // any case
      {"<3A3C>:", 2, true, ":<"},                                // several pairs in one group
      {"<41>", 1, true, "A"},        {"a<3A", 4, true, "a<3A"},  // unterminated: literal
      {"<>ab", 4, true, "<>ab"},                                 // empty: literal
      {"<3G>", 4, true, "<3G>"},                                 // not hex: literal
      {"<3A4>", 5, true, "<3A4>"},                               // odd digit count: literal
      {"Shelf2:", 5, true, "Shelf"},                             // the length decides
      {"Shel", 5, false, ""},                                    // the text ends first
      {"ab<3A3A>", 3, false, ""},                                // a group runs past the length
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(DecodePpdName(c.text, c.length, &name), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.text;
    }
  }
}

using PpdFormatsTest = ModelFilesTest;

TEST_F(PpdFormatsTest, PageSizeEntriesGiveTheFormatsWithTheirNamesDecoded) {
  std::vector<LabelKey> formats;
  ASSERT_TRUE(
      ReadPpdFormats(Write("office.ppd",
                           "*PPD-Adobe: \"4.3\"\n"
                           "*DefaultPageSize: KxL_kxS12mm__050A0327E240\n"  // no choice
                           "*PageSize kxS12mm/12 mm:\t\"\"\n"               // no label key
                           "*PageSize KxL_kxS12mm__050A0327E240/Shelf:\t\"          \"\n"
                           "*PageRegion KxL_kxS12mm__050A0327E240/Shelf:\t\t\"          \"\n"
                           "*PageSize KxL_kxS24mm__0A16064DC319/Box A<3A> 1/2:\t\"          \"\n"
                           "*PageSize KxL_kxS12mm__0A0C32AAAAAA/<C9>tiquette:\t\"          \"\n"
                           "*PageSize KxL_kxS12mm__030A0327E241/a<3C>b:\t\"          \"\n"),
                     &formats));
  ASSERT_EQ(formats.size(), 4u);
  EXPECT_EQ(formats[0].spec_id, "KxL_kxS12mm__050A0327E240");
  EXPECT_EQ(formats[0].name, "Shelf");
  EXPECT_EQ(formats[1].name, "Box A: 1/2");
  // The PPD's bytes: Latin-1 here, 9 of them for the 10 bytes of UTF-8
  // that the name length counts.
  EXPECT_EQ(formats[2].name, "\xc9tiquette");
  EXPECT_EQ(formats[3].spec_id, "KxL_kxS12mm__030A0327E241");
  EXPECT_EQ(formats[3].name, "a<b");
}

TEST_F(PpdFormatsTest, MissingOrUnreadablePpdIsAnError) {
  std::vector<LabelKey> formats;
  for (const auto& [path, error] : {std::pair{dir_ + "/nosuch.ppd", ENOENT}, {dir_, EISDIR}}) {
    errno = 0;
    EXPECT_FALSE(ReadPpdFormats(path, &formats)) << path;
    EXPECT_EQ(errno, error) << path;
    std::string spec_id;
    errno = 0;
    EXPECT_EQ(FindPpdSpecIdByName(path, "Shelf", &spec_id), Lookup::kError) << path;
    EXPECT_EQ(errno, error) << path;
  }
}

}  // namespace
