/*
 * Implements an owner-drawn button whose input arrives from two painters and whose picture is
 * drawn on the offscreen painter, then copied to the face painter. Presses, releases and moves set
 * state (2 on a press, 1 on a release or entry, 0 on leaving), toggle checked and raise the
 * button's events. After each raise, a weak life guard is checked before the button is touched
 * again. A polling timer detects the cursor leaving, since moves stop arriving once it is outside.
 * The caption sits under captionLock_, so other threads can set it, and every change ends in
 * PaintButton.
 */
#include "controls/button.h"

#include <algorithm>
#include <vector>

#include "controls/svg_icons.h"
#include "controls/text_measure.h"
#include "controls/ui_helpers.h"
#include "platform/colors.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/dpi.h"

namespace {
constexpr int kHoverPollMs = 50;
// A release with pressedFlag 0 that comes within this many milliseconds of the last press is
// treated as a press of its own.
constexpr int64_t kSecondClickMs = 500;

// The scale factor truncated to a whole number, at least 1: 1.5 gives 1, and 0.8 gives 1.
int DpiWhole() { return std::max(1, static_cast<int>(DpiScaleFactor())); }

// The hover picture derived once from the normal picture, when none of its own exists.
void DeriveHoverPicture(ButtonMembers& m) {
  const rg_WeiTuDuiXiangLei& normal = m.statePictures[0];
  // Fills the hover slot only when it is empty and a normal picture exists; brightness wins over
  // any transform, 1 to 3 rotate by 90, 180 or 270 degrees, and other values leave it empty, so
  // Paint falls back to the normal picture.
  if (!m.statePictures[1].IsEmpty() || normal.IsEmpty()) return;
  if (m.hoverBrightness != 0) {
    m.statePictures[1] = BitmapAddBrightness(normal, m.hoverBrightness);
  } else if (m.hoverTransform >= 1 && m.hoverTransform <= 3) {
    m.statePictures[1] = BitmapRotate(normal, 90 * m.hoverTransform);
  } else if (m.hoverTransform == 4) {
    m.statePictures[1] = BitmapMedian3x3(normal);
  } else if (m.hoverTransform == 5) {
    m.statePictures[1] = BitmapMean3x3(normal);
  }
}
}  // namespace

// The fill lies inside the one-pixel border, hence clientWidth - 2; progress 50 on a width of 102
// gives 50, and the 64-bit product keeps large widths from overflowing.
int ButtonProgressFillWidth(int progress, int clientWidth) {
  if (progress <= 0) return 0;
  return static_cast<int>(static_cast<int64_t>(progress) * (clientWidth - 2) / 100);
}

rg_DorvaneAnNiu1::rg_DorvaneAnNiu1() = default;

// The caption and the multi-line flag are read through calls that lock the other button's
// captionLock_.
rg_DorvaneAnNiu1::rg_DorvaneAnNiu1(const rg_DorvaneAnNiu1& other)
    : OwnerDrawnFrame(other), ButtonMembers(other) {
  caption_ = ButtonGetCaption(other);
  multiLine_ = other.IsMultiLine();
  tip_ = other.tip_;
}

rg_DorvaneAnNiu1& rg_DorvaneAnNiu1::operator=(const rg_DorvaneAnNiu1& other) {
  if (this == &other) return *this;
  OwnerDrawnFrame::operator=(other);
  CopyFrom(other);
  return *this;
}

rg_DorvaneAnNiu1::~rg_DorvaneAnNiu1() { DetachOwnBinding(); }

// The other button's caption and flag are read under its lock first, then stored under this
// button's lock, so the two locks are never held together.
void rg_DorvaneAnNiu1::CopyFrom(const rg_DorvaneAnNiu1& other) {
  if (this == &other) return;
  static_cast<ButtonMembers&>(*this) = other;
  std::u16string caption = ButtonGetCaption(other);
  bool multi = other.IsMultiLine();
  {
    std::lock_guard<std::mutex> guard(captionLock_);
    caption_ = std::move(caption);
    multiLine_ = multi;
  }
  tip_ = other.tip_;
  WindowSetTipText(facePainter, tip_);
}

void ButtonCopyFrom(rg_DorvaneAnNiu1& button, const rg_DorvaneAnNiu1& other) {
  button.CopyFrom(other);
}

bool rg_DorvaneAnNiu1::IsMultiLine() const {
  std::lock_guard<std::mutex> guard(captionLock_);
  return multiLine_;
}

std::u16string rg_DorvaneAnNiu1::DefaultFontText() const {
  return std::u16string(kDefaultFontText);
}

