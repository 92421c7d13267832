/*
 * Real implementations of special folders, mount listing, trash, no-replace rename and opening a
 * folder. Each public function copies the installed FolderPlaces under a mutex, then calls that
 * member when it is set and the real implementation otherwise, so providers run unlocked. Folder
 * texts come from FolderText: a cleaned path with one trailing "/", or empty when the path is not
 * an existing folder. The mount list starts with the root and the home folder, then adds the
 * mounted volumes that pass IsBrowsableMount, skipping any root already listed.
 */
#include "platform/folder_places.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/core/desktop.h"
#include "platform/core/text.h"

namespace {

QString Q(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
std::u16string U16(const QString& text) { return text.toStdU16String(); }

// "/home/u/Docs/" cleans to "/home/u/Docs" and gets "/" back; "/" cleans to "/" and already ends
// with it.
std::u16string FolderText(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isDir()) return {};
  std::u16string text = U16(QDir::cleanPath(path));
  if (text.empty() || text.back() != u'/') text += u'/';
  return text;
}

// The first existing folder of the candidates.
std::u16string FirstFolder(const QStringList& candidates) {
  for (const QString& c : candidates) {
    std::u16string text = FolderText(c);
    if (!text.empty()) return text;
  }
  return {};
}

// Each case is empty when its location is not an existing folder. kFavourites is always empty.
// Fonts try Qt's font locations first, then /usr/share/fonts.
std::u16string RealSpecialFolder(SpecialFolder which) {
  using SP = QStandardPaths;
  switch (which) {
    case SpecialFolder::kDesktop:
      return FolderText(SP::writableLocation(SP::DesktopLocation));
    case SpecialFolder::kDocuments:
      return FolderText(SP::writableLocation(SP::DocumentsLocation));
    case SpecialFolder::kFavourites:
      return {};
    case SpecialFolder::kFonts:
      return FirstFolder(SP::standardLocations(SP::FontsLocation) +
                         QStringList{QStringLiteral("/usr/share/fonts")});
    case SpecialFolder::kStartMenu:
      return FolderText(SP::writableLocation(SP::ApplicationsLocation));
    case SpecialFolder::kPrograms:
      return FolderText(QStringLiteral("/usr/share/applications"));
    case SpecialFolder::kStartup:
      return FolderText(SP::writableLocation(SP::GenericConfigLocation) +
                        QStringLiteral("/autostart"));
    case SpecialFolder::kAppData:
      return FolderText(SP::writableLocation(SP::GenericDataLocation));
    case SpecialFolder::kSystemRoot:
      return FolderText(QStringLiteral("/usr"));
    case SpecialFolder::kSystemBinary:
      return FolderText(QStringLiteral("/usr/bin"));
    case SpecialFolder::kTemp:
      return FolderText(QDir::tempPath());
  }
  // Reached only for a value outside the enumeration.
  return {};
}

bool StartsWith(const std::u16string& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

std::vector<MountPlace> RealMounts() {
  std::vector<MountPlace> places;
  // The first entry for a root wins, so the system root and the home folder keep their labels when
  // the volume list repeats them; the order is root, home, then volumes in Qt's order.
  auto add = [&places](std::u16string label, std::u16string root, bool system) {
    for (const MountPlace& p : places)
      if (p.root == root) return;
    places.push_back({std::move(label), std::move(root), system});
  };
  add({}, u"/", true);
  const std::u16string home = FolderText(QDir::homePath());
  // The home label is the home folder's own name; a home at "/" is already covered by the root
  // entry.
  if (!home.empty() && home != u"/") add(U16(QDir(QDir::homePath()).dirName()), home, false);
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    std::u16string root = FolderText(volume.rootPath());
    if (root.empty()) continue;
    if (!IsBrowsableMount(root, U16(QString::fromUtf8(volume.fileSystemType())),
                          U16(QString::fromUtf8(volume.device()))))
      continue;
    std::u16string label = U16(volume.name());
    // Volumes without a name take the last folder name of their root.
    if (label.empty()) label = U16(QDir(volume.rootPath()).dirName());
    add(std::move(label), std::move(root), false);
  }
  return places;
}

bool RealMoveToTrash(const std::u16string& path) {
  if (path.empty()) return false;
  QString p = Q(path);
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  if (!QFileInfo::exists(p)) return false;
  return QFile::moveToTrash(p);
}

bool RealRename(const std::u16string& from, const std::u16string& to) {
  const std::string a = TextToUtf8(from), b = TextToUtf8(to);
  // An empty text on either side fails without touching the disk.
  if (a.empty() || b.empty()) return false;
  // With RENAME_NOREPLACE the kernel fails the rename when the target exists, in one step; EINVAL
  // or ENOSYS means the file system or kernel lacks the flag, and any other error is a real
  // failure.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace switch: test first (the small race is theirs).
  struct stat st {};
  // lstat also finds a dangling symbolic link at the target, so it is never replaced.
  if (::lstat(b.c_str(), &st) == 0) return false;
  return std::rename(a.c_str(), b.c_str()) == 0;
}

bool RealOpenFolder(const std::u16string& folder) {
  if (folder.empty() || !QFileInfo(Q(folder)).isDir()) return false;
  // The folder is handed to the desktop as a fully encoded file URL.
  return OpenWithDesktop(U16(QUrl::fromLocalFile(Q(folder)).toString(QUrl::FullyEncoded)));
}

std::mutex placesLock;
FolderPlaces installed;

// Returns a copy so that provider functions run without the lock and may install another provider.
FolderPlaces Current() {
  std::lock_guard<std::mutex> guard(placesLock);
  return installed;
}

}  // namespace

