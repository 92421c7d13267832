/*
 * Lets a widget accept drops of local files by attaching a DropFilter event filter, which is found
 * again later by its object name among the widget's direct children. The filter sits on the widget
 * and, for a scroll area, also on its viewport. It answers drag enter and move by whether the data
 * holds any local file, and on a drop it passes the paths to the stored handler. Refusing drops
 * detaches the filter, clears its name and callbacks, and deletes it later. The gone callback runs
 * from the filter's destructor, which happens when the widget that parents it is destroyed.
 * SimulateFileDrop drives the same path with synthetic events.
 */
#include "platform/drops.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "platform/window.h"
#include "platform/window_p.h"

namespace {
const char kFilterName[] = "pcFileDropFilter";

// URLs that are not local files are skipped, so a drop carrying only web links yields an empty
// list and is refused.
std::vector<std::u16string> LocalPaths(const QMimeData* data) {
  std::vector<std::u16string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.push_back(FromQString(url.toLocalFile()));
  return paths;
}

// Takes the drag events of a window (and of its viewport, where scroll areas receive them)
// before the widget's own drop handling, which would insert the paths as text.
class DropFilter : public QObject {
 public:
  // Parenting to the widget ties the filter's lifetime to it; the object name is what FindFilter
  // looks for.
  explicit DropFilter(QWidget* widget) : QObject(widget) { setObjectName(kFilterName); }
  ~DropFilter() override {
    if (gone) gone();
  }
  FileDropHandler handler;
  std::function<void()> gone;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(e);
        if (LocalPaths(drag->mimeData()).empty()) {
          drag->ignore();
        } else {
          drag->setDropAction(Qt::CopyAction);
          drag->accept();
        }
        // Returning true keeps the widget's own drag handling from seeing the event, even when it
        // was ignored here.
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        std::vector<std::u16string> paths = LocalPaths(drop->mimeData());
        if (paths.empty()) {
          drop->ignore();
          return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        FileDropHandler run = handler;  // the handler may replace itself or end the window
        DeliveryScope delivery;
        if (run) run(paths);
        return true;
      }
      default:
        return false;
    }
  }
};

QWidget* DropReceiver(QWidget* w) {
  // Scroll areas take drag events on their viewport, so the filter and the accept-drops flag must
  // be set there as well.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
  return w;
}

DropFilter* FindFilter(QWidget* w) {
  // Only a direct child named kFilterName counts; a refused filter has lost its name and is no
  // longer found while it waits for deletion.
  return w ? w->findChild<DropFilter*>(kFilterName, Qt::FindDirectChildrenOnly) : nullptr;
}
}  // namespace

bool WindowAcceptFileDrops(WinControl& control, FileDropHandler handler) {
  QWidget* w = control.Widget();
  if (!w) return false;
  DropFilter* filter = FindFilter(w);
  if (!filter) {
    filter = new DropFilter(w);
    w->installEventFilter(filter);
    // A second call finds the existing filter and only replaces its handler, so the filter is
    // never installed twice.
    if (QWidget* receiver = DropReceiver(w); receiver != w) receiver->installEventFilter(filter);
  }
  filter->handler = std::move(handler);
  w->setAcceptDrops(true);
  DropReceiver(w)->setAcceptDrops(true);
  return true;
}

void WindowRefuseFileDrops(WinControl& control) {
  QWidget* w = control.Widget();
  DropFilter* filter = FindFilter(w);
  if (!filter) return;
  // The filter may be running this very drop: it goes later, deaf from now on.
  filter->handler = nullptr;
  // Cleared before deletion so the destructor does not report the window as gone.
  filter->gone = nullptr;
  // With the name cleared, a later WindowAcceptFileDrops call builds a fresh filter instead of
  // reusing this one.
  filter->setObjectName(QString());
  w->removeEventFilter(filter);
  DropReceiver(w)->removeEventFilter(filter);
  filter->deleteLater();
  w->setAcceptDrops(false);
  DropReceiver(w)->setAcceptDrops(false);
}

void WindowOnFileDropsGone(WinControl& control, std::function<void()> gone) {
  if (DropFilter* filter = FindFilter(control.Widget())) filter->gone = std::move(gone);
}

bool SimulateFileDrop(WinControl& control, const std::vector<std::u16string>& paths) {
  QWidget* w = control.Widget();
  if (!w) return false;
  QWidget* receiver = DropReceiver(w);
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const std::u16string& p : paths) urls << QUrl::fromLocalFile(ToQString(p));
  data->setUrls(urls);
  // The events are aimed at the receiver's centre; a 200×100 viewport gets (100, 50).
  QPointF centre(receiver->width() / 2.0, receiver->height() / 2.0);
  QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(receiver, &enter);
  bool accepted = enter.isAccepted();
  // The drop is sent only if the enter event was accepted, as a desktop drag would do.
  if (accepted) {
    QDropEvent drop(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    accepted = drop.isAccepted();
  }
  // sendEvent delivers synchronously, so both events are finished with the data by now.
  delete data;
  return accepted;
}