void rg_DorvaneAnNiu1::BindChildEvents() {
  // Both painters get the same handlers, so input on either reaches the button.
  for (rg_painter* p : {&offscreenPainter, &facePainter}) {
    p->leftDown.Bind(OwnBinding(), [this](WinControl&, int, int, int) {
      ButtonOnPress(0);
      return 0;
    });
    p->leftUp.Bind(OwnBinding(), [this](WinControl&, int x, int y, int) {
      // The release may raise events whose handlers destroy the button, so the life guard is taken
      // before it and leave-watching starts only if the button still exists.
      std::weak_ptr<void> alive = LifeGuard();
      ButtonOnRelease(0);
      if (!alive.expired()) WatchForLeave(x, y);
      return 0;
    });
    p->leftDoubleClick.Bind(OwnBinding(), [this](WinControl&, int, int, int) {
      // The double-click message itself does not press; the release that follows may.
      if (!Disabled()) doubleClicked.Raise(*this);
      return 0;
    });
    // A right press only records the time and the pressed look; it never toggles checked. The
    // right release calls ButtonOnRelease with -1 and then raises rightClicked.
    p->rightDown.Bind(OwnBinding(), [this](WinControl&, int, int, int) {
      pressTime = static_cast<int64_t>(TickCount64());
      pressedFlag = 1;
      if (!Disabled()) state = 2;
      PaintButton(*this);
      return 0;
    });
    p->rightUp.Bind(OwnBinding(), [this](WinControl&, int x, int y, int) {
      std::weak_ptr<void> alive = LifeGuard();
      ButtonOnRelease(-1);
      if (alive.expired()) return 0;
      WatchForLeave(x, y);
      if (!Disabled()) rightClicked.Raise(*this);
      return 0;
    });
    p->mouseMove.Bind(OwnBinding(), [this](WinControl&, int x, int y, int mods) {
      ButtonOnMouseMove(x, y, mods);
      return 0;
    });
    p->keyDown.Bind(OwnBinding(), [this](WinControl&, int key, int mods) {
      keyDown.Raise(*this, key, mods);
      return 0;
    });
    p->setFocus.Bind(OwnBinding(), [this](WinControl&) {
      focusFlag = 1;
      return 0;
    });
    p->killFocus.Bind(OwnBinding(), [this](WinControl&) {
      focusFlag = 0;
      return 0;
    });
  }
  timer.tick.Bind(OwnBinding(), [this](rg_timer&) {
    ButtonOnHoverTimer();
    return 0;
  });
}

// The stored font is applied and textHeight is measured before the images are refreshed, because
// SVG pictures without a fixed size are drawn textHeight pixels square.
void rg_DorvaneAnNiu1::AfterCreateChildren() {
  if (!fontText.empty()) PainterSetFontText(offscreenPainter, fontText);
  textHeight = MeasureTextHeight(offscreenPainter, std::u16string(LineHeightSample), fontText);
  ButtonRefreshImages(*this, 1);
  if (!noTabStop) WindowSetTabStop(facePainter, true);
  WindowSetTipText(facePainter, tip_);
}

// Paint does nothing until shownFlag is set; only the first showing sets it and paints, and later
// showings or hidings change nothing here.
void rg_DorvaneAnNiu1::ShownChanged(bool shown) {
  if (!shown || shownFlag) return;
  shownFlag = 1;
  PaintButton(*this);
}

// ---- input ----

void rg_DorvaneAnNiu1::ButtonOnPress(int extra) {
  // extra -1 marks a right-button press: no toggle and no clicked. Otherwise checked flips before
  // checkChanging is raised, and a result of 1 flips it back and returns the state to 0.
  pressTime = static_cast<int64_t>(TickCount64());
  pressedFlag = 1;
  if (!Disabled()) state = 2;
  std::weak_ptr<void> alive = LifeGuard();
  if (extra != -1 && !Disabled()) {
    checked = checked ? 0 : 1;
    if (checkChanging.Raise(*this) == 1) {
      if (alive.expired()) return;
      checked = checked ? 0 : 1;
      if (!Disabled()) state = 0;
      PaintButton(*this);
      return;
    }
    if (alive.expired()) return;
  }
  PaintButton(*this);
  if (extra == -1 || Disabled()) return;
  clicked.Raise(*this, extra);
}

