// The owner-drawn button of every window: a caption of one line or several, a picture per state
// (normal, hover, pressed, disabled), a border and a progress fill in colours per state, and click,
// double-click, right-click, hover and key events for its owner. In check-box mode it draws a
// square mark and keeps a checked value.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "controls/control_frame.h"
#include "platform/bitmap.h"
#include "platform/core/text.h"

// The settings and run-time members of a button, copied as one.
struct ButtonMembers {
  int noTabStop = 0;
  int checkBoxMode = 0;
  int32_t progressColor = 0xFFFFFF;
  int state = 0;  // 0 normal, 1 hover, 2 pressed, 3 disabled
  int centreContent = 1;
  std::u16string fontText;  // empty = the off-screen painter's default font
  int radioMode = 0;        // carried only
  int markMode = 0;  // check-box mode: 0 picture, 1 mark as high as the face, 2 as the caption
  int checked = 0;
  int spare = 0;
  int hoverTransform = 0;   // no hover picture: 1-3 rotate 90/180/270, 4 median, 5 mean filter
  int hoverBrightness = 0;  // no hover picture: added to each channel; before the transform
  int drawingEnabled = 1;
  int progress = 0;  // percent; above 0 a fill is drawn
  int pictureWidth = 0;
  int pictureHeight = 0;
  int shownFlag = 0;
  int pressedFlag = 0;
  void* groupReference = nullptr;  // carried only
  int focusFlag = 0;
  int64_t pressTime = 0;
  std::array<int, 4> hoverAnchor{};  // client x, y and screen x, y at the first move
  int hoverDelay = 0;                // ms the mouse rests before mouse entered
  int64_t hoverMark = -1;
  int lastPosition = 0;
  int mouseInside = 0;
  int stretchPicture = 0;
  int gap = 5;     // design pixels between picture or mark and caption
  int margin = 5;  // design pixels of left margin
  int centreLines = 1;
  int32_t transparentColor = 0;
  int32_t defaultColor = -1;  // what 0xFF000000 stands for
  int svgHeight = 0;          // design units
  int svgWidth = 0;
  int svgBackground = 0;  // 0xRRGGBBAA, 0 = transparent
  int textHeight = 0;     // pixels of the line-height sample in the current font
  std::array<ByteBuffer, 4> svgSources;
  std::array<rg_WeiTuDuiXiangLei, 4> statePictures;
  StateColors textColors{0x000000, 0x0000FF, kColorSameAsNormal, 0xC0C0C0};
  StateColors backColors{0xECECEC, 0xFBF1E5, 0xFBF1E5, kColorSameAsNormal};
  StateColors borderColors{0xC0C0C0, 0xDB8417, kColorSameAsNormal, kColorSameAsNormal};
};

// The owner-drawn button.
class rg_DorvaneAnNiu1 : public OwnerDrawnFrame, public ButtonMembers {
 public:
  rg_DorvaneAnNiu1();
  // A copy takes every member, the caption and the tip, never the event bindings.
  rg_DorvaneAnNiu1(const rg_DorvaneAnNiu1& other);
  rg_DorvaneAnNiu1& operator=(const rg_DorvaneAnNiu1& other);
  ~rg_DorvaneAnNiu1() override;

  EventSlot<rg_DorvaneAnNiu1&, int, int, int> mouseMoved;  // x, y, modifier bits
  EventSlot<rg_DorvaneAnNiu1&, int> clicked;               // the press's extra value (0)
  EventSlot<rg_DorvaneAnNiu1&> doubleClicked, rightClicked;
  // After the toggle of checked; a result of 1 undoes it and cancels the press.
  EventSlot<rg_DorvaneAnNiu1&> checkChanging;
  EventSlot<rg_DorvaneAnNiu1&> mouseEntered, mouseLeft;
  EventSlot<rg_DorvaneAnNiu1&, int, int> keyDown;  // key code, modifier bits

  // Set by ButtonSetCaption when the caption holds a line feed. Any thread.
  bool IsMultiLine() const;

  friend void ButtonSetCaption(rg_DorvaneAnNiu1& button, const std::u16string& text);
  friend std::u16string ButtonGetCaption(const rg_DorvaneAnNiu1& button);
  friend void ButtonSetTip(rg_DorvaneAnNiu1& button, const std::u16string& text);
  friend std::u16string ButtonGetTip(const rg_DorvaneAnNiu1& button);
  friend void ButtonCopyFrom(rg_DorvaneAnNiu1& button, const rg_DorvaneAnNiu1& other);

  // Input steps, as the face's events run them (tests may call them as well).
  void ButtonOnPress(int extra);
  void ButtonOnRelease(int extra);
  void ButtonOnMouseMove(int x, int y, int mods);
  void ButtonOnHoverTimer();

 protected:
  std::u16string DefaultFontText() const override;
  void BindChildEvents() override;
  void AfterCreateChildren() override;
  void ShownChanged(bool shown) override;
  void Paint() override;

 private:
  void CopyFrom(const rg_DorvaneAnNiu1& other);
  bool Disabled() const { return state == 3; }

  mutable std::mutex captionLock_;
  std::u16string caption_;  // guarded by captionLock_
  bool multiLine_ = false;  // guarded by captionLock_
  std::u16string tip_;
};

// Stores the caption (any thread; under the button's lock) and repaints: at once on the UI
// thread, else posted there, so a worker never paints, measures or waits. The last caption set is
// the one shown.
void ButtonSetCaption(rg_DorvaneAnNiu1& button, const std::u16string& text);
std::u16string ButtonGetCaption(const rg_DorvaneAnNiu1& button);
void ButtonSetTip(rg_DorvaneAnNiu1& button, const std::u16string& text);
std::u16string ButtonGetTip(const rg_DorvaneAnNiu1& button);
// With a window ButtonApplyFont(text, 0, 0); without one the font text is only stored.
void ButtonSetFont(rg_DorvaneAnNiu1& button, const std::u16string& fontText);
void ButtonApplyFont(rg_DorvaneAnNiu1& button, const std::u16string& fontText, int noRepaint,
                     int forceImages);
// Derives the colour tables from one base colour (hue and saturation kept), then repaints.
void ButtonSetBaseColour(rg_DorvaneAnNiu1& button, int32_t colour);
void ButtonDeriveColours(rg_DorvaneAnNiu1& button, int32_t colour);
// Renders the SVG bytes into the target picture (nothing without a window).
void ButtonSetSvgImage(rg_DorvaneAnNiu1& button, const ByteBuffer& svg, rg_WeiTuDuiXiangLei& target,
                       int noRepaint);
// Renders every state's SVG source into its state picture.
void ButtonRefreshImages(rg_DorvaneAnNiu1& button, int noRepaint);
// The normal picture from a program picture resource (0 empties it), then repaints.
void ButtonSetResourceImage(rg_DorvaneAnNiu1& button, int resourceId);
// Redraws the whole face. Off the UI thread the repaint is posted there.
void PaintButton(rg_DorvaneAnNiu1& button);
void PaintCheckMark(rg_DorvaneAnNiu1& button, int x, int y, int size, int checked, int hover);
void ButtonCopyFrom(rg_DorvaneAnNiu1& button, const rg_DorvaneAnNiu1& other);

// Width of the progress fill inside a face clientWidth pixels wide.
int ButtonProgressFillWidth(int progress, int clientWidth);
