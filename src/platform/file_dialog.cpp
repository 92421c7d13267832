/*
 * Shows the common file dialog, either through an installed handler or through Qt's non-native
 * QFileDialog. ParseDialogFilter splits the system-style filter text into entries, and each entry
 * becomes a Qt name filter "description (patterns)". The file list's size and date columns pass
 * through a proxy model that formats them with the default QLocale. The handler is copied out
 * under a mutex and then called without the lock held. The chosen files fill dialog.chosen and the
 * first becomes fileName; an accepted dialog that returns no file counts as cancelled.
 */
#include "platform/file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <cmath>
#include <mutex>

#include "platform/dpi.h"
#include "platform/window.h"
#include "platform/window_p.h"

namespace {
// The dialog's size in design units.
constexpr int kDialogDesignWidth = 820;
constexpr int kDialogDesignHeight = 500;

// Guards dialogHandler only while it is copied or replaced; it is never held while a dialog runs.
std::mutex handlerLock;
FileDialogHandler dialogHandler;

// Always returns at least one part, so an empty text gives one empty part and adjacent separators
// give empty parts: "a||b" gives "a", "", "b".
std::vector<std::u16string> Split(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::u16string::npos ? end : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The file list writes sizes and dates by the system's locale, whatever the program's: they are
// written here by the default locale (Chinese, as the interface) instead.
class LocaleTextsModel : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  // Only the display text of column 1 (size) and column 3 (date) is replaced, and only when the
  // source is a QFileSystemModel; folders keep the base size text, and every other role passes
  // through unchanged.
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role == Qt::DisplayRole && files && (index.column() == 1 || index.column() == 3)) {
      const QModelIndex source = mapToSource(index);
      if (index.column() == 3)
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      if (!files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// "*.*" means every file to the system; Qt matches it only against names with a dot.
QString QtPattern(const std::u16string& pattern) {
  return pattern == u"*.*" ? QStringLiteral("*") : ToQString(pattern);
}
}  // namespace

// Parts are taken in description/patterns pairs, and a trailing unpaired part is dropped. For
// "T|*.txt;;*.log|All", the parts are "T", "*.txt;;*.log" and "All": the pair gives the patterns
// *.txt and *.log (the empty one is skipped), and "All" has no partner.
std::vector<DialogFilterEntry> ParseDialogFilter(const std::u16string& filter) {
  std::vector<DialogFilterEntry> entries;
  if (filter.empty()) return entries;
  std::vector<std::u16string> parts = Split(filter, u'|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    DialogFilterEntry entry;
    entry.description = parts[i];
    for (std::u16string& p : Split(parts[i + 1], u';'))
      if (!p.empty()) entry.patterns.push_back(std::move(p));
    if (!entry.patterns.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

void SetFileDialogHandler(FileDialogHandler handler) {
  std::lock_guard<std::mutex> lock(handlerLock);
  dialogHandler = std::move(handler);
}

bool FileDialogShow(rg_TongYongDuiHuaKuang& dialog, WindowHandle owner) {
  // Cleared first so that a cancelled or replaced dialog never returns files from an earlier show.
  dialog.chosen.clear();
  FileDialogHandler handler;
  {
    std::lock_guard<std::mutex> lock(handlerLock);
    // The handler is copied so that it runs unlocked; it may itself call SetFileDialogHandler
    // without deadlocking.
    handler = dialogHandler;
  }
  if (handler) {
    bool ok = handler(dialog, owner);
    // A handler's true counts only when it also filled chosen.
    if (ok && !dialog.chosen.empty()) dialog.fileName = dialog.chosen.front();
    return ok && !dialog.chosen.empty();
  }
  // Without a QApplication no widget can be built, so the call answers as if cancelled.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  if (owner == 0) owner = AppMainWindow();
  // When the handle names no control, the dialog opens without a parent.
  WinControl* control = ControlFromHandle(owner);
  QFileDialog box(control ? control->Widget() : nullptr, ToQString(dialog.title),
                  ToQString(dialog.initialFolder));
  QStringList filters;
  for (const DialogFilterEntry& entry : ParseDialogFilter(dialog.filter)) {
    QStringList patterns;
    for (const std::u16string& p : entry.patterns) patterns << QtPattern(p);
    filters << ToQString(entry.description) + QStringLiteral(" (") +
                   patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  box.setOption(QFileDialog::DontUseNativeDialog);  // the list's texts below are the widgets'
  // The proxy is a child of the box and goes with it.
  box.setProxyModel(new LocaleTextsModel(&box));
  // The descriptions carry their patterns already ("全部文件(*.*)"): Qt's own " (*)" after them
  // is matched, not shown.
  box.setOption(QFileDialog::HideNameFilterDetails);
  if (!filters.isEmpty()) {
    box.setNameFilters(filters);
    // Clamps the 1-based filterIndex to the list: 0 selects the first filter, and 5 with two
    // filters selects the second.
    int index = std::max(1, std::min<int>(dialog.filterIndex, static_cast<int>(filters.size())));
    box.selectNameFilter(filters[index - 1]);
  }
  // Mode 1 saves; any other value opens.
  if (dialog.mode == 1) {
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    if (!dialog.fileName.empty()) box.selectFile(ToQString(dialog.fileName));
  } else {
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(dialog.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  // Room for the name, size, type and date columns at the factor's font; the screen fit keeps it
  // on a small screen.
  const double factor = DpiScaleFactor();
  box.resize(static_cast<int>(std::lround(kDialogDesignWidth * factor)),
             static_cast<int>(std::lround(kDialogDesignHeight * factor)));
  // Fits the first tree view found: the name column takes the spare width and the other columns
  // fit their contents.
  if (auto* view = box.findChild<QTreeView*>()) {
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  if (box.exec() != QDialog::Accepted) return false;
  for (const QString& file : box.selectedFiles()) dialog.chosen.push_back(FromQString(file));
  if (dialog.chosen.empty()) return false;
  // The first of the selected files becomes fileName, as it does in the handler path.
  dialog.fileName = dialog.chosen.front();
  return true;
}