void rg_DorvaneAnNiu1::ButtonOnRelease(int extra) {
  // A press that arrived as a double-click left the flag at 0: a fast second click still counts.
  if (pressedFlag == 0 && static_cast<int64_t>(TickCount64()) - pressTime < kSecondClickMs &&
      WindowHasFocus(facePainter)) {
    std::weak_ptr<void> alive = LifeGuard();
    ButtonOnPress(extra);
    if (alive.expired()) return;
  }
  pressedFlag = 0;
  if (!Disabled()) state = 1;
  PaintButton(*this);
}

void rg_DorvaneAnNiu1::WatchForLeave(int x, int y) {
  // Only starts when the timer is idle, at interval 0. The client point and the screen cursor are
  // kept together so that each tick can turn a later screen position into client coordinates.
  if (TimerGetInterval(timer) != 0) return;
  ScreenPoint cursor = CursorScreenPos();
  hoverAnchor = {x, y, cursor.x, cursor.y};
  TimerSetInterval(timer, kHoverPollMs);
}

void rg_DorvaneAnNiu1::ButtonOnMouseMove(int x, int y, int mods) {
  if (Disabled()) return;
  WatchForLeave(x, y);
  mouseInside = 1;
  std::weak_ptr<void> alive = LifeGuard();
  // hoverMark 0 waits for the first position, a positive value is the tick of the last position
  // change, and -1 means mouseEntered was already raised or is not wanted.
  if (state == 0) {
    state = 1;
    PaintButton(*this);
    if (hoverDelay < 1)
      mouseEntered.Raise(*this);
    else
      hoverMark = 0;
  } else if (hoverDelay > 0 && hoverMark != -1) {
    // y goes in the high 16 bits and x in the low 16 bits: (5, 7) gives 0x00070005.
    int packed = (y << 16) | (x & 0xFFFF);
    int64_t now = static_cast<int64_t>(TickCount64());
    if (hoverMark == 0 || packed != lastPosition) {
      lastPosition = packed;
      hoverMark = now;
    } else if (hoverMark > 0 && now - hoverMark > hoverDelay) {
      hoverMark = -1;
      mouseEntered.Raise(*this);
    }
  }
  if (alive.expired()) return;
  mouseMoved.Raise(*this, x, y, mods);
}

void rg_DorvaneAnNiu1::ButtonOnHoverTimer() {
  ScreenPoint cursor = CursorScreenPos();
  // Anchor {10, 10, 500, 300} and cursor (530, 300) give x = 40. The bounds include the width and
  // the height themselves.
  int x = hoverAnchor[0] + (cursor.x - hoverAnchor[2]);
  int y = hoverAnchor[1] + (cursor.y - hoverAnchor[3]);
  if (x >= 0 && x <= WindowClientWidth(offscreenPainter) && y >= 0 &&
      y <= WindowClientHeight(offscreenPainter))
    return;
  // Outside the client area polling stops even when disabled; then state, hoverMark and mouseLeft
  // are left untouched.
  TimerSetInterval(timer, 0);
  if (Disabled()) return;
  mouseInside = 0;
  state = 0;
  PaintButton(*this);
  hoverMark = -1;
  mouseLeft.Raise(*this);
}

// ---- settings ----

void ButtonSetCaption(rg_DorvaneAnNiu1& button, const std::u16string& text) {
  {
    // Set under the lock so a pool worker may change the caption while Paint copies it; any "\n"
    // makes the caption multi-line.
    std::lock_guard<std::mutex> guard(button.captionLock_);
    button.caption_ = text;
    button.multiLine_ = text.find(u'\n') != std::u16string::npos;
  }
  PaintButton(button);
}

std::u16string ButtonGetCaption(const rg_DorvaneAnNiu1& button) {
  std::lock_guard<std::mutex> guard(button.captionLock_);
  return button.caption_;
}

void ButtonSetTip(rg_DorvaneAnNiu1& button, const std::u16string& text) {
  button.tip_ = text;
  WindowSetTipText(button.facePainter, text);
}

std::u16string ButtonGetTip(const rg_DorvaneAnNiu1& button) { return button.tip_; }

void ButtonSetFont(rg_DorvaneAnNiu1& button, const std::u16string& fontText) {
  // Without a window the text is only stored; AfterCreateChildren applies it later.
  if (button.HasWindow())
    ButtonApplyFont(button, fontText, 0, 0);
  else
    button.fontText = fontText;
}

void ButtonApplyFont(rg_DorvaneAnNiu1& button, const std::u16string& fontText, int noRepaint,
                     int forceImages) {
  // An empty fontText keeps the current font and only re-measures. Pictures are rebuilt when they
  // follow textHeight (no fixed SVG size) or when forceImages asks for it.
  if (!fontText.empty()) {
    PainterSetFontText(button.offscreenPainter, fontText);
    button.fontText = fontText;
  }
  button.textHeight =
      MeasureTextHeight(button.offscreenPainter, std::u16string(LineHeightSample), button.fontText);
  if (button.svgWidth == 0 || button.svgHeight == 0 || forceImages) ButtonRefreshImages(button, 1);
  if (!noRepaint) PaintButton(button);
}

