/*
 * Implements a multi-line text box on a QTextEdit and the RichEdit functions that read and change
 * it. The box keeps its settings, colours and a pending selection in fields. ApplySettings pushes
 * these onto the widget, and WindowCreated also applies the stored selection once the widget
 * exists. Text leaves the widget with CR LF line ends and enters it with LF. Each function reaches
 * the widget through Edit, which asserts the UI thread.
 */
#include "platform/rich_edit.h"

#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

#include "platform/colors.h"
#include "platform/core/ui_thread.h"
#include "platform/window_p.h"

namespace {
// The colour goes through ResolveColor before it is split; the QColor built from three components
// is always opaque.
QColor Qc(int32_t color) {
  int32_t c = ResolveColor(color);
  return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

// Qt's plain text ends lines with LF (and paragraph separators); the system's with CR LF.
std::u16string WithCrLf(const QString& text) {
  // LF and Unicode's line and paragraph separators each become CR LF, so "a\nb" gives "a\r\nb".
  // The 16 extra reserved units cover a few breaks, and more breaks simply grow the string.
  std::u16string out;
  out.reserve(static_cast<size_t>(text.size()) + 16);
  for (QChar ch : text) {
    char16_t c = ch.unicode();
    if (c == u'\n' || c == 0x2029 || c == 0x2028) {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

QString WithLf(const std::u16string& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  // CR LF and a lone CR each become one LF, while a lone LF stays: "a\r\nb\rc" gives "a\nb\nc".
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += QLatin1Char('\n');
    } else {
      out += QChar(c);
    }
  }
  return out;
}

class RichWidget : public EventWidget<QTextEdit> {
 public:
  RichWidget(rg_ChaoJiBianJiKuang* owner, QWidget* parent) : EventWidget<QTextEdit>(owner, parent) {
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(this, &QTextEdit::textChanged, this, [this] {
      auto* box = static_cast<rg_ChaoJiBianJiKuang*>(this->owner());
      // While ShowText sets the text, this handler stays silent, so one change raises textChanged
      // just once, from ShowText.
      if (!box || settingText_) return;
      WinControl::Private& d = box->Internals();
      // The text is converted before textLock is taken, so the lock is held only for the move into
      // the shared copy.
      std::u16string text = WithCrLf(toPlainText());
      {
        std::lock_guard<std::mutex> lock(d.textLock);
        d.text = std::move(text);
      }
      DeliveryScope delivery;
      box->textChanged.Raise(*box);
    });
  }
  void ShowText(const QString& text) override {
    QString lines = text;
    // CR LF goes first; replacing a lone CR first would turn each CR LF into two breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // An unchanged text is not set again, which raises no event and keeps the cursor and the undo
    // history that setPlainText would reset.
    if (toPlainText() == lines) return;
    settingText_ = true;
    setPlainText(lines);
    settingText_ = false;
    auto* box = static_cast<rg_ChaoJiBianJiKuang*>(owner());
    if (!box) return;
    DeliveryScope delivery;
    box->textChanged.Raise(*box);
  }

 protected:
  // The owner gives its own menu on the right button.
  void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }

 private:
  bool settingText_ = false;
};

// Returns null while the box has no widget.
QTextEdit* Edit(const rg_ChaoJiBianJiKuang& box) {
  AssertUiThread();
  return qobject_cast<QTextEdit*>(box.Widget());
}
}  // namespace

rg_ChaoJiBianJiKuang::rg_ChaoJiBianJiKuang() = default;
// Copies the settings but not the stored selection. Here they reach a widget only through
// WindowCreated, while assignment applies them at once.
rg_ChaoJiBianJiKuang::rg_ChaoJiBianJiKuang(const rg_ChaoJiBianJiKuang& other)
    : WinControl(other),
      plainText(other.plainText),
      wordWrap(other.wordWrap),
      scrollBars(other.scrollBars),
      border(other.border),
      readOnly_(other.readOnly_),
      textColor_(other.textColor_),
      backColor_(other.backColor_) {}
rg_ChaoJiBianJiKuang& rg_ChaoJiBianJiKuang::operator=(const rg_ChaoJiBianJiKuang& other) {
  if (this == &other) return *this;
  WinControl::operator=(other);
  plainText = other.plainText;
  wordWrap = other.wordWrap;
  scrollBars = other.scrollBars;
  border = other.border;
  readOnly_ = other.readOnly_;
  textColor_ = other.textColor_;
  backColor_ = other.backColor_;
  ApplySettings();
  return *this;
}
rg_ChaoJiBianJiKuang::~rg_ChaoJiBianJiKuang() = default;

QWidget* rg_ChaoJiBianJiKuang::NewWidget(QWidget* parent) { return new RichWidget(this, parent); }

void rg_ChaoJiBianJiKuang::WindowCreated() {
  ApplySettings();
  // A selection set before the widget existed was only stored, so it is applied now.
  RichEditSetSelection(*this, selStart_, selEnd_);
}

void rg_ChaoJiBianJiKuang::ApplySettings() {
  QTextEdit* w = Edit(*this);
  if (!w) return;
  w->setAcceptRichText(!plainText);
  w->setLineWrapMode(wordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  Qt::ScrollBarPolicy policy = scrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  w->setVerticalScrollBarPolicy(policy);
  w->setHorizontalScrollBarPolicy(policy);
  // Border 0 gives no frame, 2 a plain box, and any other value a sunken styled panel.
  w->setFrameShape(border == 0 ? QFrame::NoFrame : border == 2 ? QFrame::Box : QFrame::StyledPanel);
  w->setFrameShadow(border == 2 ? QFrame::Plain : QFrame::Sunken);
  w->setLineWidth(1);
  w->setReadOnly(readOnly_);
  // Read-only boxes still let the user select and copy with the keyboard.
  if (readOnly_)
    w->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette palette = w->palette();
  // Setting all three colour groups keeps the colours when the box is inactive or disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qc(backColor_));
    palette.setColor(group, QPalette::Text, Qc(textColor_));
  }
  // The selection stays visible when the box loses the focus.
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  w->setPalette(palette);
}

std::u16string RichEditGetText(const rg_ChaoJiBianJiKuang& box) {
  if (QTextEdit* w = Edit(box)) return WithCrLf(w->toPlainText());
  return WinControlGetText(box);
}

void RichEditSetReadOnly(rg_ChaoJiBianJiKuang& box, bool readOnly) {
  box.readOnly_ = readOnly;
  box.ApplySettings();
}

bool RichEditIsReadOnly(const rg_ChaoJiBianJiKuang& box) { return box.readOnly_; }

void RichEditSetColors(rg_ChaoJiBianJiKuang& box, int32_t textColor, int32_t backColor) {
  box.textColor_ = textColor;
  box.backColor_ = backColor;
  box.ApplySettings();
}

void RichEditSetSelection(rg_ChaoJiBianJiKuang& box, int start, int end) {
  QTextEdit* w = Edit(box);
  if (!w) {
    box.selStart_ = start;
    box.selEnd_ = end;
    return;
  }
  QTextCursor cursor = w->textCursor();
  // characterCount includes the document's closing paragraph separator, hence the minus one. With
  // "abc" the length is 3: an end of -1 or 9 becomes 3 and a start of 5 becomes 3, so (0, -1)
  // selects everything. Positions count each line break as one unit, unlike the CR LF text of
  // RichEditGetText.
  int length = static_cast<int>(w->document()->characterCount()) - 1;
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0, length);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  w->setTextCursor(cursor);
}

