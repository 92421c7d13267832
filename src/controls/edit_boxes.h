// The two edit boxes for long, multi-line input: the spark edit box over the code editor and the
// super edit box over the rich edit box. Each adds a Chinese right-click menu whose items are
// enabled by the box's state before every popup; the spark box also keeps a line-number margin as
// wide as the line count needs and reports content and state changes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/code_editor.h"
#include "platform/menus.h"
#include "platform/rich_edit.h"

// Command ids of the two menus.
enum : int {
  kSparkMenuTop = 8000,
  kSparkUndo = 8001,
  kSparkCut = 8002,
  kSparkCopy = 8003,
  kSparkPaste = 8004,
  kSparkDelete = 8005,
  kSparkSelectAll = 8006,
  kSparkCopyAll = 8007,
  kSparkPasteAll = 8008,
  kSuperMenuTop = 9000,
  kSuperUndo = 9001,
  kSuperCut = 9002,
  kSuperCopy = 9003,
  kSuperPaste = 9004,
  kSuperDelete = 9005,
  kSuperSelectAll = 9006,
};

// The right-click menu of the spark edit box.
class rg_HuoHuaBianJiKuangYouJianCaiChanLei : public rg_CaiChanLei {
 public:
  std::u16string MenuDefinition() const override;
};

// The right-click menu of the super edit box.
class rg_ChaoJiBianJiKuangYouJianCaiChanLei : public rg_CaiChanLei {
 public:
  std::u16string MenuDefinition() const override;
};

// The spark edit box: a multi-line code editor with line numbers.
class rg_DorvaneHuoHuaBianJiKuang1 : public rg_HuoHuaDaiMaBianJiKuang {
 public:
  rg_DorvaneHuoHuaBianJiKuang1();
  // A copy takes the editor's settings and text, the integer and a share of the menu.
  rg_DorvaneHuoHuaBianJiKuang1(const rg_DorvaneHuoHuaBianJiKuang1& other);
  rg_DorvaneHuoHuaBianJiKuang1& operator=(const rg_DorvaneHuoHuaBianJiKuang1& other);
  ~rg_DorvaneHuoHuaBianJiKuang1() override;

  int32_t tag = 0;  // kept for the owner
  rg_HuoHuaBianJiKuangYouJianCaiChanLei menu;
  // Every update but scrolling and selection moves (the text or the styling changed).
  EventSlot<rg_DorvaneHuoHuaBianJiKuang1&> ContentChanged;
  // Every update but scrolling, after ContentChanged when both fire.
  EventSlot<rg_DorvaneHuoHuaBianJiKuang1&> StateChanged;

 protected:
  void WindowCreated() override;

 private:
  friend void SparkEditCopyFrom(rg_DorvaneHuoHuaBianJiKuang1&, const rg_DorvaneHuoHuaBianJiKuang1&);
  friend void SparkEditDestroy(rg_DorvaneHuoHuaBianJiKuang1&);
  void BindOwnEvents();
  EventBindingPtr bridge_;
};

// Copies the editor base, the integer and the menu share from other.
void SparkEditCopyFrom(rg_DorvaneHuoHuaBianJiKuang1& box,
                       const rg_DorvaneHuoHuaBianJiKuang1& other);
// Detaches the box's handlers so that late events find nothing (the destructor calls it).
void SparkEditDestroy(rg_DorvaneHuoHuaBianJiKuang1& box);
// The look of the box, once its window exists: number margin, fonts, caret line, selection
// colours, and the editor's own Ctrl+S/N/F/H/G keys released.
void SparkEditSetup(rg_DorvaneHuoHuaBianJiKuang1& box);
// The editor's update notification with its flags.
void SparkEditOnUpdate(rg_DorvaneHuoHuaBianJiKuang1& box, int flags);
// Width of the number margin for the line count at the DPI factor.
int SparkMarginWidth(int lineCount, double factor);
// Recomputes the enabled menu items from the box's state.
void SparkEditUpdateMenu(rg_DorvaneHuoHuaBianJiKuang1& box);
// The right-click menu at the cursor; the chosen command runs.
void SparkEditPopup(rg_DorvaneHuoHuaBianJiKuang1& box);
void SparkEditCommand(rg_DorvaneHuoHuaBianJiKuang1& box, int id);

// The super edit box: a multi-line rich edit box.
class rg_DorvaneChaoJiBianJiKuang1 : public rg_ChaoJiBianJiKuang {
 public:
  rg_DorvaneChaoJiBianJiKuang1();
  rg_DorvaneChaoJiBianJiKuang1(const rg_DorvaneChaoJiBianJiKuang1& other);
  rg_DorvaneChaoJiBianJiKuang1& operator=(const rg_DorvaneChaoJiBianJiKuang1& other);
  ~rg_DorvaneChaoJiBianJiKuang1() override;

  rg_ChaoJiBianJiKuangYouJianCaiChanLei menu;

 private:
  void BindOwnEvents();
  EventBindingPtr bridge_;
};

void SuperEditUpdateMenu(rg_DorvaneChaoJiBianJiKuang1& box);
void SuperEditPopup(rg_DorvaneChaoJiBianJiKuang1& box);
void SuperEditCommand(rg_DorvaneChaoJiBianJiKuang1& box, int id);
