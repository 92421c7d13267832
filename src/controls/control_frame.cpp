/*
 * Implements the owner-drawn frame: the four-state colour choice, creation of the painters and the
 * timer, and layout of both painters over the client area on every size change. A copy takes the
 * settings but a fresh binding to itself, and the destructor revokes that binding. UI hooks are
 * installed once per process, with the first frame built.
 */
#include "controls/control_frame.h"

#include <mutex>

#include "controls/ui_helpers.h"
#include "platform/colors.h"
#include "platform/core/ui_thread.h"

int32_t ChooseStateColor(const StateColors& table, int state, int32_t fallback,
                         int32_t defaultColor) {
  // Example: state 7 takes entry 3 and state -1 takes entry 0. Same-as-normal is resolved first,
  // so a normal entry set to default still becomes the default colour.
  int index = state > 3 ? 3 : (state < 0 ? 0 : state);
  int32_t color = table[static_cast<size_t>(index)];
  if (color == kColorSameAsNormal) color = table[0];
  if (color == kColorSameAsNormal) color = fallback;
  if (color == kColorDefault) color = defaultColor;
  if (color == kColorButtonFace || color == kColorDefault) color = SysColorButtonFace();
  return color;
}

namespace {
void InstallHooksOnce() {
  static std::once_flag once;
  // call_once runs InstallUiHooks a single time, even when frames are built on several threads.
  std::call_once(once, InstallUiHooks);
}
}  // namespace

OwnerDrawnFrame::OwnerDrawnFrame() : binding_(EventBinding::Create(this)) { InstallHooksOnce(); }

// The new binding targets the copy, so handlers bound for the source never reach it.
OwnerDrawnFrame::OwnerDrawnFrame(const OwnerDrawnFrame& other)
    : rg_ZuJianBuJuQi(other),
      offscreenPainter(other.offscreenPainter),
      timer(other.timer),
      facePainter(other.facePainter),
      binding_(EventBinding::Create(this)) {}

OwnerDrawnFrame& OwnerDrawnFrame::operator=(const OwnerDrawnFrame& other) {
  if (this == &other) return *this;
  rg_ZuJianBuJuQi::operator=(other);
  offscreenPainter = other.offscreenPainter;
  timer = other.timer;
  facePainter = other.facePainter;
  return *this;
}

OwnerDrawnFrame::~OwnerDrawnFrame() { DetachOwnBinding(); }

void OwnerDrawnFrame::DetachOwnBinding() { binding_->Revoke(); }

int OwnerDrawnFrame::DesignWidth() const { return DpiScaleRounded(500); }
int OwnerDrawnFrame::DesignHeight() const { return DpiScaleRounded(350); }

void OwnerDrawnFrame::RequestPaint() {
  std::weak_ptr<void> guard = LifeGuard();
  PostToUiThreadOnce(this, guard, [this] { Paint(); });
}

void OwnerDrawnFrame::CreateChildren() {
  if (rg_ToolTip* tip = ContainerGetToolTip(*this)) {
    tip->margin = DpiScaleRounded(3);
    tip->textColor = 0x008000;
  }
  int width = WindowClientWidth(*this), height = WindowClientHeight(*this);
  std::u16string tipText = FrameTipText();
  // The off-screen painter gets a new buffer and is hidden before its window is made, so it never
  // shows.
  PainterRecreateBuffer(offscreenPainter);
  WindowSetVisible(offscreenPainter, false);
  std::u16string font = DefaultFontText();
  if (!font.empty()) PainterSetFontText(offscreenPainter, font);
  if (!tipText.empty()) WindowSetTipText(offscreenPainter, tipText);
  WinControlCreate(offscreenPainter, this, 0, 0, width, height, 101);
  WinControlCreate(timer, this, 0, 0, DpiScaleRounded(26), DpiScaleRounded(26), 102);
  PainterRecreateBuffer(facePainter);
  if (!tipText.empty()) WindowSetTipText(facePainter, tipText);
  WinControlCreate(facePainter, this, 0, 0, width, height, 103);
}

bool OwnerDrawnFrame::LayOutPainters() {
  if (!HasWindow()) return false;
  int width = WindowClientWidth(*this), height = WindowClientHeight(*this);
  // A zero side skips the move and AfterResize, leaving the painters at their last size.
  if (width == 0 || height == 0) return false;
  WindowMove(offscreenPainter, 0, 0, width, height);
  WindowMove(facePainter, 0, 0, width, height);
  AfterResize();
  return true;
}

void OwnerDrawnFrame::ClientSizeChanged(int width, int height) {
  // The painters are laid out before the base class handles the new size.
  LayOutPainters();
  rg_ZuJianBuJuQi::ClientSizeChanged(width, height);
}
