/*
 * Builds a hidden container with a hidden child under it, shows the container through its widget,
 * and prints whether the child became visible.
 */
#include <gtest/gtest.h>
#include <QWidget>
#include "platform/window.h"
#include "support/qt_app.h"
TEST(RevCProbe, HiddenChildStaysHiddenWhenParentShownLater) {
  EnsureQtApp();
  rg_ZuJianBuJuQi parent;
  WindowSetVisible(parent, false);
  ASSERT_TRUE(WinControlCreate(parent, nullptr, 0, 0, 100, 100, 0));
  rg_ZuJianBuJuQi child;
  WindowSetVisible(child, false);
  ASSERT_TRUE(WinControlCreate(child, &parent, 0, 0, 10, 10, 1));
  parent.Widget()->show();
  printf("child visible %d\n", child.Widget()->isVisible());
}