void ButtonDeriveColours(rg_DorvaneAnNiu1& button, int32_t colour) {
  std::vector<int32_t> esl = ColorToEsl(colour);
  // The first two ESL components of the colour are kept and the third is set to 229 for the
  // backgrounds and 180 for the progress fill; with no caption, the hover background is white.
  double e = esl.size() > 0 ? esl[0] : 0, s = esl.size() > 1 ? esl[1] : 0;
  int32_t light229 = EslToColor(e, s, 229);
  int32_t light180 = EslToColor(e, s, 180);
  button.backColors[0] = light229;
  button.backColors[1] = ButtonGetCaption(button).empty() ? 0xFFFFFF : light229;
  if (button.checkBoxMode) button.backColors[2] = 0xFFFFFF;
  button.textColors[0] = colour;
  button.borderColors[0] = colour;
  button.borderColors[1] = colour;
  button.progressColor = light180;
}

void ButtonSetBaseColour(rg_DorvaneAnNiu1& button, int32_t colour) {
  ButtonDeriveColours(button, colour);
  PaintButton(button);
}

void ButtonSetSvgImage(rg_DorvaneAnNiu1& button, const ByteBuffer& svg, rg_WeiTuDuiXiangLei& target,
                       int noRepaint) {
  // Resetting transparentColor makes Paint draw pictures with mode -1. Without a window no image
  // is built and target stays as it was; with one, it is svgWidth by svgHeight, or textHeight
  // square when either is 0.
  button.transparentColor = 0;
  if (button.HasWindow()) {
    ByteBuffer source = svg;
    int flag = button.svgBackground != 0 ? 1 : 0;
    uint32_t background = static_cast<uint32_t>(button.svgBackground);
    ByteBuffer image;
    if (button.svgWidth != 0 && button.svgHeight != 0)
      image =
          LoadPackedSvgIcon(0, source, button.svgWidth, button.svgHeight, flag, false, background);
    else
      image = LoadPackedSvgIcon(0, source, button.textHeight, button.textHeight, flag, true,
                                background);
    target = AppBitmapFromImageBytes(image);
  }
  if (!noRepaint) PaintButton(button);
}

void ButtonRefreshImages(rg_DorvaneAnNiu1& button, int noRepaint) {
  // Only the four state slots that hold SVG source are rebuilt, each without its own repaint.
  for (size_t i = 0; i < 4; ++i)
    if (!button.svgSources[i].empty())
      ButtonSetSvgImage(button, button.svgSources[i], button.statePictures[i], 1);
  if (!noRepaint) PaintButton(button);
}

void ButtonSetResourceImage(rg_DorvaneAnNiu1& button, int resourceId) {
  // Id 0 clears the normal picture instead of loading a resource.
  button.statePictures[0] =
      resourceId == 0 ? rg_WeiTuDuiXiangLei() : AppLoadResourceImage(resourceId, 0);
  PaintButton(button);
}

void PaintButton(rg_DorvaneAnNiu1& button) {
  // Off the UI thread (a pool worker's caption) the paint is posted; repeated requests run once.
  button.RequestPaint();
}

void PaintCheckMark(rg_DorvaneAnNiu1& button, int x, int y, int size, int checked, int hover) {
  rg_painter& p = button.offscreenPainter;
  PainterSetBrush(p, 0xFFFFFF, 1);
  PainterSetPen(p, hover ? 0x6666FF : 0xAD9EB1);
  PainterDrawRect(p, x, y, x + size, y + size);
  if (!checked) return;
  // The inner square is inset by twice the truncated scale factor on every side; its pen takes the
  // background colour so it shows no separate border.
  int e = 2 * static_cast<int>(DpiScaleFactor());
  PainterSetPen(p, PainterGetBackColor(p));
  PainterSetBrush(p, 0x6666FF, 1);
  PainterDrawRect(p, x + e, y + e, x + size - e, y + size - e);
}

