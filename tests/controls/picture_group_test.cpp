// The picture group: entries rendered from SVG and kept with their sources.
#include "controls/picture_group.h"

#include <gtest/gtest.h>

#include "controls/svg_icons.h"
#include "platform/dpi.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {
class PictureGroupTest : public ::testing::Test {
 protected:
  ScopedDpiFactor dpi{SetDpiScaleFactorForTesting, 1.0};
  ScopedHook<const std::u16string&> svgCache{SetSvgRenderCacheFile, u""};
  void SetUp() override {
    EnsureQtApp();
    // Each test renders through a cache file inside its own temporary directory instead of the
    // empty default name.
    svgCache.Set(dir.text() + u"/Dorvane.svgs");
  }
  TempDir dir;
  rg_DorvaneTuPianZu group;
};
}  // namespace

TEST_F(PictureGroupTest, SettingAnEntryBeyondTheEndAddsEmptyOnes) {
  // Setting index 5 on an empty group returns 5 and pads entries 0–4 with empty ones. The
  // pictures, values and sources stay the same length. A height of 0 follows the width.
  EXPECT_EQ(PictureGroupSetSvg(group, 5, 512, {}, 16, 0, false, false), 5);
  ASSERT_EQ(group.pictures.size(), 6u);
  EXPECT_EQ(group.values.size(), 6u);
  EXPECT_EQ(group.sources.size(), 6u);
  EXPECT_EQ(PictureGroupWidth(group, 5), 16);
  EXPECT_EQ(PictureGroupHeight(group, 5), 16);  // height 0 takes the width
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(PictureGroupWidth(group, i), 0);
    EXPECT_TRUE(PictureGroupGet(group, i).IsEmpty());
  }
  EXPECT_EQ(group.largestWidth, 16);
  // A rerender at 20 × 20 resizes only entry 5 and updates the largest sizes.
  PictureGroupRerenderAll(group, 20, 20, false);  // empty entries are skipped
  EXPECT_TRUE(PictureGroupGet(group, 0).IsEmpty());
  EXPECT_EQ(PictureGroupWidth(group, 5), 20);
  EXPECT_EQ(group.largestHeight, 20);
}

TEST_F(PictureGroupTest, StoreOnlyThenRenderAll) {
  // Sizes of -1 store the source without rendering. Rerendering with -1 again keeps the sources,
  // and a real size then renders them.
  EXPECT_EQ(PictureGroupSetSvg(group, 0, 513, {}, -1, -1, false, false), 0);
  EXPECT_TRUE(PictureGroupGet(group, 0).IsEmpty());
  EXPECT_FALSE(group.sources[0].empty());
  PictureGroupRerenderAll(group, -1, -1, false);  // a store-only size keeps the sources
  EXPECT_FALSE(group.sources[0].empty());
  PictureGroupRerenderAll(group, 24, 22, false);
  EXPECT_EQ(PictureGroupWidth(group, 0), 24);
  EXPECT_EQ(PictureGroupHeight(group, 0), 22);
  EXPECT_EQ(group.largestWidth, 24);
}

TEST_F(PictureGroupTest, FixedSizesWinOverTheBitmaps) {
  PictureGroupSetSvg(group, 0, 514, {}, 16, 16, false, false);
  PictureGroupSetSvg(group, 1, 515, {}, 30, 30, false, false);
  group.fixedWidth = 40;
  group.fixedHeight = 10;
  // Remeasuring applies the group's fixed sizes over each bitmap's own size, and the largest sizes
  // follow them.
  PictureGroupRemeasure(group);
  EXPECT_EQ(PictureGroupWidth(group, 1), 40);
  EXPECT_EQ(PictureGroupHeight(group, 0), 10);
  EXPECT_EQ(group.largestWidth, 40);
  EXPECT_EQ(group.largestHeight, 10);
}

TEST_F(PictureGroupTest, RefusedRequestsChangeNothing) {
  PictureGroupSetSvg(group, 0, 512, {}, 16, 16, false, false);
  // Both requests return -1 and leave the group at one entry.
  EXPECT_EQ(PictureGroupSetSvg(group, 3, 512, {}, 0, 0, false, false), -1);
  EXPECT_EQ(PictureGroupSetSvg(group, -1, 512, {}, 16, 16, false, false), -1);
  EXPECT_EQ(group.pictures.size(), 1u);
  // Reads out of range are empty.
  EXPECT_EQ(PictureGroupWidth(group, 7), 0);
  EXPECT_EQ(PictureGroupHeight(group, -2), 0);
  EXPECT_TRUE(PictureGroupGet(group, 7).IsEmpty());
  // Here equality holds only for the same object, since a copy compares unequal to its source.
  rg_DorvaneTuPianZu other = group;
  EXPECT_FALSE(other == group);
  EXPECT_TRUE(group == group);
}
