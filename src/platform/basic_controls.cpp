/*
 * Qt widgets behind the label, the one-line edit box and the link caption, each an EventWidget
 * tied to its owning component. The edit box stores each text change in the owner's private text
 * under its lock before raising textChanged, and turns caret and selection moves into
 * selectionChanged, both inside a DeliveryScope. Label colours and alignment reach the window
 * through work posted to the UI thread, when the window is created and on each LabelRefresh. The
 * Edit helpers need the UI thread and do nothing while the box has no line-edit window.
 */
#include "platform/basic_controls.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "platform/colors.h"
#include "platform/core/ui_thread.h"
#include "platform/window_p.h"

namespace {
// Passes the value through ResolveColor, then builds an opaque QColor from the result's red, green
// and blue.
QColor Qc(int32_t color) {
  int32_t c = ResolveColor(color);
  return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

class LabelWidget : public EventWidget<QLabel> {
 public:
  using EventWidget<QLabel>::EventWidget;
  void ShowText(const QString& text) override { setText(text); }
};

class LinkLabelWidget : public EventWidget<QLabel> {
 public:
  // Plain text keeps a caption from being read as rich text; the filled background lets the
  // palette colour show.
  LinkLabelWidget(WinControl* owner, QWidget* parent, LinkLabelHooks hooks)
      : EventWidget<QLabel>(owner, parent), hooks_(std::move(hooks)) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }
  void ShowText(const QString& text) override { setText(text); }

 protected:
  void enterEvent(QEnterEvent* e) override {
    QLabel::enterEvent(e);
    if (owner() && hooks_.hover) hooks_.hover(true);
  }
  void leaveEvent(QEvent* e) override {
    QLabel::leaveEvent(e);
    if (owner() && hooks_.hover) hooks_.hover(false);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The owner's own handler may destroy the component.
    std::weak_ptr<void> alive;
    // With no owner the weak pointer stays empty, and an empty weak pointer counts as expired, so
    // the check below returns before any hook.
    if (owner()) alive = owner()->LifeGuard();
    EventWidget<QLabel>::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || alive.expired() || !owner()) return;
    if (hooks_.leftPressed) hooks_.leftPressed();
  }

 private:
  LinkLabelHooks hooks_;
};

class EditWidget : public EventWidget<QLineEdit> {
 public:
  EditWidget(rg_edit_box* owner, QWidget* parent) : EventWidget<QLineEdit>(owner, parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Storing the text under textLock before raising textChanged lets its handlers read the new
    // text.
    QObject::connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
      auto* edit = static_cast<rg_edit_box*>(this->owner());
      if (!edit) return;
      WinControl::Private& d = edit->Internals();
      {
        std::lock_guard<std::mutex> lock(d.textLock);
        d.text = FromQString(text);
      }
      DeliveryScope delivery;
      edit->textChanged.Raise(*edit);
    });
    // Both signals below share this lambda, so one action that moves the caret and changes the
    // selection can raise selectionChanged twice.
    auto selectionMoved = [this] {
      auto* edit = static_cast<rg_edit_box*>(this->owner());
      if (!edit) return;
      DeliveryScope delivery;
      edit->selectionChanged.Raise(*edit);
    };
    QObject::connect(this, &QLineEdit::cursorPositionChanged, this, selectionMoved);
    QObject::connect(this, &QLineEdit::selectionChanged, this, selectionMoved);
  }
  // Without the focus a box shows its text from the first character (setText leaves the cursor,
  // and with it the view, at the end).
  void ShowText(const QString& text) override {
    // Returning on equal text keeps the caret and selection where they are.
    if (this->text() == text) return;
    setText(text);
    if (!hasFocus()) setCursorPosition(0);
  }

 protected:
  void focusOutEvent(QFocusEvent* e) override {
    EventWidget<QLineEdit>::focusOutEvent(e);
    // A menu or another window taking the focus for a while leaves the place as it is.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
      setCursorPosition(0);
  }
};
}  // namespace

rg_label7::rg_label7() = default;
rg_label7::~rg_label7() = default;

QWidget* rg_label7::NewWidget(QWidget* parent) {
  auto* w = new LabelWidget(this, parent);
  w->setFocusPolicy(Qt::NoFocus);
  w->setAutoFillBackground(true);
  w->setWordWrap(false);
  return w;
}

void rg_label7::WindowCreated() { LabelRefresh(*this); }

void LabelRefresh(rg_label7& label) {
  std::weak_ptr<void> guard = label.Internals().alive;
  // The work is posted with the address of the alignment member and the label's alive pointer; the
  // members are read when it runs, so their values at that time apply, not those at the call.
  PostToUiThreadOnce(&label.alignment, guard, [&label] {
    auto* w = qobject_cast<QLabel*>(label.Widget());
    if (!w) return;
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, Qc(label.textColor));
    palette.setColor(QPalette::Window, Qc(label.backColor));
    w->setPalette(palette);
    // Any alignment other than 1 or 2 falls back to left, e.g. 5 gives Qt::AlignLeft.
    Qt::Alignment align = label.alignment == 1   ? Qt::AlignHCenter
                          : label.alignment == 2 ? Qt::AlignRight
                                                 : Qt::AlignLeft;
    w->setAlignment(align | (label.centreVertically ? Qt::AlignVCenter : Qt::AlignTop));
  });
}

rg_edit_box::rg_edit_box() = default;
// Only the WinControl part is copied; textChanged and selectionChanged start empty, so handlers
// are not carried over, and assignment leaves this box's own slots as they are.
rg_edit_box::rg_edit_box(const rg_edit_box& other) : WinControl(other) {}
rg_edit_box& rg_edit_box::operator=(const rg_edit_box& other) {
  WinControl::operator=(other);
  return *this;
}
rg_edit_box::~rg_edit_box() = default;

QWidget* rg_edit_box::NewWidget(QWidget* parent) { return new EditWidget(this, parent); }

QWidget* NewLinkLabelWidget(WinControl* owner, QWidget* parent, LinkLabelHooks hooks) {
  return new LinkLabelWidget(owner, parent, std::move(hooks));
}

void EditSelectAll(rg_edit_box& edit) {
  AssertUiThread();
  if (auto* w = qobject_cast<QLineEdit*>(edit.Widget())) w->selectAll();
}

void EditSetSelection(rg_edit_box& edit, int start, int length) {
  AssertUiThread();
  if (auto* w = qobject_cast<QLineEdit*>(edit.Widget())) w->setSelection(start, length);
}

void EditSetReadOnly(rg_edit_box& edit, bool readOnly) {
  AssertUiThread();
  if (auto* w = qobject_cast<QLineEdit*>(edit.Widget())) w->setReadOnly(readOnly);
}

void EditSetPasswordEcho(rg_edit_box& edit, bool password) {
  AssertUiThread();
  if (auto* w = qobject_cast<QLineEdit*>(edit.Widget()))
    w->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}
