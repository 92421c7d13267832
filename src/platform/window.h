// The window components of the platform: a component holds its settings from construction on and
// gets a window (a QWidget) when it is created as a child of another component's window. Settings
// given before creation take effect on creation. Widgets are touched on the UI thread only; the
// operations that other threads may call say so.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/event_binding.h"
#include "platform/core/window_handle.h"

class QWidget;

// Modifier bits of mouse and key events.
enum : int { kModCtrl = 0x2000, kModAlt = 0x4000, kModShift = 0x8000 };

class WinControl {
 public:
  WinControl();
  // A copy takes the settings (text, font text, tip, visibility, tab stop) but no window and no
  // event bindings.
  WinControl(const WinControl& other);
  WinControl& operator=(const WinControl& other);
  virtual ~WinControl();
  // Two components are equal only when they are the same component.
  bool operator==(const WinControl& other) const { return this == &other; }

  // Window events with this component as the source. Mouse: x, y in client coordinates and the
  // modifier bits; wheel: steps (delta / 120) and the modifier bits; keys: the Windows virtual-key
  // code and the modifier bits; characters: one UTF-16 code unit.
  EventSlot<WinControl&, int, int, int> leftDown, leftUp, leftDoubleClick;
  EventSlot<WinControl&, int, int, int> rightDown, rightUp, mouseMove;
  EventSlot<WinControl&, int, int> wheel;
  EventSlot<WinControl&, int, int> keyDown, keyUp;
  EventSlot<WinControl&, int> charInput;
  EventSlot<WinControl&> setFocus, killFocus;

  // 0 while there is no window. Any thread.
  WindowHandle Handle() const;
  bool HasWindow() const { return Handle() != 0; }
  int ControlId() const;
  // UI thread only; null without a window.
  QWidget* Widget() const;
  // Expires when the component goes: guards work posted for it (PostToUiThreadOnce).
  std::weak_ptr<void> LifeGuard() const;

  // The tag text: kept for the owner's use (a default name of saved control states). UI thread.
  std::u16string tagText;

  struct Private;
  Private& Internals() const { return *d_; }

 protected:
  // Builds the component's widget; the default is a plain child window.
  virtual QWidget* NewWidget(QWidget* parent);
  // After the widget exists and is placed, before it is shown.
  virtual void WindowCreated() {}
  // After the client size changed (also once right after creation).
  virtual void ClientSizeChanged(int /*width*/, int /*height*/) {}

 private:
  friend bool WinControlCreate(WinControl&, WinControl*, int, int, int, int, int);
  friend struct WindowEvents;
  std::unique_ptr<Private> d_;
};

// Tool tip settings of a container, applied to the tips of the components inside it.
struct rg_ToolTip {
  int margin = -1;         // pixels on every side; -1 = the style's default
  int32_t textColor = -1;  // COLORREF; -1 = the style's default
};

// The component layout container: a window that holds child components and tells its owner when
// it was created, resized, shown and hidden.
class rg_ZuJianBuJuQi : public WinControl {
 public:
  rg_ZuJianBuJuQi();
  rg_ZuJianBuJuQi(const rg_ZuJianBuJuQi& other);
  rg_ZuJianBuJuQi& operator=(const rg_ZuJianBuJuQi& other);
  ~rg_ZuJianBuJuQi() override;

  EventSlot<rg_ZuJianBuJuQi&> created, shown, hidden;
  EventSlot<rg_ZuJianBuJuQi&, int, int> sizeChanged;  // client width, height

  // Size used when the window is created with a width or height of 0 or less.
  virtual int DesignWidth() const { return 500; }
  virtual int DesignHeight() const { return 350; }
  // The container's background (COLORREF; -1 and 0xFF000000 = button face).
  void SetBackColor(int32_t color);
  int32_t BackColor() const;
  rg_ToolTip toolTip;

 protected:
  // On creation: bind the children's events, create the children, AfterCreateChildren, then
  // raise created. The container's own reactions go into these overrides, so that its slots
  // stay free for its owner.
  virtual void BindChildEvents() {}
  virtual void CreateChildren() {}
  virtual void AfterCreateChildren() {}
  // Before shown or hidden is raised.
  virtual void ShownChanged(bool /*shown*/) {}
  void WindowCreated() override;
  void ClientSizeChanged(int width, int height) override;

 private:
  friend struct WindowEvents;
  std::atomic<int32_t> backColor_{-1};
};

// The tool tip of the nearest container at or above the component; null when there is none.
rg_ToolTip* ContainerGetToolTip(WinControl& control);

// Creates the component's window as a child of parent's window (a top-level window when parent is
// null) at x, y with the given size and control id. False when the parent has no window or the
// component already has one. The component is shown unless it was hidden before.
bool WinControlCreate(WinControl& control, WinControl* parent, int x, int y, int width, int height,
                      int id);
// Destroys the window (the component keeps its settings and may be created again).
void WinControlDestroyWindow(WinControl& control);

// Geometry. Positions are in the parent's client coordinates; any thread may read them.
void WindowMove(WinControl& control, int x, int y, int width, int height);
// Moves a child by its left edge and repaints at once only the rectangles it left and took, from
// what its window already holds: for steady small steps, which would otherwise each cost a
// repaint request of their own. UI thread.
void WindowSlideTo(WinControl& control, int x, int y);
int WindowLeft(const WinControl& control);
int WindowTop(const WinControl& control);
int WindowClientWidth(const WinControl& control);
int WindowClientHeight(const WinControl& control);
int WindowOuterWidth(const WinControl& control);
int WindowOuterHeight(const WinControl& control);

void WindowSetVisible(WinControl& control, bool visible);
bool WindowIsVisible(const WinControl& control);
void WindowSetEnabled(WinControl& control, bool enabled);
bool WindowIsEnabled(const WinControl& control);
// Keyboard focus. UI thread.
void WindowSetFocus(WinControl& control);
bool WindowHasFocus(const WinControl& control);
void WindowSetTabStop(WinControl& control, bool tabStop);
bool WindowIsTabStop(const WinControl& control);
// Tool tip of the component; any thread (the widget is updated on the UI thread).
void WindowSetTipText(WinControl& control, const std::u16string& text);
std::u16string WindowGetTipText(const WinControl& control);
// Font as font text ("微软雅黑, 11, 0, 0, 0, 0, 0"); a painter draws with it as well.
void WindowSetFontText(WinControl& control, const std::u16string& fontText);
std::u16string WindowGetFontText(const WinControl& control);
// The window text (the title of a top-level window, a label's or edit box's text). Any thread.
void WinControlSetText(WinControl& control, const std::u16string& text);
std::u16string WinControlGetText(const WinControl& control);
// Redrawing switched off and on (WM_SETREDRAW): UI thread. A repaint request: any thread.
void WindowSetRedraw(WinControl& control, bool redraw);
void WindowInvalidate(WinControl& control);

// Windows by handle. The lookups run on the UI thread; the text operations on any thread (setting
// is posted to the UI thread when needed, the last text wins).
WinControl* ControlFromHandle(WindowHandle handle);
bool IsWindowHandle(WindowHandle handle);
WindowHandle GetParentHandle(WindowHandle handle);
std::u16string GetWindowTextByHandle(WindowHandle handle);
void SetWindowTextByHandle(WindowHandle handle, const std::u16string& text);
// Outer (frame) or client rectangle in screen coordinates; false for an unknown handle.
bool GetWindowRectByHandle(WindowHandle handle, bool outer, WinRect& rect);

// The application's main window, registered by the application when it has created it.
void SetAppMainWindow(WindowHandle handle);
WindowHandle AppMainWindow();
