#include "foundation/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <random>
#include <system_error>

#include "foundation/text_classes.h"
#include "foundation/text_utils.h"
#include "foundation/ui_hooks.h"
#include "foundation/url_parts.h"
#include "platform/core/desktop.h"
#include "platform/core/runtime.h"
#include "platform/core/text.h"

namespace {

constexpr int kMaxNameUnits = 200;    // the system's own limit on a name, in UTF-16 units
constexpr int kMaxNameBytes = 255;    // the file system's limit on one name, in UTF-8 bytes
constexpr size_t kMaxExtension = 16;  // longer tails after a "." are not taken for an extension

size_t Utf8Length(std::u16string_view s) {
  size_t bytes = 0;
  for (size_t i = 0; i < s.size();) {
    int units;
    bytes += Utf8Bytes(s, i, units);
    i += units;
  }
  return bytes;
}

// The longest prefix within both budgets that does not end between the halves of a pair.
size_t FittingPrefix(std::u16string_view s, size_t maxUnits, size_t maxBytes) {
  size_t i = 0, bytes = 0;
  while (i < s.size()) {
    int units;
    int b = Utf8Bytes(s, i, units);
    if (i + units > maxUnits || bytes + b > maxBytes) break;
    bytes += b;
    i += units;
  }
  return i;
}

// Cuts a name to the budgets; a short extension after the last "." survives the cut.
void FitName(std::u16string& name, size_t maxUnits, size_t maxBytes, bool keepExtension) {
  if (name.size() <= maxUnits && Utf8Length(name) <= maxBytes) return;
  std::u16string extension;
  size_t dot = name.rfind(u'.');
  if (keepExtension && dot != std::u16string::npos && dot > 0 && name.size() - dot > 1 &&
      name.size() - dot - 1 <= kMaxExtension && name.find(u' ', dot) == std::u16string::npos)
    extension = name.substr(dot);
  std::u16string_view stem(name.data(), name.size() - extension.size());
  size_t stemUnits = maxUnits - extension.size();
  size_t stemBytes = maxBytes - Utf8Length(extension);
  name = std::u16string(stem.substr(0, FittingPrefix(stem, stemUnits, stemBytes))) + extension;
  // A cut can leave dots alone: ".." must not come out of it. Full-width dots are longer in
  // UTF-8, so the name is cut again.
  if (IsDotName(name)) {
    std::replace(name.begin(), name.end(), u'.', u'\uFF0E');
    name.resize(FittingPrefix(name, maxUnits, maxBytes));
  }
}

std::string Native(const std::u16string& path) { return TextToUtf8(path); }

std::u16string FromNative(const std::string& path) { return Utf8ToText(path); }

std::u16string FromQt(const QString& s) { return s.toStdU16String(); }

// The executable's folder (no trailing "/"), empty when it cannot be read.
std::u16string ExecutableDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return FromNative(path.substr(0, slash));
}

// "|"-separated patterns, each trimmed of codes 0-32 and U+3000, empty ones dropped.
std::vector<std::u16string> SplitPatterns(const std::u16string& list) {
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t bar = list.find(u'|', start);
    if (bar == std::u16string::npos) bar = list.size();
    const std::u16string_view item =
        TrimListBlanks(std::u16string_view(list).substr(start, bar - start));
    if (!item.empty()) out.emplace_back(item);
    start = bar + 1;
  }
  return out;
}

// Wildcards as the system's directory search knows them: "*" any run, "?" one character, letters
// compared without regard to ASCII case, and "*.*" for every name.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == u"*.*") pattern = u"*";
  size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool IsDirectoryEntry(int dirFd, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  struct stat st;
  return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

int ItemCount(const rg_DorvaneWenBenShuZuLei& array) {
  return static_cast<int>(array.index.size() / 8);
}

// Shared walk of ListFileNames and ListSubdirectoryNames.
int ListEntries(const std::u16string& folder, const std::u16string& pattern,
                rg_DorvaneWenBenShuZuLei& output, int deduplicate,
                std::unordered_set<std::u16string>* taken, bool folders) {
  output.prefix = WithTrailingBackslash(folder);
  DIR* dir = opendir(Native(folder).c_str());
  if (!dir) return 0;
  std::unordered_set<std::u16string> ownSet;
  if (deduplicate && !taken) taken = &ownSet;
  int appended = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string bare = entry->d_name;
    if (bare == "." || bare == "..") continue;
    bool isDir = IsDirectoryEntry(dirfd(dir), entry);
    // Sub-folder lists leave hidden folders out; file lists keep hidden files.
    if (folders ? (!isDir || bare[0] == '.') : isDir) continue;
    std::u16string name = FromNative(bare);
    if (!MatchesPattern(name, pattern)) continue;
    if (deduplicate && !taken->insert(name).second) continue;
    PackedTextArrayAdd(output, name);
    if (++appended % 5000 == 0) PumpMessages();
  }
  closedir(dir);
  return ItemCount(output);
}

