/*
 * Adds extras to a line edit control: reading and changing the selection, a frameless or centred
 * look, spin buttons and an input filter. The spin buttons and the filter are helper QObjects
 * parented to the QLineEdit and installed as its event filters. They are found again by scanning
 * its children with dynamic_cast, so a second call updates the existing helper rather than adding
 * another. Every entry point gets the QLineEdit through LineEdit, which asserts the UI thread;
 * each one returns without effect when the control's widget is not a line edit.
 */
#include "platform/edit_extras.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QWheelEvent>

#include "platform/input_state_p.h"
#include "platform/core/text.h"
#include "platform/core/ui_thread.h"
#include "platform/window_p.h"

namespace {
// The helper object of type T that the edit box holds, if any (they carry no meta-object, so
// findChild cannot tell them apart).
template <typename T>
T* HelperOf(QLineEdit* edit) {
  // The first child of type T wins; the functions below create at most one helper of each type.
  for (QObject* child : edit->children())
    if (auto* helper = dynamic_cast<T*>(child)) return helper;
  return nullptr;
}

QLineEdit* LineEdit(const rg_edit_box& edit) {
  AssertUiThread();
  return qobject_cast<QLineEdit*>(edit.Widget());
}

// Only Ctrl, Shift and Alt are passed on; Meta and keypad flags are dropped.
int ModifierBits(Qt::KeyboardModifiers m) {
  int bits = 0;
  if (m & Qt::ControlModifier) bits |= kModCtrl;
  if (m & Qt::ShiftModifier) bits |= kModShift;
  if (m & Qt::AltModifier) bits |= kModAlt;
  return bits;
}

class InputFilter : public QObject {
 public:
  InputFilter(QLineEdit* edit, std::function<bool(EditInput, int, int)> filter)
      : QObject(edit), filter_(std::move(filter)) {}
  void SetFilter(std::function<bool(EditInput, int, int)> filter) { filter_ = std::move(filter); }

 protected:
  // With no filter set, every event passes through untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!filter_) return false;
    DeliveryScope delivery;
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        int mods = ModifierBits(key->modifiers());
        bool taken = false;
        // One key press can reach the filter several times: once as KeyDown when the Qt key maps
        // to a virtual key, then once as Char per UTF-16 unit of its text. It is consumed if any
        // call returns true, and the order of the || keeps every character call running after one
        // returns true.
        if (int vk = VirtualKeyFromQtKey(key->key())) taken = filter_(EditInput::KeyDown, vk, mods);
        for (QChar ch : key->text()) taken = filter_(EditInput::Char, ch.unicode(), mods) || taken;
        return taken;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only right-button presses and double clicks go to the filter; other buttons pass on.
        if (mouse->button() != Qt::RightButton) return false;
        return filter_(EditInput::RightPress, 0, ModifierBits(mouse->modifiers()));
      }
      case QEvent::ContextMenu:
        // The menu follows the right press: taken away with it.
        return filter_(EditInput::RightPress, 0, 0);
      case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The wheel delta is counted in notches of 120, so 240 gives 2, and a fine delta such as
        // 60 gives 0.
        return filter_(EditInput::Wheel, wheel->angleDelta().y() / 120,
                       ModifierBits(wheel->modifiers()));
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  std::function<bool(EditInput, int, int)> filter_;
};