void rg_DorvaneAnNiu1::Paint() {
  if (!shownFlag || !drawingEnabled || !HasWindow()) return;
  rg_painter& p = offscreenPainter;
  int width = WindowClientWidth(p), height = WindowClientHeight(p);
  int display = state;
  // A checked check box shows the pressed look while it is normal or hovered.
  if (checkBoxMode && checked && (state == 0 || state == 1)) display = 2;

  PainterSetBackColor(p, ChooseStateColor(backColors, display, 0xECECEC, defaultColor));
  PainterClear(p);
  int32_t textColor =
      ChooseStateColor(textColors, progress > 0 ? 0 : display, 0x000000, defaultColor);
  PainterSetTextColor(p, textColor);

  bool markMode = checkBoxMode && this->markMode != 0;
  rg_WeiTuDuiXiangLei picture;
  if (!markMode) {
    if (display == 1) DeriveHoverPicture(*this);
    picture = statePictures[static_cast<size_t>(std::clamp(display, 0, 3))];
    // A state with no picture of its own, width 0, falls back to the normal picture.
    if (picture.Width() == 0) picture = statePictures[0];
  }
  int drawMode = transparentColor != 0 ? -transparentColor : -1;
  // Stretch mode fills the client area with the picture and skips the border, progress and
  // caption.
  if (stretchPicture && !markMode) {
    PainterDrawPicture(p, picture, 0, 0, width, height, drawMode);
    PainterCopyTo(p, facePainter);
    return;
  }

  PainterSetPen(p, ChooseStateColor(borderColors, display, textColor, defaultColor));
  PainterSetBrush(p, 0, 0);
  PainterDrawRect(p, 0, 0, width, height);
  if (progress > 0)
    PainterFillRect(p, 1, 1, 1 + ButtonProgressFillWidth(progress, width), height - 1,
                    progressColor);

  std::u16string caption;
  bool multi;
  {
    // The caption is copied under the lock and measured after the lock is released, so measuring
    // never holds it.
    std::lock_guard<std::mutex> guard(captionLock_);
    caption = caption_;
    multi = multiLine_;
  }
  std::u16string font = fontText;
  int captionWidth = 0, captionHeight = 0;
  std::vector<std::u16string> lines;
  std::vector<int32_t> lineWidths, lineHeights;
  if (!caption.empty()) {
    if (multi) {
      captionWidth = MeasureTextBlock(p, font, lines, lineWidths, lineHeights, captionHeight,
                                      ScaleByDpi(1), caption);
    } else {
      captionWidth = MeasureTextWidth(p, caption, font);
      captionHeight = MeasureTextHeight(p, caption, font);
    }
  }

  int gapPixels = ScaleByDpi(gap), marginPixels = ScaleByDpi(margin);
  int size = 0;
  // The mark's size is the height minus the gap in mode 1, or the caption's or text line's height
  // in mode 2; otherwise it is the picture's width.
  if (checkBoxMode && this->markMode == 1)
    size = height - gapPixels;
  else if (checkBoxMode && this->markMode == 2)
    size = captionHeight != 0 ? captionHeight : textHeight;
  else
    size = pictureWidth != 0 ? pictureWidth : picture.Width();
  int x = 0;
  if (size != 0) {
    if (centreContent) {
      int g = captionWidth != 0 ? gapPixels : 0;
      // Width 200, gap 4, caption 60 and size 16 give (200 - 4 - 60 - 16) / 2 = 60, never less
      // than the margin.
      x = std::max((width - g - captionWidth - size) / 2, marginPixels);
    } else {
      x = marginPixels;
    }
    if (markMode) {
      PaintCheckMark(*this, x, (height - size) / 2, size, checked, state == 1);
    } else {
      int w = pictureWidth != 0 ? pictureWidth : picture.Width();
      int h = pictureHeight != 0 ? pictureHeight : picture.Height();
      PainterDrawPicture(p, picture, x, (height - h) / 2, w, h, drawMode);
    }
  }

  if (captionWidth != 0) {
    // With a picture or mark, the caption follows it after the gap; otherwise it is placed by
    // itself.
    if (size != 0)
      x += size + gapPixels;
    else if (centreContent)
      x = std::max((width - captionWidth) / 2, marginPixels);
    else
      x = marginPixels;
    int y = (height - captionHeight) / 2;
    if (!multi) {
      PainterPrintText(p, x, y, caption, 3);
    } else {
      for (size_t i = 0; i < lines.size(); ++i) {
        // Centred lines shift by half the difference from the widest measured width; each next
        // line moves down by its height plus the whole-number scale factor.
        int d = centreLines ? (captionWidth - lineWidths[i]) / 2 : 0;
        PainterPrintText(p, x + d, y, lines[i], 3);
        y += lineHeights[i] + DpiWhole();
      }
    }
  }
  PainterCopyTo(p, facePainter);
}