void RichEditGetSelection(const rg_ChaoJiBianJiKuang& box, int& start, int& end) {
  QTextEdit* w = Edit(box);
  if (!w) {
    start = box.selStart_;
    end = box.selEnd_;
    return;
  }
  QTextCursor cursor = w->textCursor();
  // selectionStart is never after selectionEnd, whichever way the selection was made.
  start = cursor.selectionStart();
  end = cursor.selectionEnd();
}

void RichEditReplaceSelection(rg_ChaoJiBianJiKuang& box, const std::u16string& text) {
  // The cursor copy still edits the document: it replaces the selection, or inserts at the cursor
  // when nothing is selected. Without a widget nothing happens.
  if (QTextEdit* w = Edit(box)) w->textCursor().insertText(WithLf(text));
}

int RichEditCanUndo(const rg_ChaoJiBianJiKuang& box) {
  QTextEdit* w = Edit(box);
  return w && w->document()->isUndoAvailable() ? 1 : 0;
}

int RichEditCanPaste(const rg_ChaoJiBianJiKuang& box) {
  QTextEdit* w = Edit(box);
  return w && w->canPaste() ? 1 : 0;
}

void RichEditUndo(rg_ChaoJiBianJiKuang& box) {
  if (QTextEdit* w = Edit(box)) w->undo();
}
void RichEditCut(rg_ChaoJiBianJiKuang& box) {
  if (QTextEdit* w = Edit(box)) w->cut();
}
void RichEditCopy(rg_ChaoJiBianJiKuang& box) {
  if (QTextEdit* w = Edit(box)) w->copy();
}
void RichEditPaste(rg_ChaoJiBianJiKuang& box) {
  if (QTextEdit* w = Edit(box)) w->paste();
}
void RichEditClear(rg_ChaoJiBianJiKuang& box) {
  // Removes only the selected text; with nothing selected the box stays unchanged.
  if (QTextEdit* w = Edit(box)) w->textCursor().removeSelectedText();
}
