// The custom label list: first of each name and spec id, in order.
#include "modelfiles/custom_labels.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CustomLabelListTest, KeepsTheFirstOfEachNameAndSpecId) {
  CustomLabelList list;
  const std::string long33(33, 'x');
  const struct {
    std::string name;
    std::string specId;
    int result;
  } steps[] = {
      {"Shelf", "id-1", 1}, {"Shelf", "id-2", 1},  // name listed
      {"Box", "id-1", 1},                          // spec id listed
      {"Box", "id-2", 2},   {long33, "id-3", -1},
      {"Long", long33, -1}, {std::string(32, 'y'), std::string(32, 'z'), 3},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(list.Add(step.name.c_str(), step.specId.c_str()), step.result)
        << step.name << " " << step.specId;
  }
  ASSERT_EQ(list.size(), 3);
  EXPECT_STREQ(list[0].szLabelName, "Shelf");
  EXPECT_STREQ(list[0].szSpecId, "id-1");
  EXPECT_STREQ(list[1].szLabelName, "Box");
  EXPECT_STREQ(list[1].szSpecId, "id-2");
  EXPECT_EQ(list.FindByName("Box"), 1);
  EXPECT_EQ(list.FindBySpecId("id-2"), 1);
  EXPECT_EQ(list.FindByName("box"), -1);
  list.Clear();
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.FindByName("Box"), -1);
  // A name may be a spec id too: the two are looked up apart.
  EXPECT_EQ(list.Add("KxL1", "KxL2"), 1);
  EXPECT_EQ(list.Add("KxL2", "KxL1"), 2);
  EXPECT_EQ(list.FindBySpecId("KxL1"), 1);
}

TEST(CustomLabelListTest, ManyLabelsStayInOrderAndFindable) {
  // Enough records to grow the array and the indexes many times over.
  constexpr int kLabels = 100000;
  CustomLabelList list;
  for (int i = 0; i < kLabels; ++i) {
    const std::string name = "Label " + std::to_string(i);
    const std::string specId = "KxL" + std::to_string(i);
    ASSERT_EQ(list.Add(name.c_str(), specId.c_str()), i + 1);
    // Every tenth label repeats an earlier name, then an earlier spec id.
    if (i % 10 == 0) {
      ASSERT_EQ(list.Add(name.c_str(), "fresh"), i + 1);
      ASSERT_EQ(list.Add("fresh", ("KxL" + std::to_string(i / 2)).c_str()), i + 1);
    }
  }
  // A moved list finds what it holds.
  const CustomLabelList moved = std::move(list);
  for (int i = 0; i < kLabels; i += 997) {
    const std::string name = "Label " + std::to_string(i);
    EXPECT_STREQ(moved[i].szLabelName, name.c_str());
    EXPECT_EQ(moved.FindByName(name), i);
    EXPECT_EQ(moved.FindBySpecId("KxL" + std::to_string(i)), i);
  }
  EXPECT_EQ(moved.FindByName("fresh"), -1);
}

}  // namespace
