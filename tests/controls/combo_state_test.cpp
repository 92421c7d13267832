// A drop-down list box saved into and restored from the configuration: index, colour, text.
#include "controls/combo_state.h"

#include <gtest/gtest.h>

#include "controls/combo_box.h"

namespace {
// Direction 1 saves and 0 restores. The last argument picks what is kept: mode 0 stores the
// selected index under the key, and mode 1 stores the item text under the key followed by .内容, as
// the reads below show.
TEST(ComboBoxState, IndexColourAndTextRoundTrip) {
  rg_DorvaneMFCZuJianPeiZhiLei config;
  config.currentSection = u"面板";
  rg_DorvaneZuGeKuang1 box;
  ComboSetLabel(box, u"线程数");
  ComboSetItems(box, u"1\r\n5\r\n10");
  ComboSelectIndex(box, 2);
  config.direction = 1;
  std::u16string key;
  SyncComboBoxState(config, box, key, 0);
  // With an empty key, the key is built as 组合框 plus the box's label and written back into the
  // string.
  EXPECT_EQ(key, u"组合框线程数");
  std::u16string given = u"自定";
  SyncComboBoxState(config, box, given, 1);
  // A given key follows the prefix too, as every other control-state operation does.
  EXPECT_EQ(given, u"组合框自定");
  std::u16string stored;
  ConfigGetText(config, stored, u"组合框线程数", u"");
  EXPECT_EQ(stored, u"2");
  // The unprefixed key holds nothing, so the prefix is part of what is stored.
  EXPECT_FALSE(ConfigGetText(config, stored, u"自定.内容", u""));
  ConfigGetText(config, stored, u"组合框自定.内容", u"");
  EXPECT_EQ(stored, u"10");

  ComboSelectIndex(box, 0);
  config.direction = 0;
  // The key remembered for the box is used when none is given, whatever its label now.
  ComboSetLabel(box, u"别的");
  std::u16string empty;
  SyncComboBoxState(config, box, empty, 0);
  EXPECT_EQ(ComboGetIndex(box), 2);
  ComboSelectIndex(box, 0);
  SyncComboBoxState(config, box, u"自定", 1);
  EXPECT_EQ(ComboGetText(box), u"10");

  // In colour mode each item is written as name|value. The value 0x123456 is stored in decimal
  // under .颜色: 0x12×65536 + 0x34×256 + 0x56 = 1193046.
  rg_DorvaneZuGeKuang1 colour;
  colour.colourMode = 1;
  ComboSetItems(colour, u"自定义|-2\r\n红色|255");
  ComboSetValue(colour, 0x123456);
  config.direction = 1;
  SyncComboBoxState(config, colour, u"颜色框", 0);
  ConfigGetText(config, stored, u"组合框颜色框.颜色", u"");
  EXPECT_EQ(stored, u"1193046");
  ComboSetValue(colour, 255);
  config.direction = 0;
  SyncComboBoxState(config, colour, u"颜色框", 0);
  // Restoring brings the value back even though it matches no listed colour, and the box then
  // shows index 0, the item whose value is -2.
  EXPECT_EQ(ComboGetValue(colour), 0x123456);
  EXPECT_EQ(ComboGetIndex(colour), 0);
}

// With no label the key comes from tagText. Mode 2 writes nothing but still remembers the key, so
// a later mode-0 call with an empty string gets it back and saves index 1.
TEST(ComboBoxState, UnlabelledBoxUsesItsTagTextAndOtherModesOnlyBuildTheKey) {
  rg_DorvaneMFCZuJianPeiZhiLei config;
  config.currentSection = u"面板";
  config.direction = 1;
  rg_DorvaneZuGeKuang1 box;
  box.tagText = u"标记";
  ComboSetItems(box, u"甲\r\n乙");
  ComboSelectIndex(box, 1);
  std::u16string key;
  SyncComboBoxState(config, box, key, 2);
  EXPECT_EQ(key, u"组合框标记");
  std::u16string stored;
  EXPECT_FALSE(ConfigGetText(config, stored, key, u""));
  std::u16string remembered;
  SyncComboBoxState(config, box, remembered, 0);
  EXPECT_EQ(remembered, u"组合框标记");
  ConfigGetText(config, stored, u"组合框标记", u"");
  EXPECT_EQ(stored, u"1");
}
}  // namespace
