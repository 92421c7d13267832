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

// What the box shows in place of a password.
inline constexpr char16_t kMaskedPassword[] = u"******";

// True for a text that carries a proxy (not empty, not "无", not one of the hint items).
bool IsProxyText(const std::u16string& text);
// The password part (third part) of a proxy text; empty when there is none.
std::u16string ProxyPassword(const std::u16string& text);
// The text with the password part replaced (an empty password drops the part).
std::u16string ProxyWithPassword(const std::u16string& text, const std::u16string& password);
