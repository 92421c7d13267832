#include "views/list_scroll_bar.h"

#include <algorithm>
#include <atomic>

#include "platform/painter.h"

// A plain bar until the owner-drawn scroll bar of the controls is linked in: a track and a thumb
// drawn on a painter; a press on the track jumps there.
struct ListScrollBar::Impl {
  bool vertical;
  rg_painter face;
  int range = 100;
  int position = 1;
  int reported = 0;
  int contentSize = 0;
  int step = 1;
  EventBindingPtr binding = EventBinding::Create(this);
  ListScrollBar* owner = nullptr;

  ~Impl() { binding->Revoke(); }

  int Length() const { return vertical ? WindowClientHeight(face) : WindowClientWidth(face); }
  int Thickness() const { return vertical ? WindowClientWidth(face) : WindowClientHeight(face); }

  void Paint() {
    position = std::clamp(position, 1, std::max(1, range));
    if (face.HasWindow()) {
      PainterClear(face);
      int length = Length(), box = Thickness();
      int track = std::max(0, length - 2 * box);
      int thumb = std::max(box, range > 1 ? track / std::max(2, range / 4 + 1) : track);
      thumb = std::min(thumb, track);
      int start = box + (range > 1 ? (track - thumb) * (position - 1) / (range - 1) : 0);
      PainterSetPen(face, 0xB99D7F);
      PainterSetBrush(face, 0xEEF5FF);
      if (vertical) {
        PainterDrawRect(face, 0, 0, box, box);
        PainterDrawRect(face, 0, length - box, box, length);
        PainterDrawRoundRect(face, 0, start, box, start + thumb, 5, 5);
      } else {
        PainterDrawRect(face, 0, 0, box, box);
        PainterDrawRect(face, length - box, 0, length, box);
        PainterDrawRoundRect(face, start, 0, start + thumb, box, 5, 5);
      }
    }
    if (position != reported) {
      reported = position;
      if (owner && owner->positionChanged) owner->positionChanged(position);
    }
  }

  void Press(int x, int y) {
    int p = vertical ? y : x;
    int length = Length(), box = Thickness();
    if (p < box)
      position -= step;
    else if (p > length - box)
      position += step;
    else if (length - 2 * box > 0)
      position = 1 + (p - box) * std::max(0, range - 1) / (length - 2 * box);
    Paint();
  }
};

ListScrollBar::ListScrollBar(bool vertical) : impl_(std::make_unique<Impl>()) {
  impl_->vertical = vertical;
  impl_->owner = this;
  PainterSetBackColor(impl_->face, 0xECECEC);
}

ListScrollBar::~ListScrollBar() = default;

bool ListScrollBar::Create(WinControl& parent, int id, int x, int y, int width, int height) {
  Impl* impl = impl_.get();
  impl->face.leftDown.Bind(impl->binding, [impl](WinControl&, int px, int py, int) {
    impl->Press(px, py);
    return 0;
  });
  impl->face.wheel.Bind(impl->binding, [this](WinControl&, int steps, int) {
    Wheel(steps);
    return 0;
  });
  PainterRecreateBuffer(impl->face);
  bool ok = WinControlCreate(impl->face, &parent, x, y, width, height, id);
  impl->Paint();
  return ok;
}

WinControl& ListScrollBar::Window() { return impl_->face; }
const WinControl& ListScrollBar::Window() const { return impl_->face; }
int ListScrollBar::Position() const { return impl_->position; }

void ListScrollBar::SetPosition(int position) {
  impl_->position = position;
  impl_->Paint();
}

int ListScrollBar::Range() const { return impl_->range; }

void ListScrollBar::SetRange(int range) {
  if (range == impl_->range) return;
  impl_->range = range;
  impl_->Paint();
}

void ListScrollBar::SetContentSize(int units) {
  if (units == impl_->contentSize) return;
  impl_->contentSize = units;
  impl_->Paint();
}

void ListScrollBar::SetStep(int step) { impl_->step = step; }

void ListScrollBar::Wheel(int steps) {
  impl_->position -= steps;
  impl_->Paint();
}
