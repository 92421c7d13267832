#include "platform/painter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/colors.h"
#include "platform/fonts_p.h"
#include "platform/core/runtime.h"
#include "platform/core/ui_thread.h"
#include "platform/window_p.h"

struct rg_painter::Surface {
  mutable std::recursive_mutex lock;
  bool bufferOn = false;
  // The bitmap as last made; a resize is carried out when the bitmap is next used (Image()), so
  // that the several sizes a window passes through while a layout settles cost one bitmap.
  QImage image;
  bool resizePending = false;
  int keptWidth = 0, keptHeight = 0;  // the top-left part of image that the pending resize keeps
  int width = 0, height = 0;
  int32_t backColor = kColorButtonFace;
  int32_t penColor = 0;
  int penWidth = 1, penKind = 0;
  int32_t brushColor = 0xFFFFFF;
  int brushKind = 1;
  int32_t textColor = 0;
  std::u16string fontText;
  QFont font;
  bool fontReady = false;
  int angleTenths = 0;
  QPoint position;
  QPointer<QWidget> widget;         // dereferenced on the UI thread only
  std::unique_ptr<QPainter> batch;  // open between PainterBeginBatch and PainterEndBatch
  int batchDepth = 0;
  bool touchPending = false;  // a step drew during the batch
  // A line of text as shaped glyphs, placed so that its baseline lies at the font's ascent.
  struct ShapedLine {
    QList<QGlyphRun> runs;
    qreal shift = 0;  // added to y: the font's ascent less the laid-out line's
  };
  // Shaping is most of the cost of printing a line, and controls print the same texts again on
  // every redraw: shaped lines by font text and text.
  std::unordered_map<std::u16string, ShapedLine> shaped;
  // Measuring shapes the text too, and lists measure every cell on every redraw to decide its
  // ".." cut: extents by font text and text.
  std::unordered_map<std::u16string, TextExtent> measured;

  void CopySettingsFrom(const Surface& o) {
    bufferOn = o.bufferOn;
    backColor = o.backColor;
    penColor = o.penColor;
    penWidth = o.penWidth;
    penKind = o.penKind;
    brushColor = o.brushColor;
    brushKind = o.brushKind;
    textColor = o.textColor;
    fontText = o.fontText;
    font = o.font;
    fontReady = o.fontReady;
    angleTenths = o.angleTenths;
  }
  const QFont& Font() {
    if (!fontReady) {
      font = fontText.empty() ? DefaultGuiFont() : FontSpecFromText(fontText).font;
      fontReady = true;
    }
    return font;
  }
  // The bitmap at the window's size, made now if a resize is pending: the part every size since
  // the last one kept, the rest in the background colour, as resizing at each step would leave.
  QImage& Image() {
    if (!resizePending) return image;
    resizePending = false;
    QImage next;
    if (width > 0 && height > 0) {
      next = QImage(width, height, QImage::Format_RGB32);
      const QColor back = BackQColor();
      const int keepW = std::min(keptWidth, width), keepH = std::min(keptHeight, height);
      if (keepW > 0 && keepH > 0 && image.format() == next.format()) {
        for (int y = 0; y < keepH; ++y)
          std::memcpy(next.scanLine(y), image.constScanLine(y), static_cast<size_t>(keepW) * 4);
        QPainter p(&next);
        if (keepW < width) p.fillRect(keepW, 0, width - keepW, keepH, back);
        if (keepH < height) p.fillRect(0, keepH, width, height - keepH, back);
      } else {
        next.fill(back);
        if (keepW > 0 && keepH > 0) {
          QPainter p(&next);
          p.drawImage(0, 0, image, 0, 0, keepW, keepH);
        }
      }
    }
    image = next;
    return image;
  }
  bool CanDraw() { return !Image().isNull(); }
  QColor BackQColor() const;
};

namespace {
using Surface = rg_painter::Surface;

bool HaveGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

QColor Qc(int32_t color) {
  int32_t c = ResolveColor(color);
  return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}
}  // namespace

QColor Surface::BackQColor() const { return Qc(backColor); }