std::atomic<SaveStep> saveFault{SaveStep::kNone};
std::atomic<SaveStepRecorder> saveRecorder{nullptr};

void Record(SaveStep step, const std::string& target) {
  if (SaveStepRecorder recorder = saveRecorder.load(std::memory_order_relaxed))
    recorder(step, target.c_str());
}

bool Faulty(SaveStep step) {
  if (saveFault.load(std::memory_order_relaxed) != step) return false;
  errno = step == SaveStep::kWrite ? ENOSPC : EIO;
  return true;
}

// Every byte to the descriptor, a write interrupted by a signal tried again.
bool WriteAllTo(int fd, const ByteBuffer& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = Faulty(SaveStep::kWrite) ? -1 : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Flushes a folder's entries (a rename in it) to the disk.
void SyncFolder(const std::string& folder) {
  int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  fsync(dirFd);
  close(dirFd);
}

// Writes the bytes to a new file beside the target and renames it over the target; durable, the
// file (and a replaced file's folder) is flushed to the disk first. existing is what the target
// is now (followed through a link), or null when there is none.
bool WriteThroughTemporary(const std::string& target, const ByteBuffer& bytes, bool durable,
                           const struct stat* existing) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    char suffix[32];
    snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temporary = folder + ".pcsave-" + suffix + ".tmp";
    fd = Faulty(SaveStep::kCreate)
             ? -1
             : open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  const bool replacing = existing && S_ISREG(existing->st_mode);
  if (replacing) fchmod(fd, existing->st_mode & 0666);
  bool ok = WriteAllTo(fd, bytes);
  // The data must be on the disk before the rename makes it the target's.
  if (ok && durable && (Faulty(SaveStep::kSync) || fsync(fd) != 0)) ok = false;
  if (ok && durable) Record(SaveStep::kSync, target);
  if (close(fd) != 0) ok = false;
  if (ok && !Faulty(SaveStep::kRename) && rename(temporary.c_str(), target.c_str()) == 0) {
    Record(SaveStep::kRename, target);
    // A replaced file's old content is gone once the rename is on the disk: make it so now.
    if (replacing && durable) SyncFolder(folder);
    return true;
  }
  unlink(temporary.c_str());
  return false;
}

}  // namespace

void SetSaveFault(SaveStep step) { saveFault.store(step); }
void SetSaveStepRecorder(SaveStepRecorder recorder) { saveRecorder.store(recorder); }

namespace {

void CollectDropped(int& answer, const rg_DorvaneWenBenShuZuLei& paths, std::u16string& result,
                    const std::u16string& patterns, WindowHandle ownerWindow, int namesOnly,
                    bool fromListing) {
  PumpMessages();
  const int count = ItemCount(paths);
  for (int i = 0; i < count; ++i) {
    std::u16string path = PackedTextArrayGet(paths, i);
    struct stat st;
    if (stat(Native(path).c_str(), &st) != 0) continue;  // gone since the drop: nothing to add
    if (!S_ISDIR(st.st_mode)) {
      if (!result.empty()) result += u"\r\n";
      result += namesOnly ? PathFileTitlePart(path, 1) : path;
      continue;
    }
    // A linked folder met inside a tree may lead back to an ancestor: only dropped ones are read.
    if (fromListing && IsSymbolicLink(path)) continue;
    if (answer == 0) {
      int reply = ShowMessageBox(
          u"你的拖放中存在目录，请选择操作：\r\n\r\n选【是】读取目录下的文件\r\n"
          u"选【否】读取目录及子目录下文件\r\n选【取消】忽略目录",
          kMbYesNoCancel | kMbIconQuestion, u"信息:", ownerWindow);
      answer = reply == kIdYes ? 1 : reply == kIdNo ? 2 : 3;
    }
    if (answer == 3) continue;
    rg_DorvaneWenBenShuZuLei found;
    ListFilesByPatterns(path, patterns, found, 0);
    CollectDropped(answer, found, result, patterns, ownerWindow, namesOnly, true);
    if (answer == 2) {
      if (MainWindowCreated()) CallShowTitleCountdownTip(u"正在读取子目录：" + path, u"");
      ListFilesByPatterns(path, u"*.*", found, 1);
      CollectDropped(answer, found, result, patterns, ownerWindow, namesOnly, true);
    }
  }
}

}  // namespace

