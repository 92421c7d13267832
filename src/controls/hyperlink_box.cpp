#include "controls/hyperlink_box.h"

#include <QLabel>
#include <QMouseEvent>

#include "platform/colors.h"
#include "platform/window_p.h"
#include "web/shell_open.h"

class HyperlinkWidget : public EventWidget<QLabel> {
 public:
  HyperlinkWidget(rg_ChaoJiLianJieKuang* owner, QWidget* parent)
      : EventWidget<QLabel>(owner, parent) {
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
    if (auto* link = static_cast<rg_ChaoJiLianJieKuang*>(owner())) link->Refresh(true);
  }
  void leaveEvent(QEvent* e) override {
    QLabel::leaveEvent(e);
    if (auto* link = static_cast<rg_ChaoJiLianJieKuang*>(owner())) link->Refresh(false);
  }
  void mousePressEvent(QMouseEvent* e) override {
    std::weak_ptr<void> alive;
    if (owner()) alive = owner()->LifeGuard();
    EventWidget<QLabel>::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || alive.expired() || !owner()) return;
    auto* link = static_cast<rg_ChaoJiLianJieKuang*>(owner());
    if (!link->useLinkAddress || link->address_.empty()) return;
    std::u16string target = link->address_;
    OpenWithShell(target, {}, 5, 0);
    if (alive.expired()) return;
    link->visited_ = true;
    link->Refresh(underMouse());
  }
};

rg_ChaoJiLianJieKuang::rg_ChaoJiLianJieKuang() = default;
rg_ChaoJiLianJieKuang::~rg_ChaoJiLianJieKuang() = default;

QWidget* rg_ChaoJiLianJieKuang::NewWidget(QWidget* parent) {
  return new HyperlinkWidget(this, parent);
}

void rg_ChaoJiLianJieKuang::WindowCreated() { Refresh(false); }

void rg_ChaoJiLianJieKuang::SetLinkAddress(const std::u16string& address) { address_ = address; }
std::u16string rg_ChaoJiLianJieKuang::LinkAddress() const { return address_; }

void rg_ChaoJiLianJieKuang::Refresh(bool hover) {
  QWidget* w = Widget();
  if (!w) return;
  auto qc = [](int32_t color) {
    int32_t c = ResolveColor(color);
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
  };
  QPalette palette = w->palette();
  palette.setColor(QPalette::WindowText,
                   qc(hover ? hoverColor : (visited_ ? visitedColor : normalColor)));
  palette.setColor(QPalette::Window, qc(backColor));
  w->setPalette(palette);
}