namespace {

QPen PenOf(const Surface& s) {
  if (s.penKind == 5) return QPen(Qt::NoPen);
  QPen pen(Qc(s.penColor));
  pen.setWidth(std::max(1, s.penWidth));
  pen.setCosmetic(s.penWidth <= 1);
  static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                        Qt::DashDotDotLine};
  pen.setStyle(s.penKind >= 0 && s.penKind < 5 ? styles[s.penKind] : Qt::SolidLine);
  return pen;
}

bool HasBrush(const Surface& s) { return s.brushKind != 0; }

class PainterWidget : public EventWidget<QWidget> {
 public:
  PainterWidget(WinControl* owner, QWidget* parent, std::shared_ptr<Surface> surface)
      : EventWidget<QWidget>(owner, parent), surface_(std::move(surface)) {
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void ShowFont(const QFont&, int) override {}  // the surface keeps the drawing font

 protected:
  // One step per rectangle of the exposed region, each clipped to its rectangle: with a plain
  // rectangle as clip Qt copies the rows straight, while a clip of several rectangles (a sibling
  // such as a scroll bar lies above this window) sends the copy through its general span filler,
  // split over worker threads, at several times the cost.
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    std::lock_guard<std::recursive_mutex> lock(surface_->lock);
    const QImage& image = surface_->Image();
    const QRect covered = image.rect();  // empty without a bitmap
    for (const QRect& r : e->region()) {
      const QRect part = r & covered;
      if (part.isEmpty()) continue;
      p.setClipRect(part);
      p.drawImage(part.topLeft(), image, part);
    }
    const QColor back = Qc(surface_->backColor);
    for (const QRect& r : e->region().subtracted(covered)) {
      p.setClipRect(r);
      p.fillRect(r, back);
    }
  }

 private:
  std::shared_ptr<Surface> surface_;
};

// Locks the surface and opens a QPainter on its bitmap for one drawing step.
// Inside a batch (PainterBeginBatch) the step uses the batch's open QPainter instead.
class Drawing {
 public:
  explicit Drawing(rg_painter& painter)
      : surface_(painter.surface()), lock_(surface_.lock), ok_(surface_.CanDraw() && HaveGuiApp()) {
    if (ok_ && !surface_.batch) painter_.begin(&surface_.Image());
  }
  ~Drawing() {
    if (painter_.isActive()) {
      painter_.end();
    } else if (ok_ && surface_.batch) {
      // What a step may change beyond pen, brush and font, which every step sets itself.
      surface_.batch->resetTransform();
      surface_.batch->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  bool ok() const { return ok_; }
  QPainter& p() { return surface_.batch ? *surface_.batch : painter_; }
  Surface& s() { return surface_; }

 private:
  Surface& surface_;
  std::lock_guard<std::recursive_mutex> lock_;
  bool ok_;
  QPainter painter_;
};

void ResizeBuffer(Surface& s, int width, int height) {
  s.width = width;
  s.height = height;
  if (!s.bufferOn) return;
  if (!s.resizePending) {
    if (!s.image.isNull() && s.image.width() == width && s.image.height() == height) return;
    s.resizePending = true;
    s.keptWidth = s.image.width();
    s.keptHeight = s.image.height();
  }
  s.keptWidth = std::min(s.keptWidth, width);
  s.keptHeight = std::min(s.keptHeight, height);
  // Back at the bitmap's own size with nothing lost on the way: nothing to do.
  if (!s.image.isNull() && s.image.width() == width && s.image.height() == height &&
      s.keptWidth == width && s.keptHeight == height)
    s.resizePending = false;
}
}  // namespace

rg_painter::rg_painter() : surface_(std::make_shared<Surface>()) {}

rg_painter::rg_painter(const rg_painter& other)
    : WinControl(other), surface_(std::make_shared<Surface>()) {
  std::lock_guard<std::recursive_mutex> lock(other.surface_->lock);
  surface_->CopySettingsFrom(*other.surface_);
}

rg_painter& rg_painter::operator=(const rg_painter& other) {
  if (this == &other) return *this;
  WinControl::operator=(other);
  Surface copy;
  {
    std::lock_guard<std::recursive_mutex> lock(other.surface_->lock);
    copy.CopySettingsFrom(*other.surface_);
  }
  std::lock_guard<std::recursive_mutex> lock(surface_->lock);
  surface_->CopySettingsFrom(copy);
  surface_->fontReady = false;
  return *this;
}

rg_painter::~rg_painter() = default;

QWidget* rg_painter::NewWidget(QWidget* parent) {
  auto* w = new PainterWidget(this, parent, surface_);
  std::lock_guard<std::recursive_mutex> lock(surface_->lock);
  surface_->widget = w;
  return w;
}

void rg_painter::ClientSizeChanged(int width, int height) {
  std::lock_guard<std::recursive_mutex> lock(surface_->lock);
  ResizeBuffer(*surface_, width, height);
}

namespace {
// Asks the window to show the bitmap again; from another thread the request is posted, and
// requests that pile up before the UI thread gets to them run once.
void Touch(rg_painter& painter) {
  Surface& s = painter.surface();
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (s.batchDepth > 0) {  // the batch's end asks once
      s.touchPending = true;
      return;
    }
  }
  if (IsUiThread()) {
    QWidget* w;
    {
      std::lock_guard<std::recursive_mutex> lock(s.lock);
      w = s.widget;
    }
    if (w) w->update();
    return;
  }
  // The widget is looked at on the UI thread only.
  std::weak_ptr<void> guard = painter.LifeGuard();
  PostToUiThreadOnce(&s, guard, [&s] {
    QWidget* target;
    {
      std::lock_guard<std::recursive_mutex> lock(s.lock);
      target = s.widget;
    }
    if (target) target->update();
  });
}
}  // namespace