void FitNameBytes(std::u16string& name) { FitName(name, SIZE_MAX, kMaxNameBytes, true); }

bool IsDotName(std::u16string_view name) {
  if (name.find(u'.') == std::u16string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) { return c == u'.' || c == u' '; });
}

int Utf8Bytes(std::u16string_view s, size_t i, int& units) {
  char16_t c = s[i];
  units = 1;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
    units = 2;
    return 4;
  }
  return 3;
}

std::u16string NormalizePathSeparators(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return path;
}

void MakeValidFileName(std::u16string& text, int keepSeparators) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // Control characters never reach a name: a zero would end it early for the file system.
    if (c < 0x20) continue;
    switch (c) {
      case u'\\':
      case u'/':
        out.push_back(keepSeparators ? u'/' : static_cast<char16_t>(c + 0xFEE0));
        continue;
      case u':':
      case u'*':
      case u'?':
      case u'|':
      case u'<':
      case u'>':
      case u'"':
        out.push_back(static_cast<char16_t>(c + 0xFEE0));
        continue;
      default:
        out.push_back(c);
    }
  }
  if (!keepSeparators) {
    // "." and ".." would name the folder itself or its parent; so would ".. " where trailing
    // blanks and dots are trimmed.
    if (IsDotName(out)) std::replace(out.begin(), out.end(), u'.', u'\uFF0E');
    FitName(out, kMaxNameUnits, kMaxNameBytes, true);
    text = std::move(out);
    return;
  }
  out.resize(FittingPrefix(out, kMaxNameUnits, SIZE_MAX));
  std::u16string joined;
  for (std::u16string& name : SafePathNames(out)) {
    FitName(name, kMaxNameUnits, kMaxNameBytes, false);
    if (!joined.empty()) joined += u'/';
    joined += name;
  }
  text = std::move(joined);
}

std::vector<std::u16string> SafePathNames(std::u16string_view path) {
  std::vector<std::u16string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find(u'/', start);
    if (slash == std::u16string_view::npos) slash = path.size();
    const std::u16string_view name = path.substr(start, slash - start);
    start = slash + 1;
    if (name.empty() || IsDotName(name)) continue;
    names.emplace_back(name);
  }
  return names;
}

std::u16string ValidFileNameCopy(const std::u16string& text, int keepSeparators) {
  std::u16string copy = text;
  MakeValidFileName(copy, keepSeparators);
  return copy;
}

std::u16string WithoutTrailingBackslash(const std::u16string& path) {
  if (!path.empty() && path.back() == u'/') return path.substr(0, path.size() - 1);
  return path;
}

std::u16string WithTrailingBackslash(const std::u16string& path) {
  if (!path.empty() && path.back() == u'/') return path;
  return path + u'/';
}

std::u16string ProgramDirectoryWithoutBackslash() {
  std::u16string executable = ExecutableDirectory();
  if (!executable.empty() && access(Native(executable).c_str(), W_OK) == 0) return executable;
  QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (data.isEmpty() || !QDir().mkpath(data)) return {};
  return WithoutTrailingBackslash(FromQt(data));
}

std::u16string ProgramDirectory() {
  std::u16string folder = ProgramDirectoryWithoutBackslash();
  return folder.empty() ? folder : WithTrailingBackslash(folder);
}

std::u16string ModuleDirectory() {
  std::u16string folder = ExecutableDirectory();
  return folder.empty() ? folder : WithTrailingBackslash(folder);
}

