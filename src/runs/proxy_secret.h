// Proxy passwords out of the configuration file: a proxy text "address,user,password" is stored
// without its password, the password goes to the system keyring, and the box shows it masked.
#pragma once

#include <string>

// Where secrets are kept; the default is the system keyring (tests install a fake).
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Empty when nothing is stored or the store cannot be reached.
  virtual std::u16string ReadSecret(const std::u16string& key) = 0;
  // An empty value removes the secret. False when the store cannot be reached.
  virtual bool WriteSecret(const std::u16string& key, const std::u16string& value) = 0;
};
// The store in use; null restores the system keyring. UI thread.
SecretStore& CurrentSecretStore();
void SetSecretStore(SecretStore* store);

// One named secret of a panel's settings (a proxy password, a cloud key), kept in the store and
// out of the configuration file. UI thread.
class KeptSecret {
 public:
  explicit KeptSecret(std::u16string key) : key_(std::move(key)) {}
  // After the section was loaded. iniValue is what the file held in the clear (an older version
  // wrote it there): it moves to the store; when the store refuses it, it stays in the file
  // (KeepInFile) and the operator is told once. An empty iniValue reads the store. Returns the
  // secret.
  std::u16string Load(const std::u16string& iniValue);
  // When the section is saved: the store remembers a changed value. When the store refuses, the
  // value lives for this session only and the operator is told once.
  void Save(const std::u16string& value);
  // True while value is a clear-text value of the file that could not be moved: it is written
  // back as it was, never dropped before it is kept elsewhere.
  bool KeepInFile(const std::u16string& value) const {
    return !unmovedFileValue_.empty() && value == unmovedFileValue_;
  }

 private:
  std::u16string key_;
  std::u16string stored_;            // what the store holds, as far as this session knows
  std::u16string unmovedFileValue_;  // a clear-text value of the file the store refused
};

// The notice's text.
inline constexpr char16_t kSecretNotKeptNotice[] =
    u"无法使用系统密钥环：密码只在本次运行期间有效，不会被记住。";
// The notice is a message box titled "信息:", shown once per process; this lets it be shown again
// (tests).
void ResetSecretNotice();

// What the box shows in place of a password.
inline constexpr char16_t kMaskedPassword[] = u"******";

// True for a text that carries a proxy (not empty, not "无", not one of the hint items).
bool IsProxyText(const std::u16string& text);
// The password part (third part) of a proxy text; empty when there is none.
std::u16string ProxyPassword(const std::u16string& text);
// The text with the password part replaced (an empty password drops the part).
std::u16string ProxyWithPassword(const std::u16string& text, const std::u16string& password);