void PainterRecreateBuffer(rg_painter& painter) {
  Surface& s = painter.surface();
  {
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.bufferOn = true;
    s.image = QImage();
    s.resizePending = false;
    ResizeBuffer(s, WindowClientWidth(painter), WindowClientHeight(painter));
  }
  Touch(painter);
}

void PainterClear(rg_painter& painter) {
  {
    Surface& s = painter.surface();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.position = QPoint(0, 0);
    if (s.resizePending) {
      // Every kept pixel is cleared anyway: make the bitmap without copying them.
      s.keptWidth = s.keptHeight = 0;
      s.Image();
    } else if (!s.image.isNull()) {
      s.image.fill(Qc(s.backColor));
    }
  }
  Touch(painter);
}

void PainterSetBackColor(rg_painter& painter, int32_t color) {
  Surface& s = painter.surface();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  // A pending resize fills in the colour of the time it was asked for.
  if (s.resizePending && color != s.backColor) s.Image();
  s.backColor = color;
}

int32_t PainterGetBackColor(const rg_painter& painter) {
  std::lock_guard<std::recursive_mutex> lock(painter.surface().lock);
  return painter.surface().backColor;
}

void PainterSetPen(rg_painter& painter, int32_t color, int width, int kind) {
  Surface& s = painter.surface();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  s.penColor = color;
  s.penWidth = width;
  s.penKind = kind;
}

int32_t PainterGetPenColor(const rg_painter& painter) {
  std::lock_guard<std::recursive_mutex> lock(painter.surface().lock);
  return painter.surface().penColor;
}

void PainterSetBrush(rg_painter& painter, int32_t color, int kind) {
  Surface& s = painter.surface();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  s.brushColor = color;
  s.brushKind = kind;
}

int32_t PainterGetBrushColor(const rg_painter& painter) {
  std::lock_guard<std::recursive_mutex> lock(painter.surface().lock);
  return painter.surface().brushColor;
}

void PainterSetTextColor(rg_painter& painter, int32_t color) {
  Surface& s = painter.surface();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  s.textColor = color;
}

int32_t PainterGetTextColor(const rg_painter& painter) {
  std::lock_guard<std::recursive_mutex> lock(painter.surface().lock);
  return painter.surface().textColor;
}

void PainterSetFontText(rg_painter& painter, const std::u16string& fontText) {
  {
    Surface& s = painter.surface();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.fontText = fontText;
    s.fontReady = false;
    s.angleTenths = fontText.empty() ? 0 : FontSpecFromText(fontText).angleTenths;
  }
  WinControl::Private& d = painter.Internals();
  std::lock_guard<std::mutex> lock(d.textLock);
  d.fontText = fontText;
}

