/*
 * Renders a link label whose text colour follows the hover and visited state, and opens the stored
 * address through the shell on a left press. NewWidget routes the label's hover hook to Refresh
 * and its press hook to OnLeftPressed. Refresh rewrites the widget palette, and WindowCreated
 * paints the first, non-hover colours.
 */
#include "controls/hyperlink_box.h"

#include <QWidget>

#include "platform/basic_controls.h"
#include "platform/colors.h"
#include "web/shell_open.h"

rg_ChaoJiLianJieKuang::rg_ChaoJiLianJieKuang() = default;
rg_ChaoJiLianJieKuang::~rg_ChaoJiLianJieKuang() = default;

QWidget* rg_ChaoJiLianJieKuang::NewWidget(QWidget* parent) {
  LinkLabelHooks hooks;
  hooks.hover = [this](bool inside) { Refresh(inside); };
  hooks.leftPressed = [this] { OnLeftPressed(); };
  return NewLinkLabelWidget(this, parent, std::move(hooks));
}

void rg_ChaoJiLianJieKuang::OnLeftPressed() {
  if (!useLinkAddress || address_.empty()) return;
  // The guard is taken before the shell call and checked after it, so a control destroyed
  // meanwhile returns without touching visited_ or its widget.
  std::weak_ptr<void> alive = LifeGuard();
  std::u16string target = address_;
  OpenWithShell(target, {}, 5, 0);
  if (alive.expired()) return;
  visited_ = true;
  QWidget* w = Widget();
  // The recolour uses the pointer's real position, so a pointer still over the label keeps the
  // hover colour, not the visited one.
  Refresh(w && w->underMouse());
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
