#include "web/shell_open.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <mutex>

#include "platform/core/desktop.h"

namespace {

std::mutex searchHostLock;
std::u16string searchHost = u"bing.com";

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Web addresses go to the default browser; only http and https are handed over, so that a text
// from outside cannot make the desktop run another scheme's handler.
bool OpenAddress(const std::u16string& address) {
  QUrl url(ToQString(address), QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https")) return false;
  return OpenWithDesktop(url.toString(QUrl::FullyEncoded).toStdU16String());
}

// A program (an executable file, or any target given parameters) is started with an argument
// list, never through a shell; files and folders are opened with their desktop application.
bool OpenLocal(const std::u16string& target, const std::u16string& parameters) {
  if (target.empty()) return false;
  QFileInfo info(ToQString(target));
  if (!info.exists()) return false;
  if (!parameters.empty() || (info.isFile() && info.isExecutable())) {
    if (!info.isFile() || !info.isExecutable()) return false;
    return QProcess::startDetached(info.absoluteFilePath(),
                                   QProcess::splitCommand(ToQString(parameters)));
  }
  return OpenWithDesktop(
      QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded).toStdU16String());
}

}  // namespace

void SetShellSearchHost(const std::u16string& host) {
  std::lock_guard guard(searchHostLock);
  searchHost = host;
}

std::u16string ShellSearchHost() {
  std::lock_guard guard(searchHostLock);
  return searchHost;
}

int OpenWithShell(std::u16string& target, const std::u16string& parameters, int /*unused*/,
                  int quiet) {
  bool opened = false;
  const bool isAddress = target.find(u"://") != std::u16string::npos;
  try {
    if (isAddress) {
      const std::u16string host = ShellSearchHost();
      if (!host.empty()) {
        const std::u16string longForm = u"://www." + host + u"/";
        const std::u16string shortForm = u"://" + host + u"/";
        for (size_t at = target.find(longForm); at != std::u16string::npos;
             at = target.find(longForm, at + shortForm.size()))
          target.replace(at, longForm.size(), shortForm);
      }
      opened = OpenAddress(target);
    } else {
      opened = OpenLocal(target, parameters);
    }
  } catch (...) {
    opened = false;
  }
  if (opened) return 1;
  if (!quiet) {
    ClipboardSetText(target);
    ShowMessageBox(u"打开失败：" + target + u"\r\n\r\n已将该地址复制，请手动到我的电脑粘贴打开！",
                   kMbIconInformation, u"信息:", kNoOwnerWindow);
  }
  return 0;
}