void PainterMoveTo(rg_painter& painter, int x, int y) {
  Surface& s = painter.surface();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  s.position = QPoint(x, y);
}

namespace {
// GDI lines leave out their end point.
void DrawLineWithoutEnd(QPainter& p, QPoint from, QPoint to) {
  int dx = to.x() - from.x(), dy = to.y() - from.y();
  if (dx == 0 && dy == 0) return;
  int adx = std::abs(dx), ady = std::abs(dy);
  QPoint end = to;
  if (adx >= ady) {
    end.rx() -= dx > 0 ? 1 : -1;
    if (ady) end.ry() = from.y() + static_cast<int>(std::lround(double(dy) * (adx - 1) / adx));
  } else {
    end.ry() -= dy > 0 ? 1 : -1;
    if (adx) end.rx() = from.x() + static_cast<int>(std::lround(double(dx) * (ady - 1) / ady));
  }
  p.drawLine(from, end);
}
}  // namespace

void PainterLineTo(rg_painter& painter, int x, int y) {
  {
    Drawing d(painter);
    QPoint from = d.s().position;
    d.s().position = QPoint(x, y);
    if (!d.ok() || d.s().penKind == 5) return;
    const QPoint to(x, y);
    if (d.s().penKind == 0 && d.s().penWidth <= 1 && (from.x() == x || from.y() == y)) {
      // A solid one-pixel line along an axis is a rectangle one pixel across: filled as such it
      // skips the stroker, whose setup is most of a short line's cost.
      const QPoint last =
          to - QPoint((x > from.x()) - (x < from.x()), (y > from.y()) - (y < from.y()));
      if (from != to)
        d.p().fillRect(QRect(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                             QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y()))),
                       Qc(d.s().penColor));
    } else {
      d.p().setPen(PenOf(d.s()));
      DrawLineWithoutEnd(d.p(), from, to);
    }
  }
  Touch(painter);
}

void PainterDrawLine(rg_painter& painter, int x1, int y1, int x2, int y2) {
  Surface& s = painter.surface();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  PainterMoveTo(painter, x1, y1);
  PainterLineTo(painter, x2, y2);
}

void PainterDrawRect(rg_painter& painter, int left, int top, int right, int bottom) {
  {
    Drawing d(painter);
    if (!d.ok()) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return;
    bool pen = d.s().penKind != 5;
    if (HasBrush(d.s())) {
      // Without a pen GDI fills one pixel less to the right and bottom.
      QRect inside(left, top, right - left - (pen ? 0 : 1), bottom - top - (pen ? 0 : 1));
      d.p().fillRect(inside, Qc(d.s().brushColor));
    }
    if (pen) {
      d.p().setPen(PenOf(d.s()));
      d.p().setBrush(Qt::NoBrush);
      d.p().drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }
  }
  Touch(painter);
}

void PainterDrawRoundRect(rg_painter& painter, int left, int top, int right, int bottom,
                          int ellipseWidth, int ellipseHeight) {
  {
    Drawing d(painter);
    if (!d.ok() || right - left < 1 || bottom - top < 1) return;
    d.p().setPen(PenOf(d.s()));
    d.p().setBrush(HasBrush(d.s()) ? QBrush(Qc(d.s().brushColor)) : QBrush(Qt::NoBrush));
    d.p().drawRoundedRect(QRectF(left, top, right - left - 1, bottom - top - 1), ellipseWidth / 2.0,
                          ellipseHeight / 2.0);
  }
  Touch(painter);
}

void PainterFillRect(rg_painter& painter, int left, int top, int right, int bottom, int32_t color) {
  {
    Drawing d(painter);
    if (!d.ok() || right <= left || bottom <= top) return;
    d.p().fillRect(QRect(left, top, right - left, bottom - top), Qc(color));
  }
  Touch(painter);
}

void PainterDrawPolygon(rg_painter& painter, const std::vector<PainterPoint>& points) {
  {
    Drawing d(painter);
    if (!d.ok() || points.size() < 2) return;
    QPolygon polygon;
    for (const PainterPoint& pt : points) polygon << QPoint(pt.x, pt.y);
    d.p().setPen(PenOf(d.s()));
    d.p().setBrush(HasBrush(d.s()) ? QBrush(Qc(d.s().brushColor)) : QBrush(Qt::NoBrush));
    d.p().drawPolygon(polygon, Qt::OddEvenFill);
  }
  Touch(painter);
}

