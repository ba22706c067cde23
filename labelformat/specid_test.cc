/*
 * Checks spec ids, the lines built on them and the paperinf values against fixed results. One
 * label is followed from its id to its three lines, then single fields are pushed past their
 * width, and the ids made for the known tags go through IsWellFormedSpecId.
 */
#include "labelformat/specid.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "labelformat/tapes.h"

namespace {

TEST(SpecIdTest, WorkedExample) {
  // "Shelf" has 5 letters (05), 10 is 0A, 50 is 032, the second is 7, and 123456 is 1E240 in hex,
  // of which E240 stays.
  const std::string id = MakeSpecId("_kxS12mm__", "Shelf", 10, 50, 7, 123456);
  EXPECT_EQ(id, "KxL_kxS12mm__050A0327E240");
  EXPECT_EQ(FormatCustomLabelLine(id, "Shelf"), "KxL_kxS12mm__050A0327E240/Shelf\n");
  const PaperinfValues tape = TapePaperinfValues(150, 50);
  EXPECT_EQ(FormatPaperinfLine(id, "Shelf", tape.width, tape.length),
            "KxL_kxS12mm__050A0327E240/Shelf:\t150\t707\n");
  EXPECT_EQ(FormatImagingAreaLine(id, 150, 50),
            "KxL_kxS12mm__050A0327E240\t:\t0.00\t0.00\t30.00\t141.52\n");
}

TEST(SpecIdTest, FieldsAreMaskedOrPaddedToKeepTheLayout) {
  struct Case {
    size_t name_length;
    int64_t width;
    int64_t length;
    long seconds;
    long microseconds;
    const char* fields;  // offsets 13 to 24
  };
  // The first row fills its fields without loss. In the second, 4096, 16 and 65536 each lie one
  // past their mask and turn to zeros. The last holds 300 at FF instead of masking it to 2C.
  const Case cases[] = {
      {32, 10, 1000, 0, 65535, "200A3E80FFFF"},
      {1, 10, 4096, 16, 65536, "010A00000000"},
      {5, 31, 4100, 15, 1, "051F004F0001"},
      {5, 300, 50, 0, 0, "05FF03200000"},
  };
  for (const Case& c : cases) {
    const std::string id = MakeSpecId("_kxS12mm__", std::string(c.name_length, 'n'), c.width,
                                      c.length, c.seconds, c.microseconds);
    EXPECT_EQ(id.size(), kSpecIdLength);
    // Offset 13 skips "KxL" and the ten characters of the tag.
    EXPECT_EQ(id.substr(13), c.fields);
  }
}

// Every spec id the label tools make is one that kxformatcups takes from
// kxformatlpr as its -specid.
TEST(SpecIdTest, MadeSpecIdsAreWellFormed) {
  std::vector<const char*> tags = {kRollLabelTag, "_kxCustom_"};
  for (const TapeTable* table : {&StandardTapeTable, &HeatShrinkTapeTable}) {
    tags.insert(tags.end(), table->tags.begin(), table->tags.end());
  }
  for (const char* tag : tags) {
    const std::string spec_id = MakeSpecId(tag, "Shelf", 12, 50, 7, 123456);
    EXPECT_TRUE(IsWellFormedSpecId(spec_id)) << spec_id;
  }
  // Differs from the worked example only in the case of one letter, so nothing else can be what
  // refuses it.
  EXPECT_FALSE(IsWellFormedSpecId("KxL_kxS12mm__050A0327e240"));  // lower-case hex
  // A slash ends the id in the custom label and paperinf lines, so an id must not hold one.
  EXPECT_FALSE(IsWellFormedSpecId("KxL_kx/12mm__050A0327E240"));
}

TEST(SpecIdTest, PaperinfValues) {
  const PaperinfValues roll = RollPaperinfValues(62, 100);
  EXPECT_EQ(roll.width, 695);
  EXPECT_EQ(roll.length, 1108);
  // 2 - 3 = -1 mm is -11.79 dots; truncation toward zero gives -11, where rounding down would give
  // -12.
  EXPECT_EQ(RollPaperinfValues(2, 6).width, -11);
  EXPECT_EQ(TapePaperinfValues(454, 1000).length, 14151);
  EXPECT_EQ(FormatImagingAreaLine("K", 454, 1000), "K\t:\t0.00\t0.00\t90.80\t2830.34\n");
  EXPECT_EQ(FormatImagingAreaLine("K", 0, 100), "K\t:\t0.00\t0.00\t0.00\t283.03\n");
  EXPECT_TRUE(PaperinfValuesFit(RollPaperinfValues(62, 100)));
  EXPECT_FALSE(PaperinfValuesFit(RollPaperinfValues(1000000000, 100)));
  // The conversion holds this width at the 64-bit end, which still lies outside 32 bits.
  EXPECT_FALSE(PaperinfValuesFit(RollPaperinfValues(INT64_MAX, 100)));
}

}  // namespace
