/*
 * Implements the desktop services that the platform core reaches through a table: message boxes,
 * clipboard reading, writing and checking, the cursor position, the tracked key state and opening
 * a URL with the desktop. InstallDesktopServices fills that table once and hands it to
 * SetDesktopServices. Each service first checks that a Qt GUI application object exists and
 * returns an empty, false or zero result when it does not. Clipboard reads answer only on the UI
 * thread. Message boxes and clipboard writes requested from other threads are posted to the UI
 * thread, and the caller does not wait for them.
 */
#include "platform/desktop_gui.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/ui_thread.h"
#include "platform/dpi.h"
#include "platform/input_state_p.h"
#include "platform/window.h"

namespace {
// The icon's side in design pixels before scaling; a factor of 1.5 gives lround(48) = 48 device
// pixels.
constexpr int kMessageIconDesignSize = 32;

QString ToQ(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool HaveGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

// kNoOwnerWindow gives a box with no parent, 0 stands for the application's main window, and a
// handle with no control behind it also gives no parent.
QWidget* OwnerWidget(WindowHandle owner) {
  if (owner == kNoOwnerWindow) return nullptr;
  if (owner == 0) owner = AppMainWindow();
  WinControl* control = ControlFromHandle(owner);
  return control ? control->Widget() : nullptr;
}

int RunMessageBox(const std::u16string& text, int flags, const std::u16string& caption,
                  WindowHandle owner) {
  // A QMessageBox needs a widget application, not just a QGuiApplication; without one nothing is
  // shown and 0 is returned.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  QMessageBox box(OwnerWidget(owner));
  box.setWindowTitle(ToQ(caption));
  box.setText(ToQ(text));
  QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
  // Bits 0xF0 of flags select the icon; any other value leaves SP_CustomBase, which means no icon
  // is set.
  switch (flags & 0xF0) {
    case kMbIconError:
      icon = QStyle::SP_MessageBoxCritical;
      break;
    case kMbIconQuestion:
      icon = QStyle::SP_MessageBoxQuestion;
      break;
    case kMbIconExclamation:
      icon = QStyle::SP_MessageBoxWarning;
      break;
    case kMbIconInformation:
      icon = QStyle::SP_MessageBoxInformation;
      break;
    default:
      break;
  }
  if (icon != QStyle::SP_CustomBase) {
    // The system's icon is 32 pixels at factor 1 and grows with the factor as the text does (the
    // style's own size follows the screen's DPI, which a limited or taken-over factor is not).
    QStyle* style = box.style();
    int size = static_cast<int>(std::lround(kMessageIconDesignSize * DpiScaleFactor()));
    QPixmap picture = style->standardIcon(icon, nullptr, &box).pixmap(QSize(size, size));
    // An icon gives no more than its largest picture: a smaller one is enlarged.
    if (!picture.isNull() && picture.height() < size)
      picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    box.setIconPixmap(picture);
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int result;
  };
  std::vector<Choice> choices;
  // Bits 0x0F select the button set, and unknown values fall back to OK alone; each choice pairs a
  // Qt button with the result code returned for it.
  switch (flags & 0xF) {
    case kMbOkCancel:
      choices = {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
      break;
    case kMbYesNoCancel:
      choices = {
          {QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
      break;
    case kMbYesNo:
      choices = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
      break;
    default:
      choices = {{QMessageBox::Ok, kIdOk}};
      break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  // exec returns the StandardButton that was pressed, which is matched against the choices below.
  int pressed = box.exec();
  for (const Choice& c : choices)
    if (pressed == c.button) return c.result;
  // Closed with Esc or the title bar: Cancel where there is one, else the only answer.
  for (const Choice& c : choices)
    if (c.result == kIdCancel) return kIdCancel;
  // Only Yes/No and the OK-only set get here: Yes/No closed without an answer gives 0, and OK-only
  // gives kIdOk.
  return (flags & 0xF) == kMbYesNo ? 0 : kIdOk;
}

int MessageBoxService(const std::u16string& text, int flags, const std::u16string& caption,
                      WindowHandle owner) {
  // The caller then gets 0 rather than the user's answer; text and caption are copied into the
  // posted task.
  if (!IsUiThread()) {
    // A worker never waits for the user: the box is shown by the UI thread on its own.
    RunOnUiThread([text, flags, caption, owner] { RunMessageBox(text, flags, caption, owner); });
    return 0;
  }
  return RunMessageBox(text, flags, caption, owner);
}

std::u16string ClipboardGetService() {
  // Off the UI thread or without a GUI application the result is empty, the same as for an empty
  // clipboard.
  if (!IsUiThread() || !HaveGuiApp()) return {};
  QString text = QGuiApplication::clipboard()->text();
  return text.toStdU16String();
}

bool ClipboardHasTextService() {
  if (!IsUiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

void ClipboardSetService(const std::u16string& text) {
  if (!HaveGuiApp()) return;
  // May be called from any thread: the write is handed to the UI thread, and the caller does not
  // learn whether it succeeded.
  RunOnUiThread([text] { QGuiApplication::clipboard()->setText(ToQ(text)); });
}

ScreenPoint CursorService() {
  // Without a GUI application the point is value-initialised.
  if (!HaveGuiApp()) return {};
  QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

bool OpenService(const std::u16string& encodedUrl) {
  if (!HaveGuiApp()) return false;
  // The text must already be percent-encoded: StrictMode marks a malformed URL invalid instead of
  // correcting it, and openUrl then returns false.
  return QDesktopServices::openUrl(QUrl(ToQ(encodedUrl), QUrl::StrictMode));
}

}  // namespace

void InstallDesktopServices() {
  // call_once installs the table exactly once, even when several threads make the first call
  // together; later calls do nothing.
  static std::once_flag once;
  std::call_once(once, [] {
    DesktopServices services;
    services.messageBox = MessageBoxService;
    services.clipboardGet = ClipboardGetService;
    services.clipboardSet = ClipboardSetService;
    services.clipboardHasText = ClipboardHasTextService;
    services.cursorPos = CursorService;
    // Key state comes from the key tracking kept by the input layer, not from a query to the
    // desktop.
    services.keyDown = TrackedKeyDown;
    services.open = OpenService;
    SetDesktopServices(std::move(services));
  });
}