namespace {
// Whether the text lays out as one left-to-right line the same as QPainter::drawText places it:
// no line breaks, tabs or controls, nothing that turns the direction to the right-to-left.
bool PlainLine(const std::u16string& text) {
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F || (c >= 0x0590 && c <= 0x08FF) || (c >= 0x200E && c <= 0x200F) ||
        (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
        (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
  }
  return true;
}

// The shaped line of text in the surface's font, or null where drawText must print it (a turned
// or decorated font, or text that is not a plain line).
const Surface::ShapedLine* Shaped(Surface& s, const std::u16string& text) {
  if (s.angleTenths || !PlainLine(text)) return nullptr;
  std::u16string key = s.fontText;
  key.push_back(u'\0');
  key += text;
  auto found = s.shaped.find(key);
  if (found != s.shaped.end()) return &found->second;
  const QFont& font = s.Font();
  if (font.underline() || font.strikeOut() || font.overline()) return nullptr;
  // Bounded: a list scrolled through many rows would grow it without end.
  if (s.shaped.size() >= 512) s.shaped.clear();
  QTextLayout layout(ToQString(text), font, &s.image);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return nullptr;
  }
  line.setPosition(QPointF(0, 0));
  layout.endLayout();
  Surface::ShapedLine shapedLine;
  shapedLine.runs = layout.glyphRuns();
  shapedLine.shift = QFontMetrics(font).ascent() - line.ascent();
  return &s.shaped.emplace(std::move(key), std::move(shapedLine)).first->second;
}

void PrintUnshaped(Drawing& d, int x, int y, const std::u16string& text) {
  const QFont& font = d.s().Font();
  d.p().setFont(font);
  QFontMetrics metrics(font);
  if (d.s().angleTenths) {
    d.p().translate(x, y);
    d.p().rotate(-d.s().angleTenths / 10.0);
    d.p().drawText(0, metrics.ascent(), ToQString(text));
  } else {
    d.p().drawText(x, y + metrics.ascent(), ToQString(text));
  }
}
}  // namespace

void PainterPrintText(rg_painter& painter, int x, int y, const std::u16string& text, int) {
  if (text.empty()) return;
  {
    Drawing d(painter);
    if (!d.ok()) return;
    d.p().setPen(Qc(d.s().textColor));
    if (const Surface::ShapedLine* line = Shaped(d.s(), text)) {
      const QPointF at(x, y + line->shift);
      for (const QGlyphRun& run : line->runs) d.p().drawGlyphRun(at, run);
    } else {
      PrintUnshaped(d, x, y, text);
    }
  }
  Touch(painter);
}

TextExtent PainterMeasureText(const rg_painter& painter, const std::u16string& text) {
  if (!painter.HasWindow() || !HaveGuiApp()) return {};
  Surface& s = painter.surface();
  std::lock_guard<std::recursive_mutex> lock(s.lock);
  std::u16string key = s.fontText;
  key.push_back(u'\0');
  key += text;
  auto found = s.measured.find(key);
  if (found != s.measured.end()) return found->second;
  QFontMetrics metrics(s.Font());
  const TextExtent extent{metrics.horizontalAdvance(ToQString(text)), metrics.height()};
  // Bounded in count and in length, as a list's cells are short.
  if (text.size() <= 256) {
    if (s.measured.size() >= 2048) s.measured.clear();
    s.measured.emplace(std::move(key), extent);
  }
  return extent;
}

namespace {
// The picture with every pixel of the key colour made transparent.
QImage KeyedOut(const QImage& source, int32_t key) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  QRgb keyRgb = qRgb(ColorRed(key), ColorGreen(key), ColorBlue(key));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (keyRgb & 0xFFFFFF)) line[x] = 0;
  }
  return image;
}
}  // namespace