// Checked in order: the root is always browsable; the system prefixes and /run (except /run/media)
// are not; pseudo file system types are not; snapshots are not; anything else needs a /dev/ device
// or a /media, /run/media or /mnt root. "/home/" on /dev/sda2 passes, "/run/user/1000/" does not,
// and "/mnt/share/" on a network device passes by its root.
bool IsBrowsableMount(const std::u16string& root, const std::u16string& fileSystemType,
                      const std::u16string& device) {
  if (root == u"/") return true;
  for (std::u16string_view hidden :
       {u"/proc/", u"/sys/", u"/dev/", u"/snap/", u"/boot/", u"/var/", u"/tmp/", u"/etc/"})
    if (StartsWith(root, hidden)) return false;
  if (StartsWith(root, u"/run/") && !StartsWith(root, u"/run/media/")) return false;
  for (std::u16string_view pseudo :
       {u"proc",    u"sysfs",       u"tmpfs",   u"devtmpfs",   u"devpts",    u"cgroup",  u"cgroup2",
        u"overlay", u"squashfs",    u"autofs",  u"securityfs", u"debugfs",   u"tracefs", u"mqueue",
        u"pstore",  u"binfmt_misc", u"fusectl", u"configfs",   u"hugetlbfs", u"nsfs"})
    if (fileSystemType == pseudo) return false;
  // Snapshots of copy-on-write file systems.
  if (root.find(u"/.snapshots") != std::u16string::npos) return false;
  return StartsWith(device, u"/dev/") || StartsWith(root, u"/media/") ||
         StartsWith(root, u"/run/media/") || StartsWith(root, u"/mnt/");
}

std::u16string SpecialFolderPath(SpecialFolder which) {
  FolderPlaces p = Current();
  return p.specialFolder ? p.specialFolder(which) : RealSpecialFolder(which);
}

std::vector<MountPlace> ListMountPlaces() {
  FolderPlaces p = Current();
  return p.mounts ? p.mounts() : RealMounts();
}

bool MoveToTrash(const std::u16string& path) {
  FolderPlaces p = Current();
  return p.moveToTrash ? p.moveToTrash(path) : RealMoveToTrash(path);
}

bool RenameNoReplace(const std::u16string& from, const std::u16string& to) {
  FolderPlaces p = Current();
  return p.rename ? p.rename(from, to) : RealRename(from, to);
}

bool OpenFolderWithDesktop(const std::u16string& folder) {
  FolderPlaces p = Current();
  return p.openFolder ? p.openFolder(folder) : RealOpenFolder(folder);
}

// Replaces the whole provider; each empty member falls back to its real service on its own.
void SetFolderPlaces(FolderPlaces places) {
  std::lock_guard<std::mutex> guard(placesLock);
  installed = std::move(places);
}
