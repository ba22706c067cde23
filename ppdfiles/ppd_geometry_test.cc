// The paper and printable area of a PageSize choice, read from a PPD.
#include "ppdfiles/ppd_geometry.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modelfiles/test_folder.h"

namespace {

// Single lines go straight from memory to ReadGeometryLine, and whole PPDs, written to a folder
// through the fixture, go to ReadPpdGeometry. Both look for the choice kSpecId, among entries of
// other choices that must not be taken for it. Failures are told apart by the Lookup result, then
// by the text in `fault` or by errno.
const char kSpecId[] = "KxL_kxS12mm__050A0327E240";

TEST(PpdGeometryLineTest, TakesOnlyTheEntryOfThatKeywordAndChoice) {
  struct Case {
    const char* line;
    bool entry;
    bool well_formed;
    std::vector<double> numbers;
  };
  const Case cases[] = {
      {"*ImageableArea KxL_kxS12mm__050A0327E240/Shelf:\t\"0.00 0.00 30.00 141.52\"\n",
       true,
       true,
       {0, 0, 30, 141.52}},
      {"*ImageableArea  KxL_kxS12mm__050A0327E240: \"1 2 3 4\"\r\n", true, true, {1, 2, 3, 4}},
      // A name with a colon in its hex form, and one spec id that begins another.
      {"*ImageableArea KxL_kxS12mm__050A0327E240/a<3A>b:\"0 0 1 1\"", true, true, {0, 0, 1, 1}},
      {"*ImageableArea KxL_kxS12mm__050A0327E2401/Shelf: \"0 0 1 1\"\n", false, false, {}},
      {"*ImageableArea kxS12mm/12 mm: \"0 0 30 283\"\n", false, false, {}},
      {"*DefaultImageableArea: KxL_kxS12mm__050A0327E240\n", false, false, {}},
      {" *ImageableArea KxL_kxS12mm__050A0327E240/Shelf: \"0 0 1 1\"\n", false, false, {}},
      {"*ImageableAreaX KxL_kxS12mm__050A0327E240/Shelf: \"0 0 1 1\"\n", false, false, {}},
      // Entries whose value cannot be read.
      {"*ImageableArea KxL_kxS12mm__050A0327E240/Shelf: \"0 0 x 1\"\n", true, false, {}},
      {"*ImageableArea KxL_kxS12mm__050A0327E240/Shelf: \"0 0 1 1\n", true, false, {}},
      {"*ImageableArea KxL_kxS12mm__050A0327E240/Shelf: 0 0 1 1\n", true, false, {}},
      {"*ImageableArea KxL_kxS12mm__050A0327E240/Shelf: \"0 0 1e999 1\"\n", true, false, {}},
      {"*ImageableArea KxL_kxS12mm__050A0327E240/Shelf \"0 0 1 1\"\n", true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<double> numbers;
    // Starts false, so a true value after the call was set by the call itself.
    bool well_formed = false;
    ASSERT_EQ(ReadGeometryLine(c.line, kImageableAreaKeyword, kSpecId, &numbers, &well_formed),
              c.entry);
    // The out values have no meaning for a line that is no entry, and after a bad value such as "0
    // 0 x 1" the numbers read so far are left open, so neither is compared.
    if (c.entry) {
      EXPECT_EQ(well_formed, c.well_formed);
      if (c.well_formed) {
        // An exact comparison of doubles: the text 141.52 must be read to the same nearest double
        // that the compiler gives the literal.
        EXPECT_EQ(numbers, c.numbers);
      }
    }
  }
}

class PpdGeometryTest : public ModelFilesTest {};

// Both entries of another choice, with good values. A reader that ignored the choice would return
// this 34 by 283 paper where the cases below expect a missing entry.
constexpr char kHead[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*ImageableArea kxS12mm/12 mm: \"0 0 30 283\"\n"
    "*PaperDimension kxS12mm/12 mm: \"34 283\"\n";

// The area stands before the paper, so the order of the two entries must not matter. If the last
// entry counted, right and top would come out as 1.
TEST_F(PpdGeometryTest, ReadsThePaperAndTheAreaOfTheChoice) {
  const std::string path = Write(
      "office.ppd", std::string(kHead) +
                        "*ImageableArea KxL_kxS12mm__050A0327E240/Shelf:\t\"0.00 0.00 30.00 "
                        "141.52\"\n"
                        "*ImageableArea KxL_kxS12mm__050A0327E240/Shelf:\t\"0 0 1 1\"\n"
                        "*PaperDimension KxL_kxS12mm__050A0327E240/Shelf:\t\"34.00 141.52\"\n");
  PpdGeometry geometry;
  std::string fault;
  ASSERT_EQ(ReadPpdGeometry(path, kSpecId, &geometry, &fault), Lookup::kFound) << fault;
  EXPECT_EQ(geometry.paper_width, 34.0);
  EXPECT_EQ(geometry.paper_length, 141.52);
  // The first entry counts.
  EXPECT_EQ(geometry.left, 0.0);
  EXPECT_EQ(geometry.bottom, 0.0);
  EXPECT_EQ(geometry.right, 30.0);
  EXPECT_EQ(geometry.top, 141.52);
}

TEST_F(PpdGeometryTest, NamesTheEntryThatIsMissingOrOfNoUse) {
  const std::string area = "*ImageableArea KxL_kxS12mm__050A0327E240/Shelf: ";
  const std::string paper = "*PaperDimension KxL_kxS12mm__050A0327E240/Shelf: ";
  struct Case {
    std::string entries;
    const char* fault;
  };
  // With neither entry there, the paper is the one named. Against a paper 34 wide, a right edge of
  // 35 sticks out, 10 to 10 has no width, and a left edge of -1 lies off the paper.
  const Case cases[] = {
      {"", "*PaperDimension"},
      {paper + "\"34 141.52\"\n", "*ImageableArea"},
      {area + "\"0 0 30 141.52\"\n", "*PaperDimension"},
      {paper + "\"34\"\n" + area + "\"0 0 30 141.52\"\n",
       "*PaperDimension (not two numbers above 0)"},
      {paper + "\"0 141.52\"\n" + area + "\"0 0 30 141.52\"\n",
       "*PaperDimension (not two numbers above 0)"},
      {paper + "\"34 141.52\"\n" + area + "\"0 0 30\"\n", "*ImageableArea (not four numbers)"},
      {paper + "\"34 141.52\"\n" + area + "\"0 0 35 141.52\"\n",
       "*ImageableArea (not an area on the paper)"},
      {paper + "\"34 141.52\"\n" + area + "\"10 0 10 141.52\"\n",
       "*ImageableArea (not an area on the paper)"},
      {paper + "\"34 141.52\"\n" + area + "\"-1 0 30 141.52\"\n",
       "*ImageableArea (not an area on the paper)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string path = Write("office.ppd", kHead + c.entries);
    PpdGeometry geometry;
    std::string fault;
    EXPECT_EQ(ReadPpdGeometry(path, kSpecId, &geometry, &fault), Lookup::kNotFound);
    EXPECT_EQ(fault, c.fault);
  }
}

TEST_F(PpdGeometryTest, APpdThatCannotBeReadIsAnError) {
  PpdGeometry geometry;
  std::string fault;
  // errno is compared straight after the call that set it, before the next call can change it.
  EXPECT_EQ(ReadPpdGeometry(dir_ + "/missing.ppd", kSpecId, &geometry, &fault), Lookup::kError);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadPpdGeometry(dir_, kSpecId, &geometry, &fault), Lookup::kError);
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