bool IsSymbolicLink(const std::u16string& path) {
  struct stat st;
  return !path.empty() && lstat(Native(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool PathExists(const std::u16string& path) {
  struct stat st;
  return !path.empty() && stat(Native(path).c_str(), &st) == 0;
}

bool DirectoryCreate(const std::u16string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::path native(Native(path));
  std::filesystem::create_directories(native, ec);
  return std::filesystem::is_directory(native, ec);
}

ByteBuffer FileReadAll(const std::u16string& path, bool* ok) {
  if (ok) *ok = false;
  if (path.empty()) return {};
  // Non-blocking, so that a FIFO cannot hold the open; only regular files are read at all (a FIFO
  // or a device such as /dev/zero may never end).
  int fd = open(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {};
  }
  ByteBuffer bytes;
  try {
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        close(fd);
        return {};
      }
      if (n == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  } catch (const std::exception&) {
    // A file larger than the memory there is: a failed read, not the end of the program.
    close(fd);
    return {};
  }
  close(fd);
  if (ok) *ok = true;
  return bytes;
}

namespace {

// A new file, whole or not at all, without a temporary name: the bytes go to an unnamed file in
// the target's folder, which takes the target's name only once it is complete (durable: once it is
// on the disk). Costs the folder one entry where a temporary name costs it three changes. 1 when
// saved, 0 when a step failed (nothing is left), -1 when the target exists or the file system
// has no unnamed files: the caller then saves through a temporary name.
int WriteNewThroughUnnamed(const std::string& target, const ByteBuffer& bytes, bool durable) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int fd =
      Faulty(SaveStep::kCreate) ? -1 : open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? -1 : 0;
  bool ok = WriteAllTo(fd, bytes);
  if (ok && durable && (Faulty(SaveStep::kSync) || fsync(fd) != 0)) ok = false;
  if (ok && durable) Record(SaveStep::kSync, target);
  int reason = 0;
  if (ok && Faulty(SaveStep::kRename)) {
    ok = false;
    reason = errno;
  } else if (ok) {
    // Linking the descriptor itself needs a kernel that lets its opener do so (6.10 on) or a
    // privilege; otherwise it is linked by its name under /proc, which costs a path lookup more.
    static std::atomic<bool> byDescriptor{true};
    int linked = -1;
    if (byDescriptor.load(std::memory_order_relaxed)) {
      linked = linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
      if (linked != 0 && (errno == ENOENT || errno == EPERM || errno == EINVAL)) {
        byDescriptor.store(false, std::memory_order_relaxed);
      } else if (linked != 0) {
        reason = errno;
      }
    }
    if (linked != 0 && reason == 0) {
      char self[32];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
      linked = linkat(AT_FDCWD, self, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0) reason = errno;
    }
    ok = linked == 0;
  }
  close(fd);
  if (ok) {
    Record(SaveStep::kRename, target);
    return 1;
  }
  // A taken name is replaced through a temporary name; a missing /proc falls back the same way.
  return reason == EEXIST || reason == ENOENT ? -1 : 0;
}

int WriteFileWhole(const std::u16string& path, const ByteBuffer& bytes, bool durable,
                   bool followLink) {
  if (path.empty()) return 0;
  std::string target = Native(path);
  // A new file (the common case of a download) needs no look at the target first; a name that is
  // taken (a link included: a link is never written through) goes the way below.
  if (const int saved = WriteNewThroughUnnamed(target, bytes, durable); saved >= 0) return saved;
  // One look at the target: each look at a name waits for the folder's lock, which parallel saves
  // into one folder take in turn.
  struct stat st;
  bool exists = lstat(target.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    if (!followLink) {
      // The rename puts the new file in the link's place; the file it named stays as it was.
      exists = false;
    } else {
      // The user's own link: the file it names is replaced and the link stays.
      char resolved[PATH_MAX];
      if (realpath(target.c_str(), resolved)) target = resolved;
      exists = stat(target.c_str(), &st) == 0;
    }
  }
  // The rename could replace a file that may not be written; like a write in place, leave it.
  if (exists && access(target.c_str(), W_OK) != 0) return 0;
  return WriteThroughTemporary(target, bytes, durable, exists ? &st : nullptr) ? 1 : 0;
}

int SaveWhole(const std::u16string& path, const ByteBuffer& bytes, bool followLink) {
  if (path.empty()) return 0;
  std::u16string folder = PathDirectoryPart(path, 1);
  // A folder that cannot be made fails the write below.
  if (!folder.empty() && !PathExists(folder)) (void)DirectoryCreate(folder);
  // A second try covers a passing fault, as the retry of the old writer did.
  for (int attempt = 0; attempt < 2; ++attempt)
    if (WriteFileWhole(path, bytes, true, followLink)) return 1;
  return 0;
}

// The names of folder below root, or false when folder is neither root nor below it or a name
// on the way is "." or "..". Empty names (doubled "/") are skipped.
bool NamesBelow(const std::u16string& folder, const std::u16string& root,
                std::vector<std::u16string>& names) {
  const std::u16string base = WithoutTrailingBackslash(root);
  const std::u16string path = WithoutTrailingBackslash(folder);
  if (base.empty() || !path.starts_with(base)) return false;
  if (path.size() > base.size() && path[base.size()] != u'/') return false;
  std::u16string_view rest = std::u16string_view(path).substr(base.size());
  names.clear();
  size_t start = 0;
  while (start <= rest.size()) {
    size_t slash = rest.find(u'/', start);
    if (slash == std::u16string_view::npos) slash = rest.size();
    std::u16string_view name = rest.substr(start, slash - start);
    start = slash + 1;
    if (name.empty()) continue;
    if (name == u"." || name == u"..") return false;
    names.emplace_back(name);
  }
  return true;
}

// The walk of FolderStaysInside and DirectoryCreateInside.
bool WalkFoldersInside(const std::u16string& folder, const std::u16string& root, bool create) {
  std::vector<std::u16string> names;
  if (!NamesBelow(folder, root, names)) return false;
  std::string current = Native(WithoutTrailingBackslash(root));
  if (create && !PathExists(WithoutTrailingBackslash(root)) &&
      !DirectoryCreate(WithoutTrailingBackslash(root)))
    return false;
  char resolved[PATH_MAX];
  // A root that is not there yet holds nothing that could lead out of it.
  if (!realpath(current.c_str(), resolved)) return !create;
  const std::string realRoot = resolved;
  for (const std::u16string& name : names) {
    current += '/';
    current += Native(name);
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      if (!create) return true;  // the rest is made as real folders
      if (mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) return false;
      if (lstat(current.c_str(), &st) != 0) return false;
    }
    if (S_ISDIR(st.st_mode)) continue;
    if (!S_ISLNK(st.st_mode)) return false;
    // A link must lead to a folder inside the root, whatever links it passes through.
    if (!realpath(current.c_str(), resolved)) return false;
    const std::string target = resolved;
    const bool inside = target == realRoot || (target.starts_with(realRoot) &&
                                               (realRoot == "/" || target[realRoot.size()] == '/'));
    if (!inside || stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

}  // namespace

int FileWriteAll(const std::u16string& path, const ByteBuffer& bytes) {
  return WriteFileWhole(path, bytes, true, false);
}

int FileWriteAllUnsynced(const std::u16string& path, const ByteBuffer& bytes) {
  return WriteFileWhole(path, bytes, false, false);
}

int SaveBytesToFile(const std::u16string& path, const ByteBuffer& bytes) {
  return SaveWhole(path, bytes, false);
}

int SaveSettingsFile(const std::u16string& path, const ByteBuffer& bytes) {
  return SaveWhole(path, bytes, true);
}

int CreateFileAnew(const std::u16string& path) {
  if (path.empty()) return -1;
  const std::string name = Native(path);
  // Whatever stood at the name (a link, a hard link to a file elsewhere, an old file) is taken
  // away rather than written: O_EXCL with O_NOFOLLOW never opens an existing name, so a link or
  // file put back in between makes the next round remove it again, and a few rounds give up.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    if (unlink(name.c_str()) != 0 && errno != ENOENT) return -1;  // a folder stays
  }
  return -1;
}

std::FILE* CreateStreamAnew(const std::u16string& path) {
  int fd = CreateFileAnew(path);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}

bool FolderStaysInside(const std::u16string& folder, const std::u16string& root) {
  return WalkFoldersInside(folder, root, false);
}

bool DirectoryCreateInside(const std::u16string& folder, const std::u16string& root) {
  return WalkFoldersInside(folder, root, true);
}

std::vector<std::u16string> ListLogicalDrives() {
  std::vector<std::u16string> roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady())
      roots.push_back(WithTrailingBackslash(FromQt(volume.rootPath())));
  return roots;
}

int ListFilesByPatterns(const std::u16string& folder, const std::u16string& patterns,
                        rg_DorvaneWenBenShuZuLei& output, int listFolders) {
  if (folder.empty()) return 0;
  std::vector<std::u16string> list = SplitPatterns(patterns);
  PackedTextArrayClear(output, 2000);
  const int deduplicate = list.size() >= 2 ? 1 : 0;
  std::unordered_set<std::u16string> taken;
  for (const std::u16string& pattern : list) {
    if (listFolders)
      ListSubdirectoryNames(folder, pattern, output, deduplicate, &taken);
    else
      ListFileNames(folder, pattern, output, deduplicate, &taken);
  }
  return ItemCount(output);
}

int ListFileNames(const std::u16string& folder, const std::u16string& pattern,
                  rg_DorvaneWenBenShuZuLei& output, int deduplicate,
                  std::unordered_set<std::u16string>* taken) {
  return ListEntries(folder, pattern, output, deduplicate, taken, false);
}

int ListSubdirectoryNames(const std::u16string& folder, const std::u16string& pattern,
                          rg_DorvaneWenBenShuZuLei& output, int deduplicate,
                          std::unordered_set<std::u16string>* taken) {
  return ListEntries(folder, pattern, output, deduplicate, taken, true);
}

int HasSubdirectories(const std::u16string& folder) {
  DIR* dir = opendir(Native(folder).c_str());
  if (!dir) return 0;
  int found = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // ".", ".." and hidden folders
    if (IsDirectoryEntry(dirfd(dir), entry)) {
      found = 1;
      break;
    }
  }
  closedir(dir);
  return found;
}

int IsKeyDown(int virtualKey) {
  // Asked twice as the system always did; the first answer may be stale.
  AsyncKeyDown(virtualKey);
  return AsyncKeyDown(virtualKey) ? 1 : 0;
}

int ByteBufferFindLastChecked(const ByteBuffer& bytes, const ByteBuffer& pattern, int endPosition) {
  if (endPosition < 0 || pattern.empty()) return -1;
  size_t end = std::min(bytes.size(), static_cast<size_t>(endPosition));
  if (pattern.size() > end) return -1;
  auto first = bytes.begin();
  auto found = std::find_end(first, first + end, pattern.begin(), pattern.end());
  return found == first + end ? -1 : static_cast<int>(found - first);
}

std::u16string DroppedPathsToText(const std::vector<std::u16string>& paths,
                                  const std::u16string& patterns, WindowHandle ownerWindow) {
  std::u16string result;
  result.reserve(paths.size() * 50);
  const int namesOnly = IsKeyDown(17);
  int answer = 0;
  rg_DorvaneWenBenShuZuLei dropped;
  PackedTextArrayLoad(dropped, paths);
  CollectDropped(answer, dropped, result, patterns, ownerWindow, namesOnly, false);
  if (answer == 2 && MainWindowCreated()) CallShowTitleCountdownTip(u"", u"");
  return result;
}

void CollectDroppedPaths(int& answer, const rg_DorvaneWenBenShuZuLei& paths, std::u16string& result,
                         const std::u16string& patterns, WindowHandle ownerWindow, int namesOnly) {
  CollectDropped(answer, paths, result, patterns, ownerWindow, namesOnly, false);
}

struct rg_DorvaneWenJianDouXieLei::Handle {
  int fd = -1;
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~Handle() { Close(); }
};

rg_DorvaneWenJianDouXieLei::rg_DorvaneWenJianDouXieLei() : handle_(std::make_shared<Handle>()) {}

bool rg_DorvaneWenJianDouXieLei::OpenForWriting(const std::u16string& path) {
  handle_->Close();
  if (path.empty()) return false;
  handle_->fd = CreateFileAnew(path);
  return handle_->fd >= 0;
}

bool rg_DorvaneWenJianDouXieLei::WriteBytes(const ByteBuffer& bytes) {
  if (handle_->fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(handle_->fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void rg_DorvaneWenJianDouXieLei::Close() { handle_->Close(); }

bool rg_DorvaneWenJianDouXieLei::IsOpen() const { return handle_->fd >= 0; }

void rg_DorvaneWenJianDouXieLei::Reset() { handle_ = std::make_shared<Handle>(); }
