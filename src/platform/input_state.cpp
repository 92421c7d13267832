/*
 * Keeps a table of which Windows virtual-key codes are held, fed by an application-wide event
 * filter, so any thread can ask for a key's state. EnsureInputTracking must run on the UI thread
 * before TrackedKeyDown can report anything but false. Keys are mapped with VirtualKeyFromQtKey
 * and mouse buttons with MouseVk into the same 256-slot table.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <array>
#include <atomic>

#include "platform/input_state_p.h"

namespace {
// Indexed by virtual-key code. Each slot is atomic because the UI thread writes it while any
// thread may read it.
std::array<std::atomic<bool>, 256> keyDown{};

void SetKey(int vk, bool down) {
  // Codes outside 1 to 255 are dropped, including the 0 given to unmapped keys and buttons.
  if (vk > 0 && vk < 256) keyDown[static_cast<size_t>(vk)].store(down);
}

// 1, 2 and 4 are the Windows codes for the left, right and middle buttons. Any other button gives
// 0, which SetKey ignores.
int MouseVk(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 4;
    default:
      return 0;
  }
}

class InputTracker : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        SetKey(VirtualKeyFromQtKey(key->key()), event->type() == QEvent::KeyPress);
        break;
      }
      case QEvent::MouseButtonPress:
      // A double click arrives in place of the second press, so it marks the button held too.
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        SetKey(MouseVk(mouse->button()), event->type() != QEvent::MouseButtonRelease);
        break;
      }
      case QEvent::ApplicationDeactivate:
        // Releases that happen in other programs are never seen here.
        for (auto& k : keyDown) k.store(false);
        break;
      default:
        break;
    }
    // The filter never consumes an event, so every widget still receives its keys and clicks.
    return QObject::eventFilter(watched, event);
  }
};
}  // namespace

void EnsureInputTracking() {
  static bool installed = false;
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application the call returns before setting the flag, so a later call made once the
  // application exists still installs the filter.
  if (installed || !app) return;
  installed = true;
  app->installEventFilter(new InputTracker(app));
}

bool TrackedKeyDown(int virtualKey) {
  if (virtualKey <= 0 || virtualKey >= 256) return false;
  return keyDown[static_cast<size_t>(virtualKey)].load();
}

// Letters and digits keep their ASCII codes, so Key_C gives 67. F1 gives 112 and F5 gives 116.
// Backtab maps to Tab's 9, and Plus shares 187 with Equal, as both sit on one key.
int VirtualKeyFromQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Print:
      return 44;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Meta:
      return 91;
    case Qt::Key_Menu:
      return 93;
    case Qt::Key_NumLock:
      return 144;
    case Qt::Key_ScrollLock:
      return 145;
    case Qt::Key_Semicolon:
      return 186;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return 187;
    case Qt::Key_Comma:
      return 188;
    case Qt::Key_Minus:
      return 189;
    case Qt::Key_Period:
      return 190;
    case Qt::Key_Slash:
      return 191;
    case Qt::Key_QuoteLeft:
      return 192;
    case Qt::Key_BracketLeft:
      return 219;
    case Qt::Key_Backslash:
      return 220;
    case Qt::Key_BracketRight:
      return 221;
    case Qt::Key_Apostrophe:
      return 222;
    default:
      return 0;
  }
}