// Two small arrow buttons stacked just right of the edit box (the text keeps the box's whole
// width), following it when it moves, is resized, shown or hidden.
class SpinButtons : public QObject {
 public:
  // The buttons are made before SetRange and Place because Place positions them.
  SpinButtons(QLineEdit* edit, int low, int high) : QObject(edit), edit_(edit) {
    up_ = MakeButton(Qt::UpArrow, 1);
    down_ = MakeButton(Qt::DownArrow, -1);
    edit->installEventFilter(this);
    SetRange(low, high);
    Place();
  }
  ~SpinButtons() override {
    // The buttons belong to the edit box's parent, which may be going first.
    delete up_.data();
    delete down_.data();
  }
  void SetRange(int low, int high) {
    // Reversed bounds are swapped, so (10, 0) gives a range of 0 to 10.
    low_ = std::min(low, high);
    high_ = std::max(low, high);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      // A new parent for the edit box moves the buttons to that parent in Place.
      case QEvent::ParentChange:
        Place();
        break;
      case QEvent::KeyPress: {
        int key = static_cast<QKeyEvent*>(event)->key();
        // Up and Down step the value and are consumed; all other keys reach the edit box.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
          Step(key == Qt::Key_Up ? 1 : -1);
          return true;
        }
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QToolButton* MakeButton(Qt::ArrowType arrow, int delta) {
    // The buttons are siblings of the edit box rather than its children, so they can sit outside
    // its rectangle.
    auto* button = new QToolButton(edit_->parentWidget());
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    // With auto-repeat, holding a button emits clicked repeatedly, stepping each time.
    button->setAutoRepeat(true);
    button->setAutoRaise(true);
    QObject::connect(button, &QToolButton::clicked, this, [this, delta] { Step(delta); });
    return button;
  }
  void Place() {
    QWidget* parent = edit_->parentWidget();
    if (up_->parentWidget() != parent) {
      up_->setParent(parent);
      down_->setParent(parent);
    }
    QRect r = edit_->geometry();
    // The width is 2/5 of the height and at least 8. A box 25 pixels high gives buttons 10 wide,
    // the upper one 12 high and the lower one 13 high.
    int w = std::max(8, r.height() * 2 / 5);
    // QRect::right is left + width − 1, so right() + 1 is the first pixel past the box.
    up_->setGeometry(r.right() + 1, r.top(), w, r.height() / 2);
    down_->setGeometry(r.right() + 1, r.top() + r.height() / 2, w, r.height() - r.height() / 2);
    up_->setVisible(edit_->isVisible());
    down_->setVisible(edit_->isVisible());
  }
  void Step(int delta) {
    // The value is widened to 64 bits so that stepping past the int range cannot overflow before
    // the clamp. With a range of 0 to 10, the text "10" stepped by +1 stays 10.
    int64_t value = static_cast<int64_t>(DecimalTextToInt(FromQString(edit_->text()))) + delta;
    value = std::clamp<int64_t>(value, low_, high_);
    edit_->setText(QString::number(value));
  }

  QLineEdit* edit_;
  QPointer<QToolButton> up_;
  QPointer<QToolButton> down_;
  int low_ = 0;
  int high_ = 0;
};
}  // namespace

int EditGetSelectionStart(const rg_edit_box& edit) {
  QLineEdit* w = LineEdit(edit);
  if (!w) return 0;
  // Without a selection, start and end both report the caret, giving an empty range there.
  return w->hasSelectedText() ? w->selectionStart() : w->cursorPosition();
}

int EditGetSelectionEnd(const rg_edit_box& edit) {
  QLineEdit* w = LineEdit(edit);
  if (!w) return 0;
  return w->hasSelectedText() ? w->selectionEnd() : w->cursorPosition();
}

void EditSelectRange(rg_edit_box& edit, int start, int end) {
  QLineEdit* w = LineEdit(edit);
  if (!w) return;
  // Positions count UTF-16 units and are clamped to the text. With 5 units of text, (2, 99)
  // selects 2 to 5.
  int size = static_cast<int>(w->text().size());
  start = std::clamp(start, 0, size);
  end = std::clamp(end, 0, size);
  // Selecting backwards leaves the caret at the start, which scrolls the field's start into view.
  w->setSelection(end, start - end);
}

void EditReplaceSelection(rg_edit_box& edit, const std::u16string& text) {
  // insert replaces the selected text, or inserts at the caret when nothing is selected.
  if (QLineEdit* w = LineEdit(edit)) w->insert(ToQString(text));
}

void EditSetFrameless(rg_edit_box& edit) {
  if (QLineEdit* w = LineEdit(edit)) {
    w->setFrame(false);
    // The selection stays visible when the focus goes elsewhere.
    QPalette palette = w->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    w->setPalette(palette);
  }
}

void EditSetCentred(rg_edit_box& edit, bool centred) {
  if (QLineEdit* w = LineEdit(edit))
    w->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
}

void EditSetSpinRange(rg_edit_box& edit, int low, int high) {
  QLineEdit* w = LineEdit(edit);
  if (!w) return;
  // A second call only changes the range of the existing buttons.
  if (auto* spin = HelperOf<SpinButtons>(w))
    spin->SetRange(low, high);
  else
    new SpinButtons(w, low, high);
}

void EditSetInputFilter(rg_edit_box& edit,
                        std::function<bool(EditInput kind, int value, int modifiers)> filter) {
  QLineEdit* w = LineEdit(edit);
  if (!w) return;
  if (auto* existing = HelperOf<InputFilter>(w)) {
    existing->SetFilter(std::move(filter));
    return;
  }
  // An empty filter with no existing helper installs nothing; with a helper, it clears the filter
  // so the helper passes every event on.
  if (!filter) return;
  w->installEventFilter(new InputFilter(w, std::move(filter)));
}
