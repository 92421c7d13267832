/*
 * Keeps proxy passwords and other named secrets in the system keyring through QtKeychain, behind a
 * store that can be swapped, and splits proxy texts into address, user and password.
 * KeptSecret::Load moves a clear-text file value into the store or remembers it as unmoved; Save
 * writes only changed values. A store that refuses a write shows one notice per process. Each
 * keyring job runs to its end before the call returns, by spinning a local event loop that also
 * dispatches other events meanwhile.
 */
#include "runs/proxy_secret.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <atomic>

#include "platform/core/desktop.h"

namespace {
const QString kService = QStringLiteral("picture_collector");

QString ToQ(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs a keyring job to its end on the UI thread's loop.
bool RunJob(QKeychain::Job& job) {
  // The jobs live on the stack, so they must not delete themselves after finishing.
  job.setAutoDelete(false);
  QEventLoop loop;
  // Connected before start so the finished signal ends the loop.
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  return job.error() == QKeychain::NoError;
}

class KeyringStore : public SecretStore {
 public:
  std::u16string ReadSecret(const std::u16string& key) override {
    // Without an application object no loop can run, so the store counts as unreachable.
    if (!QCoreApplication::instance()) return {};
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(ToQ(key));
    if (!RunJob(job)) return {};
    return job.textData().toStdU16String();
  }
  bool WriteSecret(const std::u16string& key, const std::u16string& value) override {
    if (!QCoreApplication::instance()) return false;
    if (value.empty()) {
      QKeychain::DeletePasswordJob job(kService);
      job.setKey(ToQ(key));
      // Removal reports success whatever the job's outcome.
      RunJob(job);
      return true;
    }
    QKeychain::WritePasswordJob job(kService);
    job.setKey(ToQ(key));
    job.setTextData(ToQ(value));
    return RunJob(job);
  }
};

SecretStore* installedStore = nullptr;

// The parts of a proxy text split at ",".
struct Parts {
  std::u16string address, user, password;
  int count = 0;
};
// Only the first two commas split: "h:1,u,p,q" gives address "h:1", user "u", password "p,q",
// count 3; "h:1" gives count 1.
Parts Split(const std::u16string& text) {
  Parts parts;
  std::u16string* fields[] = {&parts.address, &parts.user, &parts.password};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = i < 2 ? text.find(u',', start) : std::u16string::npos;
    *fields[i] =
        text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    parts.count = i + 1;
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return parts;
}
}  // namespace

namespace {
// exchange makes the first caller alone show the notice.
std::atomic<bool> noticeShown{false};

void NoticeOnce() {
  if (noticeShown.exchange(true)) return;
  ShowMessageBox(kSecretNotKeptNotice, kMbIconInformation, u"信息:");
}
}  // namespace

void ResetSecretNotice() { noticeShown = false; }

std::u16string KeptSecret::Load(const std::u16string& iniValue) {
  // An empty file value means the secret already lives in the store; it is read and remembered as
  // stored.
  if (iniValue.empty()) return stored_ = CurrentSecretStore().ReadSecret(key_);
  if (CurrentSecretStore().WriteSecret(key_, iniValue)) {
    stored_ = iniValue;
    unmovedFileValue_.clear();
  } else {
    unmovedFileValue_ = iniValue;
    NoticeOnce();
  }
  // Either way the file's value is the secret for this session.
  return iniValue;
}

void KeptSecret::Save(const std::u16string& value) {
  // Unchanged values, and an unmoved file value that stays in the file, are not written again.
  if (value == stored_ || KeepInFile(value)) return;
  if (CurrentSecretStore().WriteSecret(key_, value))
    stored_ = value;
  else
    NoticeOnce();
}

SecretStore& CurrentSecretStore() {
  static KeyringStore keyring;
  return installedStore ? *installedStore : keyring;
}

void SetSecretStore(SecretStore* store) { installedStore = store; }

bool IsProxyText(const std::u16string& text) {
  return !text.empty() && text != u"无" && text.find(u"代理") == std::u16string::npos;
}

std::u16string ProxyPassword(const std::u16string& text) {
  return IsProxyText(text) ? Split(text).password : std::u16string();
}

std::u16string ProxyWithPassword(const std::u16string& text, const std::u16string& password) {
  if (!IsProxyText(text)) return text;
  Parts parts = Split(text);
  std::u16string result = parts.address;
  // "h,u,old" with "new" gives "h,u,new", with "" gives "h,u"; "h" with "p" gives "h,,p", and with
  // "" stays "h".
  if (parts.count >= 2 || !password.empty()) result += u"," + parts.user;
  if (!password.empty()) result += u"," + password;
  return result;
}
