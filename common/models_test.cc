/*
 * Checks the model table's lookups, its per-type facts, and the paths built from a model id or
 * taken apart into a printer name. The lookup tests run the same names through the different
 * searches, because a name holding two ids, or part of one, can give each search a different
 * answer. The expectations are tied to the seven models of the default list, so a change to that
 * list can need a change here.
 */
#include "common/models.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

// The model each program finds in a name; "" for none.
struct NameCase {
  const char* name;
  const char* by_id;        // kxprintset
  const char* by_fragment;  // kxformatlpr
  bool cups_side;           // kxformatcups
};

// Turns a missing model into "", so that a failed lookup compares as text and no null pointer is
// read.
std::string IdOf(const ModelInfo* model) {
  return model != nullptr ? model->pszId : "";
}

TEST(ModelsTest, EachProgramFindsItsModelInItsOwnWay) {
  const NameCase cases[] = {
      {"kxprintset_lr310", "lr310", "lr310", false},
      {"/opt/kelvox/lr420ht/bin/kxformatlpr_lr420ht", "lr420ht", "lr420ht", false},
      {"kxformatlpr_lt7100n", "lt7100n", "lt7100n", true},
      {"kxformatlpr_lt7100", "lt7100", "lt7100", true},
      {"kxformatlpr_lt5500us", "lt5500us", "lt5500us", true},
      {"kxformatlpr_lt5500", "", "lt5500us", false},
      {"/lt7300wf/kxformatlpr_lt7100", "lt7100", "lt7300wf", true},
      {"/lr310/kxformatcups_lt7100", "lr310", "lr310", true},
      {"/opt/kelvox/lt7100/bin/lpd/kxformatcups_lt7100", "lt7100", "lt7100", true},
      {"kxformatcups_lt7300wf", "lt7300wf", "lt7300wf", true},
      {"kxformatcups_lr320", "lr320", "lr320", false},  // the CUPS side refuses roll-label models
      {"kxformatcups_lr420ht", "lr420ht", "lr420ht", false},
      {"kxformatlpr_LT7100", "", "", false},
      {"kxformatlpr", "", "", false},
      {"", "", "", false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(IdOf(FindModelById(c.name)), c.by_id) << c.name;
    EXPECT_EQ(IdOf(FindModelByFragment(c.name)), c.by_fragment) << c.name;
    // Only whether a model is found is compared, not which one. For "/lr310/kxformatcups_lt7100"
    // the search passes over lr310, which has bCupsSide false, and stops at lt7100.
    EXPECT_EQ(FindCupsSideModel(c.name) != nullptr, c.cups_side) << c.name;
  }
}

// An operand names a model by its whole id, in its case.
TEST(ModelsTest, OperandNamesAModelByItsWholeId) {
  const std::pair<const char*, const char*> cases[] = {
      {"lt7100", "lt7100"}, {"lt7100n", "lt7100n"},     {"lt5500", ""}, {"lt5500us ", ""},
      {"LT7100", ""},       {"kxformatlpr_lt7100", ""}, {"", ""},
  };
  for (const auto& [operand, id] : cases) {
    EXPECT_EQ(IdOf(FindModelByExactId(operand)), id) << operand;
  }
  for (const ModelInfo& model : AllModelInfos()) {
    // Compares addresses: the span and the lookup share one table, so two rows with the same id
    // would fail here, the later one finding the earlier.
    EXPECT_EQ(FindModelByExactId(model.pszId), &model);
  }
}

TEST(ModelsTest, TypesAndDefaultMedia) {
  EXPECT_EQ(AllModelInfos().size(), 7u);
  for (const ModelInfo& model : AllModelInfos()) {
    EXPECT_EQ(model.bCupsSide, !IsRollLabelModel(model.nModelType)) << model.pszId;
    // Holds every tape model to one default; a tape model with another default media needs this
    // line changed.
    EXPECT_STREQ(model.pszDefaultMedia, IsRollLabelModel(model.nModelType) ? "29X1" : "kxS12mm");
    EXPECT_STREQ(model.pszMediaKey, IsRollLabelModel(model.nModelType) ? "MediaSize" : "Media");
  }
}

TEST(ModelsTest, FilePaths) {
  struct Case {
    ModelFile file;
    const char* path;
  };
  const Case cases[] = {
      {ModelFile::kCupsTool, "/opt/kelvox/lt7100/bin/lpd/kxformatcups_lt7100"},
      {ModelFile::kFunc, "/opt/kelvox/lt7100/bin/inf/kxlt7100func"},
      {ModelFile::kPaperinf, "/opt/kelvox/lt7100/bin/inf/paperinflt7100"},
      {ModelFile::kRc, "/opt/kelvox/lt7100/bin/inf/kxlt7100rc"},
      {ModelFile::kImagingArea, "/opt/kelvox/lt7100/bin/inf/ImagingArea"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModelFilePath(c.file, "lt7100"), c.path);
    // The root is joined as it stands, so it carries no trailing slash.
    EXPECT_EQ(ModelFilePath(c.file, "lt7100", "/scratch"), std::string("/scratch") + c.path);
  }
}

TEST(ModelsTest, PrinterOfPpdPath) {
  EXPECT_EQ(PrinterOfPpdPath("/etc/cups/ppd/office.ppd"), "office");
  EXPECT_EQ(PrinterOfPpdPath("/etc/cups/ppd/a.ppd.ppd"), "a.ppd");
  // The path is 18 characters, exactly folder (14) plus suffix (4), which leaves no name, so it
  // comes back whole.
  EXPECT_EQ(PrinterOfPpdPath("/etc/cups/ppd/.ppd"), "/etc/cups/ppd/.ppd");
  EXPECT_EQ(PrinterOfPpdPath("/tmp/office.ppd"), "/tmp/office.ppd");
}

}  // namespace
