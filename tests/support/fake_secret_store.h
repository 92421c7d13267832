// A keyring for tests: it keeps secrets in memory, or refuses every write as a machine without a
// reachable keyring does, and is installed for one scope.
#pragma once

#include <map>
#include <string>

#include "runs/proxy_secret.h"

class FakeSecretStore : public SecretStore {
 public:
  std::u16string ReadSecret(const std::u16string& key) override {
    auto it = secrets.find(key);
    return it == secrets.end() ? std::u16string() : it->second;
  }
  bool WriteSecret(const std::u16string& key, const std::u16string& value) override {
    ++writes;
    if (refuses) return false;
    secrets[key] = value;
    return true;
  }
  std::map<std::u16string, std::u16string> secrets;
  bool refuses = false;
  int writes = 0;
};

// Installs a store for the scope and lets the once-per-process notice be shown again.
class ScopedSecretStore {
 public:
  explicit ScopedSecretStore(SecretStore& store) {
    SetSecretStore(&store);
    ResetSecretNotice();
  }
  ~ScopedSecretStore() {
    SetSecretStore(nullptr);
    ResetSecretNotice();
  }
  ScopedSecretStore(const ScopedSecretStore&) = delete;
  ScopedSecretStore& operator=(const ScopedSecretStore&) = delete;
};