void PainterDrawPicture(rg_painter& painter, const rg_WeiTuDuiXiangLei& picture, int x, int y,
                        int width, int height, int mode) {
  const QImage* image = picture.Image();
  if (!image || image->isNull()) return;
  {
    Drawing d(painter);
    if (!d.ok()) return;
    QRect target(x, y, width > 0 ? width : image->width(), height > 0 ? height : image->height());
    if (mode < -1) {
      d.p().drawImage(target, KeyedOut(*image, -mode));
    } else {
      d.p().setCompositionMode(mode >= 0 ? QPainter::CompositionMode_Source
                                         : QPainter::CompositionMode_SourceOver);
      d.p().drawImage(target, *image);
    }
  }
  Touch(painter);
}

void PainterCopyTo(rg_painter& source, rg_painter& target) {
  if (&source == &target) return;
  QImage picture;
  {
    std::lock_guard<std::recursive_mutex> lock(source.surface().lock);
    picture = source.surface().Image();  // shared until either side draws again
  }
  if (picture.isNull()) return;
  {
    Surface& t = target.surface();
    std::lock_guard<std::recursive_mutex> lock(t.lock);
    // A picture that covers the whole target leaves nothing of the old bitmap to keep.
    if (t.resizePending && picture.size() == QSize(t.width, t.height))
      t.keptWidth = t.keptHeight = 0;
    t.Image();
    if (!t.image.isNull() && t.image.size() == picture.size() &&
        t.image.format() == picture.format() && t.image.isDetached()) {
      // Into the target's own bitmap: shared, the source's next drawing would copy its bitmap
      // whole before painting over it (a cleared list redraws every row anyway).
      std::memcpy(t.image.bits(), picture.constBits(), static_cast<size_t>(picture.sizeInBytes()));
    } else if (t.image.isNull() || t.image.size() == picture.size()) {
      t.image = picture;
    } else {
      QPainter p(&t.image);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, picture);
    }
  }
  Touch(target);
}

void PainterCopyRectTo(rg_painter& source, rg_painter& target, int left, int top, int right,
                       int bottom) {
  if (&source == &target) return;
  {
    Surface& s = source.surface();
    Surface& t = target.surface();
    std::scoped_lock lock(s.lock, t.lock);
    if (s.Image().isNull() || t.Image().isNull()) return;
    QRect band = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))
                     .intersected(s.image.rect())
                     .intersected(t.image.rect());
    if (band.isEmpty()) return;
    if (s.image.format() == t.image.format() && s.image.depth() == 32) {
      // Plain row copies; the target's bitmap becomes its own if it was shared.
      for (int y = band.top(); y <= band.bottom(); ++y)
        std::memcpy(t.image.scanLine(y) + band.left() * 4,
                    s.image.constScanLine(y) + band.left() * 4,
                    static_cast<size_t>(band.width()) * 4);
    } else {
      QPainter p(&t.image);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(band.topLeft(), s.image, band);
    }
  }
  Touch(target);
}

rg_WeiTuDuiXiangLei PainterSnapshot(const rg_painter& painter) {
  std::lock_guard<std::recursive_mutex> lock(painter.surface().lock);
  const QImage& image = painter.surface().Image();
  if (image.isNull()) return {};
  return rg_WeiTuDuiXiangLei::FromImage(image);
}

int32_t PainterGetPixel(const rg_painter& painter, int x, int y) {
  std::lock_guard<std::recursive_mutex> lock(painter.surface().lock);
  const QImage& image = painter.surface().Image();
  if (image.isNull() || !image.valid(x, y)) return -1;
  QRgb p = image.pixel(x, y);
  return MakeRgb(qRed(p), qGreen(p), qBlue(p));
}

void PainterBeginBatch(rg_painter& painter) {
  Surface& s = painter.surface();
  s.lock.lock();  // held until PainterEndBatch
  if (s.batchDepth++ > 0 || !s.CanDraw() || !HaveGuiApp()) return;
  s.batch = std::make_unique<QPainter>(&s.Image());
}

void PainterEndBatch(rg_painter& painter) {
  Surface& s = painter.surface();
  bool touch = false;
  if (s.batchDepth > 0 && --s.batchDepth == 0) {
    s.batch.reset();
    touch = s.touchPending;
    s.touchPending = false;
  }
  s.lock.unlock();
  if (touch) Touch(painter);
}
