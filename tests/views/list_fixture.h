// A shown super list box on the offscreen platform, with fake cursor, key and tick sources.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <set>
#include <string>

#include "platform/cursors.h"
#include "platform/core/desktop.h"
#include "platform/dpi.h"
#include "platform/painter.h"
#include "platform/core/ui_thread.h"
#include "support/mouse_input.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"
#include "views/super_list_box.h"

class ListBoxTest : public ::testing::Test {
 protected:
  ScopedFakeClock clock{[this] { return static_cast<int64_t>(tick); }};
  ScopedCursorSource cursorSource{SetCursorSource, [this] { return cursor; }};
  ScopedKeyStateSource keyState{SetKeyStateSource, [this](int key) { return keys.count(key) > 0; }};

  void SetUp() override { EnsureQtApp(); }

  // Three columns of widths 150, 200, 200 in a box of width x height.
  void Create(rg_DorvaneChaoLieKuang& list, int width = 600, int height = 400) {
    ASSERT_TRUE(WinControlCreate(list, nullptr, 0, 0, width, height, 1));
    list.autoRedraw = 0;
    ListAddColumn(list, u"存放位置", 150, -1);
    ListAddColumn(list, u"图片地址", 200, -1);
    ListAddColumn(list, u"图片标题", 200, -1);
    list.autoRedraw = 1;
    ListLayoutHeader(list, 0);
    Settle(list);
  }
  void Settle(rg_DorvaneChaoLieKuang& list) {
    QApplication::processEvents();
    ListFlushRedraws(list);
    QApplication::processEvents();
  }
  QWidget* Body(rg_DorvaneChaoLieKuang& list) { return ListBodyWindow(list).Widget(); }
  QWidget* Header(rg_DorvaneChaoLieKuang& list) { return ListHeaderWindow(list).Widget(); }
  // Design x scaled by the DPI factor, as the columns are.
  static int Px(int x) { return static_cast<int>(x * DpiScaleFactor()); }
  // Centre of row slot (from the top row) at design x.
  QPoint SlotPoint(rg_DorvaneChaoLieKuang& list, int slot, int x = 60) {
    int pitch = ListGetRowPitch(list);
    return QPoint(Px(x), pitch * slot + pitch / 2);
  }
  void Click(rg_DorvaneChaoLieKuang& list, int slot, int x = 60) {
    QPoint at = SlotPoint(list, slot, x);
    // The first move after a press only ends the press; the second one tracks the hover.
    SendMouse(Body(list), QEvent::MouseMove, at + QPoint(0, 1));
    SendMouse(Body(list), QEvent::MouseMove, at);
    ClickAt(Body(list), at);
    Settle(list);
  }
  void SavePicture(rg_DorvaneChaoLieKuang& list, const std::string& name) {
    list.Widget()->grab().save(QString::fromStdString(ShotPath(name + ".png")));
  }

  // A key press with modifiers to a window.
  void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
  }
  void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                ? Qt::NoButton
                                : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    QApplication::sendEvent(w, &e);
  }

  uint64_t tick = 100000;
  ScreenPoint cursor;
  std::set<int> keys;
};
