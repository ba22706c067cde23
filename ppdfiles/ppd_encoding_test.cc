#include "ppdfiles/ppd_encoding.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ppdfiles/ppd_formats.h"

namespace {

TEST(PpdEncodingTest, Utf8ToLatin1) {
  struct Case {
    const char* utf8;
    bool ok;
    const char* latin1;
  };
  const Case cases[] = {
      {"Shelf", true, "Shelf"},
      {"\xc3\x89tiquette", true, "\xc9tiquette"},          // É
      {"\xc2\xa0\xc3\xbf\xc2\x80", true, "\xa0\xff\x80"},  // U+00A0, U+00FF, U+0080
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       false, ""},                  // Łódź: Ł and ź are beyond Latin-1
      {"\xe2\x82\xac", false, ""},  // € is not Latin-1
      {"\xc9tiquette", false, ""},  // Latin-1 already: not UTF-8
      {"ab\xc3", false, ""},        // cut short
      {"\xc3(", false, ""},         // not a continuation byte
      {"\xc1\x81", false, ""},      // overlong form of "A"
  };
  for (const Case& c : cases) {
    std::string latin1;
    EXPECT_EQ(Utf8ToLatin1(c.utf8, &latin1), c.ok) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(latin1, c.latin1) << c.utf8;
    }
  }
}

TEST(PpdEncodingTest, LanguageEncodingLines) {
  struct Case {
    const char* line;
    bool is_declaration;
    PpdNameEncoding encoding;
  };
  const Case cases[] = {
      {"*LanguageEncoding: ISOLatin1\n", true, PpdNameEncoding::kLatin1},
      {"*LanguageEncoding:\tisolatin1\r\n", true, PpdNameEncoding::kLatin1},  // case, CR LF
      {"*LanguageEncoding: UTF-8\n", true, PpdNameEncoding::kAsGiven},
      {"*LanguageEncoding: WindowsANSI\n", true, PpdNameEncoding::kAsGiven},
      {"*LanguageEncoding: ISOLatin1x\n", true, PpdNameEncoding::kAsGiven},
      {"*LanguageVersion: English\n", false, PpdNameEncoding::kAsGiven},
      {" *LanguageEncoding: ISOLatin1\n", false, PpdNameEncoding::kAsGiven},
  };
  for (const Case& c : cases) {
    PpdNameEncoding encoding = PpdNameEncoding::kAsGiven;
    EXPECT_EQ(ReadLanguageEncodingLine(c.line, &encoding), c.is_declaration) << c.line;
    EXPECT_EQ(encoding, c.encoding) << c.line;
  }
}

TEST(PpdEncodingTest, NameBytesForPpd) {
  EXPECT_EQ(NameBytesForPpd("\xc3\x89tiquette", PpdNameEncoding::kLatin1), "\xc9tiquette");
  EXPECT_EQ(NameBytesForPpd("\xc3\x89tiquette", PpdNameEncoding::kAsGiven), "\xc3\x89tiquette");
  EXPECT_EQ(NameBytesForPpd("\xe2\x82\xac 5", PpdNameEncoding::kLatin1), "\xe2\x82\xac 5");
}

class PpdFileEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kxppdencXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    ppd_ = dir_ + "/q.ppd";
  }
  void TearDown() override {
    std::remove(ppd_.c_str());
    rmdir(dir_.c_str());
  }
  void Write(const std::string& content) {
    FILE* out = std::fopen(ppd_.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
  }
  std::string dir_;
  std::string ppd_;
};

TEST_F(PpdFileEncodingTest, DeclarationInTheHead) {
  struct Case {
    const char* content;
    PpdNameEncoding encoding;
  };
  const Case cases[] = {
      {"*PPD-Adobe: \"4.3\"\n*LanguageEncoding: ISOLatin1\n", PpdNameEncoding::kLatin1},
      {"*PPD-Adobe: \"4.3\"\n*LanguageEncoding: UTF-8\n*OpenUI *PageSize: PickOne\n",
       PpdNameEncoding::kAsGiven},
      // None declared: libcups reads the texts as Latin-1.
      {"*PPD-Adobe: \"4.3\"\n*OpenUI *PageSize: PickOne\n", PpdNameEncoding::kLatin1},
      {"", PpdNameEncoding::kLatin1},
      // A declaration after the first option or choice is no declaration.
      {"*OpenUI *PageSize: PickOne\n*LanguageEncoding: UTF-8\n", PpdNameEncoding::kLatin1},
      {"*PageSize a/A: \"\"\n*LanguageEncoding: UTF-8\n", PpdNameEncoding::kLatin1},
      // The first declaration counts.
      {"*LanguageEncoding: UTF-8\n*LanguageEncoding: ISOLatin1\n", PpdNameEncoding::kAsGiven},
  };
  for (const Case& c : cases) {
    Write(c.content);
    PpdNameEncoding encoding = PpdNameEncoding::kAsGiven;
    ASSERT_TRUE(ReadPpdNameEncoding(ppd_, &encoding)) << c.content;
    EXPECT_EQ(encoding, c.encoding) << c.content;
  }
}

// A PPD that cannot be read declares nothing: the caller reports why.
TEST_F(PpdFileEncodingTest, UnreadablePpdIsAnError) {
  PpdNameEncoding encoding = PpdNameEncoding::kLatin1;
  errno = 0;
  EXPECT_FALSE(ReadPpdNameEncoding(dir_ + "/missing.ppd", &encoding));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(ReadPpdNameEncoding(dir_, &encoding));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(encoding, PpdNameEncoding::kLatin1);  // left as it was
}

TEST_F(PpdFileEncodingTest, LookupFindsEitherForm) {
  const std::string etiquette = "\xc3\x89tiquette";  // UTF-8, 10 bytes
  // The spec ids' name length fields count the UTF-8 bytes: 0A.
  Write(
      "*LanguageEncoding: ISOLatin1\n"
      "*PageSize KxL_kxS12mm__0A0C32AAAAAA/<C9>tiquette:\t\"          \"\n"
      "*PageSize KxL_kxS12mm__0A0C32BBBBBB/\xc3\x89tiquettf:\t\"          \"\n");
  std::string spec_id;
  ASSERT_EQ(FindPpdSpecIdByName(ppd_, etiquette, &spec_id), Lookup::kFound);
  EXPECT_EQ(spec_id, "KxL_kxS12mm__0A0C32AAAAAA");
  // An entry written before names followed the encoding: its raw UTF-8.
  ASSERT_EQ(FindPpdSpecIdByName(ppd_, "\xc3\x89tiquettf", &spec_id), Lookup::kFound);
  EXPECT_EQ(spec_id, "KxL_kxS12mm__0A0C32BBBBBB");
  // The Latin-1 form stands only for the name given in UTF-8.
  EXPECT_EQ(FindPpdSpecIdByName(ppd_, "\xc9tiquette", &spec_id), Lookup::kNotFound);

  // In a UTF-8 PPD, the hex form is Latin-1 bytes, not this name.
  Write(
      "*LanguageEncoding: UTF-8\n"
      "*PageSize KxL_kxS12mm__0A0C32AAAAAA/<C9>tiquette:\t\"          \"\n");
  EXPECT_EQ(FindPpdSpecIdByName(ppd_, etiquette, &spec_id), Lookup::kNotFound);
}

}  // namespace
