/*
 * Puts a QScintilla editor behind the code editor box and gives the box its text and message
 * calls. Until the window exists the text lives in pendingText_; WindowCreated sets the UTF-8 code
 * page and CR LF line ends, then moves that text into the editor and clears the undo history.
 * Right presses and the editor's update notification are raised as component events inside a
 * DeliveryScope, and messages go straight to the editor except a style size, which is first
 * rescaled.
 */
#include "platform/code_editor.h"

// QScintilla's header uses Qt's plain keywords, which this project switches off.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qsciscintillabase.h>
#undef slots
#undef signals

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <cmath>

#include "platform/core/text.h"
#include "platform/dpi.h"
#include "platform/fonts_p.h"
#include "platform/window_p.h"

// Each check fails the build when a number in the header's enum differs from QScintilla's, so the
// two sets cannot drift apart.
#define CHECK_SCI(name) \
  static_assert(static_cast<long>(name) == static_cast<long>(QsciScintillaBase::name), #name)
CHECK_SCI(SCI_CLEARCMDKEY);
CHECK_SCI(SCI_SETMARGINTYPEN);
CHECK_SCI(SCI_SETMARGINWIDTHN);
CHECK_SCI(SCI_GETMARGINWIDTHN);
CHECK_SCI(SCI_SETMARGINMASKN);
CHECK_SCI(SCI_SETMARGINBACKN);
CHECK_SCI(SCI_STYLESETFORE);
CHECK_SCI(SCI_STYLESETBACK);
CHECK_SCI(SCI_STYLESETSIZE);
CHECK_SCI(SCI_STYLESETFONT);
CHECK_SCI(SCI_SETCARETLINEVISIBLE);
CHECK_SCI(SCI_SETCARETLINEBACK);
CHECK_SCI(SCI_SETCARETLINEVISIBLEALWAYS);
CHECK_SCI(SCI_SETSELFORE);
CHECK_SCI(SCI_SETSELBACK);
CHECK_SCI(SCI_SETSCROLLWIDTHTRACKING);
CHECK_SCI(SCI_GETLINECOUNT);
CHECK_SCI(SCI_GETSELECTIONEMPTY);
CHECK_SCI(SCI_GETREADONLY);
CHECK_SCI(SCI_SETREADONLY);
CHECK_SCI(SCI_GETEOLMODE);
CHECK_SCI(SCI_SETEOLMODE);
CHECK_SCI(SCI_UNDO);
CHECK_SCI(SCI_CANUNDO);
CHECK_SCI(SCI_EMPTYUNDOBUFFER);
CHECK_SCI(SCI_CUT);
CHECK_SCI(SCI_COPY);
CHECK_SCI(SCI_PASTE);
CHECK_SCI(SCI_CLEAR);
CHECK_SCI(SCI_SELECTALL);
CHECK_SCI(SCI_SETSEL);
CHECK_SCI(SCI_GOTOPOS);
CHECK_SCI(SCI_GETLENGTH);
CHECK_SCI(SCI_GETCURRENTPOS);
CHECK_SCI(SCI_SCROLLCARET);
CHECK_SCI(SCI_LINESCROLL);
#undef CHECK_SCI

namespace {
class EditorWidget : public EventWidget<QsciScintillaBase> {
 public:
  EditorWidget(rg_HuoHuaDaiMaBianJiKuang* owner, QWidget* parent)
      : EventWidget<QsciScintillaBase>(owner, parent) {
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int flags) {
      auto* box = static_cast<rg_HuoHuaDaiMaBianJiKuang*>(this->owner());
      if (!box) return;
      DeliveryScope delivery;
      box->updateUi.Raise(*box, flags);
    });
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    WinControl* box = owner();
    if (e->button() == Qt::RightButton && box) {
      // The owner's handler may keep the press from the editor (its own menu instead).
      std::weak_ptr<void> alive = box->LifeGuard();
      DeliveryScope delivery;
      QPoint p = e->position().toPoint();
      int mods = 0;
      // The modifier keys become the kMod bitmask that rightDown receives with the press position
      // in the widget.
      if (e->modifiers() & Qt::ControlModifier) mods |= kModCtrl;
      if (e->modifiers() & Qt::ShiftModifier) mods |= kModShift;
      if (e->modifiers() & Qt::AltModifier) mods |= kModAlt;
      int handled = box->rightDown.Raise(*box, p.x(), p.y(), mods);
      // When a handler took the press, or the box or the widget's owner is gone, the press is
      // accepted and the editor never sees it.
      if (handled || alive.expired() || !owner()) {
        e->accept();
        return;
      }
      // An unhandled right press goes straight to the editor, not through EventWidget's handler.
      QsciScintillaBase::mousePressEvent(e);
      return;
    }
    EventWidget<QsciScintillaBase>::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // A right double-click counts as one more right press, so rightDown sees it too.
    if (e->button() == Qt::RightButton) return mousePressEvent(e);
    EventWidget<QsciScintillaBase>::mouseDoubleClickEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // The window's key handling runs first; the key is accepted in every case so it does not
    // travel on to the parent.
    WindowEvents::Key(this, e, true);
    // A handler that closed the window (Ctrl+Enter confirming) leaves the key to nobody.
    if (owner()) QsciScintillaBase::keyPressEvent(e);
    e->accept();
  }
  // The owner gives its own menu on the right button.
  void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }
};

