#include <atomic>
#include <thread>

#include "list_fixture.h"

namespace {
std::u16string Text(const std::string& s) { return Utf8ToText(s); }
}  // namespace

TEST_F(ListBoxTest, HundredThousandRowsScrollAndDrawOnlyTheView) {
  rg_DorvaneChaoLieKuang list;
  list.progressColumn = 2;
  Create(list);
  for (int i = 0; i < 100000; ++i) {
    std::string n = std::to_string(i);
    ListAddRow(list, u"", i % 3,
               {Text("第" + n + "张.jpg"), Text("https://pics.example/" + n + ".jpg"),
                Text(std::to_string(i % 101))});
  }
  ListSetRowBold(list, 99999, 1);
  ListSetCellColors(list, 99998, 1, 0x0000FF, 0xDDFFDD);
  Settle(list);
  int visible = ListGetVisibleRows(list);
  ASSERT_GT(visible, 5);
  EXPECT_EQ(ListGetTopRow(list), 0);
  ListEnsureVisible(list, 99999);
  Settle(list);
  EXPECT_EQ(ListGetTopRow(list), 99999 - visible + 2);
  SavePicture(list, "list_100k_end");
  // The last row is drawn in the last full slot.
  EXPECT_EQ(ListGetCell(list, 99999, 1), u"https://pics.example/99999.jpg");
  ListEnsureVisible(list, 0);
  Settle(list);
  EXPECT_EQ(ListGetTopRow(list), 0);
  SavePicture(list, "list_100k_top");
}
