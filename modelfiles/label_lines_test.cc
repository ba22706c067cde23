// The lines keyed by a spec id, read as the label tools and kxlabels read
// them.
#include "modelfiles/label_lines.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modelfiles/test_folder.h"

namespace {

using LabelLinesTest = ModelFilesTest;

TEST(LabelKeyTest, ReadingRuleTakesTheNameByItsLength) {
  std::string id;
  std::string name;
  ASSERT_TRUE(ReadLabelKey("# x KxL_kxS12mm__0B0A0327E240/a/b: c dHS!\n", &id, &name));
  EXPECT_EQ(id, "KxL_kxS12mm__0B0A0327E240");
  EXPECT_EQ(name, "a/b: c dHS!");
  ASSERT_TRUE(ReadLabelKey("KxL_kxS12mm__050a0327E240/Shelf2\n", &id, &name));
  EXPECT_EQ(name, "Shelf");  // lower-case hex digits read too
  const std::string name99(99, 'n');
  ASSERT_TRUE(ReadLabelKey("KxL_kxS12mm__630A0327E240/" + name99, &id, &name));
  EXPECT_EQ(name, name99);  // longer than the func file's reader lists

  const std::string no_key[] = {
      "no key here",
      "KxL_kxS12mm__",                              // ends inside the length field
      "KxL_kxS12mm__zz0A0327E240/Shelf",            // length field is no hex number
      "KxL_kxS12mm__ 50A0327E240/Shelf",            // nor with a blank in it
      "KxL_kxS12mm__090A0327E240/Shelf",            // line ends before the name does
      "KxL_kxS12mm__640A0327E240/" + name99 + "n",  // over 99 bytes
  };
  for (const std::string& text : no_key) {
    EXPECT_FALSE(ReadLabelKey(text, &id, &name)) << text;
  }
}

TEST_F(LabelLinesTest, FindSpecIdByName) {
  const std::string path = Write("func",
                                 "[CustomTape]\n"
                                 "xx KxL_kxS12mm__050A0327E240/Shelf\n"
                                 "KxL_kxS12mm__060A0327E241/Shelf2\n"
                                 "KxL_kxS12mm__050A0327E242/Shelf\n"
                                 "KxL_kxS12mm__zz0A0327E243/Bad\n"
                                 "KxL_kxS12mm__030A0327E244:Box\n"  // no "/" asked for
                                     + std::string("\0KxL_kxS12mm__040A0327E245/Tray\n", 32));
  struct Case {
    const char* name;
    Lookup found;
    const char* spec_id;
  };
  const Case cases[] = {
      // text before the key; first line wins
      {"Shelf", Lookup::kFound, "KxL_kxS12mm__050A0327E240"},
      {"Shelf2", Lookup::kFound, "KxL_kxS12mm__060A0327E241"},
      {"Box", Lookup::kFound, "KxL_kxS12mm__030A0327E244"},
      {"shelf", Lookup::kNotFound, ""},  // case counts
      {"Shel", Lookup::kNotFound, ""},   // no prefix match
      {"Bad", Lookup::kNotFound, ""},    // malformed length field
      {"Tray", Lookup::kNotFound, ""},   // after a zero byte
  };
  for (const Case& c : cases) {
    std::string spec_id;
    EXPECT_EQ(FindSpecIdByName(path, c.name, &spec_id), c.found) << c.name;
    if (c.found == Lookup::kFound) {
      EXPECT_EQ(spec_id, c.spec_id);
    }
  }
}

// A file that is not there holds no label; one that cannot be read may.
TEST_F(LabelLinesTest, MissingFileHoldsNothingAndUnreadableOneIsAnError) {
  const std::string path = Write("file", "KxL_kxS12mm__050A0327E240/Shelf\n");
  std::string spec_id;
  std::vector<LabelKey> keys;
  std::vector<std::string> spec_ids;
  EXPECT_EQ(FindSpecIdByName(dir_ + "/missing", "Shelf", &spec_id), Lookup::kNotFound);
  EXPECT_TRUE(ReadLabelKeys(dir_ + "/missing", &keys));
  EXPECT_TRUE(ReadSpecIds(dir_ + "/missing", &spec_ids));
  EXPECT_TRUE(keys.empty() && spec_ids.empty());
  for (const auto& [unreadable, error] : {std::pair{dir_, EISDIR}, {path + "/below", ENOTDIR}}) {
    errno = 0;
    EXPECT_EQ(FindSpecIdByName(unreadable, "Shelf", &spec_id), Lookup::kError);
    EXPECT_EQ(errno, error);
    errno = 0;
    EXPECT_FALSE(ReadLabelKeys(unreadable, &keys));
    EXPECT_EQ(errno, error);
    errno = 0;
    EXPECT_FALSE(ReadSpecIds(unreadable, &spec_ids));
    EXPECT_EQ(errno, error);
  }
}

TEST_F(LabelLinesTest, PaperinfAndImagingAreaLinesGiveTheirKeysInOrder) {
  std::vector<LabelKey> keys;
  ASSERT_TRUE(ReadLabelKeys(Write("paperinf",
                                  "# the model's sizes\n"
                                  "KxL_kxS12mm__050A0327E240/Shelf:\t150\t707\n"
                                  "KxL_kxS12mm__zz0A0327E241/Bad:\t1\t1\n"
                                  "KxL_kxS24mm__0A16064DC319/Box A: 1/2:\t320\t1415"),
                            &keys));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].spec_id, "KxL_kxS12mm__050A0327E240");
  EXPECT_EQ(keys[0].name, "Shelf");
  EXPECT_EQ(keys[1].name, "Box A: 1/2");

  std::vector<std::string> spec_ids;
  ASSERT_TRUE(ReadSpecIds(Write("ImagingArea",
                                "kxS12mm\t:\t0.00\t0.00\t30.00\t141.52\n"
                                "KxL_kxS12mm__050A0327E240\t:\t0.00\t0.00\t30.00\t141.52\n"
                                "KxL_kxS12mm__050A03\n"  // too short for a spec id
                                "KxL_kxS24mm__0A16064DC319\t:\t0.00\t0.00\t64.00\t283.03"),
                          &spec_ids));
  EXPECT_EQ(spec_ids,
            (std::vector<std::string>{"KxL_kxS12mm__050A0327E240", "KxL_kxS24mm__0A16064DC319"}));
}

}  // namespace