std::string Utf8(const std::u16string& text) { return TextToUtf8(text); }
}  // namespace

rg_HuoHuaDaiMaBianJiKuang::rg_HuoHuaDaiMaBianJiKuang() = default;
rg_HuoHuaDaiMaBianJiKuang::rg_HuoHuaDaiMaBianJiKuang(const rg_HuoHuaDaiMaBianJiKuang& other)
    : WinControl(other), staticEdge(other.staticEdge), pendingText_(CodeEditorGetText(other)) {}
rg_HuoHuaDaiMaBianJiKuang& rg_HuoHuaDaiMaBianJiKuang::operator=(
    const rg_HuoHuaDaiMaBianJiKuang& other) {
  if (this == &other) return *this;
  WinControl::operator=(other);
  staticEdge = other.staticEdge;
  CodeEditorSetText(*this, CodeEditorGetText(other));
  return *this;
}
rg_HuoHuaDaiMaBianJiKuang::~rg_HuoHuaDaiMaBianJiKuang() = default;

QWidget* rg_HuoHuaDaiMaBianJiKuang::NewWidget(QWidget* parent) {
  auto* w = new EditorWidget(this, parent);
  // A static edge gives a plain 1-pixel box; otherwise the style's panel frame.
  w->setFrameShape(staticEdge ? QFrame::Box : QFrame::StyledPanel);
  w->setFrameShadow(QFrame::Plain);
  if (staticEdge) w->setLineWidth(1);
  return w;
}

void rg_HuoHuaDaiMaBianJiKuang::WindowCreated() {
  // The code page is set before any text arrives, so the UTF-8 bytes are read as UTF-8.
  CodeEditorSend(*this, QsciScintillaBase::SCI_SETCODEPAGE, QsciScintillaBase::SC_CP_UTF8);
  CodeEditorSend(*this, SCI_SETEOLMODE, SC_EOL_CRLF);
  // The number margin stays 0 wide until its owner sizes it.
  CodeEditorSend(*this, SCI_SETMARGINWIDTHN, 1, 0);
  if (!pendingText_.empty()) {
    std::u16string text;
    // Swapping empties pendingText_ first; after the text is set the undo buffer is emptied so the
    // first text cannot be undone.
    text.swap(pendingText_);
    CodeEditorSetText(*this, text);
    CodeEditorSend(*this, SCI_EMPTYUNDOBUFFER);
  }
}

intptr_t CodeEditorSend(rg_HuoHuaDaiMaBianJiKuang& box, unsigned message, uintptr_t wParam,
                        intptr_t lParam) {
  auto* w = dynamic_cast<QsciScintillaBase*>(box.Widget());
  if (!w) return 0;
  if (message == SCI_STYLESETSIZE) {
    // The editor turns points into pixels by the screen's DPI; the other controls by the font
    // DPI, which follows a limited or taken-over factor: the size is given in their terms.
    double screenDpi = w->logicalDpiY() > 0 ? w->logicalDpiY() : 96;
    // E.g. 10 points with ScreenLogicalDpiY 120 and an editor DPI of 96 give 10 * 100 * 120 / 96 =
    // 1250 hundredths, a 12.5-point size; a DPI of 0 reads as 96.
    long hundredths = std::lround(lParam * 100.0 * ScreenLogicalDpiY() / screenDpi);
    return w->SendScintilla(QsciScintillaBase::SCI_STYLESETSIZEFRACTIONAL,
                            static_cast<unsigned long>(wParam), hundredths);
  }
  return w->SendScintilla(message, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
}

intptr_t CodeEditorSendText(rg_HuoHuaDaiMaBianJiKuang& box, unsigned message, uintptr_t wParam,
                            const std::u16string& text) {
  auto* w = dynamic_cast<QsciScintillaBase*>(box.Widget());
  if (!w) return 0;
  // A face reaches the editor as it does every other control: "微软雅黑" mapped.
  std::string utf8 = message == SCI_STYLESETFONT ? FontFamilyFor(text).toStdString() : Utf8(text);
  return w->SendScintilla(message, static_cast<unsigned long>(wParam), utf8.c_str());
}

std::u16string CodeEditorGetText(const rg_HuoHuaDaiMaBianJiKuang& box) {
  auto* w = dynamic_cast<QsciScintillaBase*>(box.Widget());
  if (!w) return box.pendingText_;
  long length = w->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  // SCI_GETTEXT writes a closing NUL, so the buffer takes length + 1 bytes and is cut back
  // afterwards; e.g. "ab" gives length 2 and a 3-byte buffer.
  std::string bytes(static_cast<size_t>(length) + 1, '\0');
  w->SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                   bytes.data());
  bytes.resize(static_cast<size_t>(length));
  return Utf8ToText(bytes);
}

void CodeEditorSetText(rg_HuoHuaDaiMaBianJiKuang& box, const std::u16string& text) {
  auto* w = dynamic_cast<QsciScintillaBase*>(box.Widget());
  if (!w) {
    // Applied, with the undo history cleared, once WindowCreated runs.
    box.pendingText_ = text;
    return;
  }
  // A read-only editor keeps its text, as the editor rules.
  std::string utf8 = Utf8(text);
  w->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, utf8.c_str());
}
