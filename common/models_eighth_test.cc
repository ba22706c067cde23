// The model table built from the model list with one more line: an eighth
// tape model, "lt9000" (common/CMakeLists.txt adds the line). Each program
// finds it in its own way, and its files lie in its own folder.
#include <gtest/gtest.h>

#include "common/models.h"

namespace {

TEST(EighthModelTest, EveryProgramFindsTheModelAddedByOneLine) {
  ASSERT_EQ(AllModelInfos().size(), 8u);
  for (const char* name : {"kxprintset_lt9000", "/opt/kelvox/lt9000/bin/kxformatlpr_lt9000",
                           "/opt/kelvox/lt9000/bin/lpd/kxformatcups_lt9000"}) {
    const ModelInfo* by_id = FindModelById(name);
    ASSERT_NE(by_id, nullptr) << name;
    EXPECT_STREQ(by_id->pszId, "lt9000");
    const ModelInfo* by_fragment = FindModelByFragment(name);
    ASSERT_NE(by_fragment, nullptr) << name;
    EXPECT_STREQ(by_fragment->pszId, "lt9000");
    EXPECT_NE(FindCupsSideModel(name), nullptr) << name;
  }
  // The models before it keep their lookups.
  EXPECT_STREQ(FindModelByFragment("/lt7300wf/kxformatlpr_lt7100")->pszId, "lt7300wf");
  EXPECT_STREQ(FindModelById("kxprintset_lt7100n")->pszId, "lt7100n");
  // Its default media is its own, not that of the first model of its type.
  EXPECT_STREQ(FindModelById("lt9000")->pszDefaultMedia, "kxS18mm");
  EXPECT_EQ(ModelFilePath(ModelFile::kFunc, "lt9000"), "/opt/kelvox/lt9000/bin/inf/kxlt9000func");
  EXPECT_EQ(ModelFilePath(ModelFile::kCupsTool, "lt9000"),
            "/opt/kelvox/lt9000/bin/lpd/kxformatcups_lt9000");
}

}  // namespace
