/*
 * Wraps one owner-drawn scroll bar of the controls, held with an event binding in Impl. Create
 * binds the bar's position notice to positionChanged before the window exists, then measures and
 * paints the bar once.
 */
#include "views/list_scroll_bar.h"

#include <mutex>

#include "controls/scroll_bar.h"

struct ListScrollBar::Impl {
  rg_DorvaneGunDongTiao1 bar;
  EventBindingPtr binding = EventBinding::Create(this);
  // The destructor body runs before bar and binding are destroyed, so the binding is revoked while
  // the bar still exists.
  ~Impl() { binding->Revoke(); }
};

ListScrollBar::ListScrollBar(bool vertical) : impl_(std::make_unique<Impl>()) {
  impl_->bar.vertical = vertical ? 1 : 0;
}

ListScrollBar::~ListScrollBar() = default;

bool ListScrollBar::Create(WinControl& parent, int id, int x, int y, int width, int height) {
  // positionChanged is read at each notice, so it may be set after Create; an empty callback is
  // skipped.
  impl_->bar.positionChanged.Bind(impl_->binding, [this](rg_DorvaneGunDongTiao1&, int position) {
    if (positionChanged) positionChanged(position);
    return 0;
  });
  bool ok = WinControlCreate(impl_->bar, &parent, x, y, width, height, id);
  ScrollMeasure(impl_->bar);
  ScrollPaint(impl_->bar, 0, 0, 0);
  return ok;
}

WinControl& ListScrollBar::Window() { return impl_->bar; }
const WinControl& ListScrollBar::Window() const { return impl_->bar; }
int ListScrollBar::Position() const { return impl_->bar.position.load(); }
void ListScrollBar::SetPosition(int position) { ScrollSetPosition(impl_->bar, position); }
int ListScrollBar::Range() const { return impl_->bar.range.load(); }
void ListScrollBar::SetRange(int range) { ScrollSetRange(impl_->bar, range); }
void ListScrollBar::SetContentSize(int units) { ScrollSetContentSize(impl_->bar, units); }
void ListScrollBar::SetStep(int step) { impl_->bar.step = step; }

void ListScrollBar::Wheel(int steps) {
  {
    // The read and write of position happen under the bar's shared lock; positive steps lower the
    // position, moving the view up.
    std::lock_guard<rg_DorvaneGunDongTiao1::Lock> guard(*impl_->bar.sharedLock);
    impl_->bar.position = impl_->bar.position - steps;
  }
  // The paint comes after the lock is released and is where a changed position is reported.
  ScrollPaint(impl_->bar, 0, 0, 0);
}
