/*
 * Supplies the keys of the stored-value forms: first from a provider that the program may install,
 * otherwise from built-in defaults. The provider sits behind a shared pointer guarded by a mutex,
 * so it can be replaced while other threads ask for keys. A key from GetStoredValueKey has the
 * size that StoredValueKeySize states for its id.
 */
#include "crypto/storedvaluekeys.h"

#include <memory>
#include <mutex>

#include "commonlib/base/bindata.h"

namespace {

std::mutex g_providerMutex;
std::shared_ptr<const StoredValueKeyProvider> g_provider;

std::vector<BYTE> FromHexText(const char* hex) {
  CBinData bytes;
  bytes.FromHex(hex);
  return std::vector<BYTE>(bytes.Data(), bytes.Data() + bytes.Length());
}

}  // namespace

void SetStoredValueKeyProvider(StoredValueKeyProvider provider) {
  std::shared_ptr<const StoredValueKeyProvider> next;
  // An empty provider leaves `next` null, which brings back the default keys.
  if (provider) next = std::make_shared<const StoredValueKeyProvider>(std::move(provider));
  std::lock_guard<std::mutex> lock(g_providerMutex);
  g_provider = std::move(next);
}

size_t StoredValueKeySize(StoredValueKeyId id) {
  switch (id) {
    case StoredValueKeyId::HexDes:
    case StoredValueKeyId::VncPasswordFile: return 8;
    case StoredValueKeyId::CryptedValue: return 32;
    case StoredValueKeyId::StringCipher: return 24;
  }
  return 0;
}

std::vector<BYTE> DefaultStoredValueKey(StoredValueKeyId id) {
  switch (id) {
    case StoredValueKeyId::HexDes: return FromHexText("a7d03fb2916ec84b");
    case StoredValueKeyId::CryptedValue:
      return FromHexText("3c9e07b15fa24d86e1c07a39b5f2486d0e93a7c15b2f4e860d17c93ab45e2f70");
    case StoredValueKeyId::StringCipher: {
      static const char kKey[] = "QP7X_WORMLAND_88VT_DRUQ3";
      return std::vector<BYTE>(kKey, kKey + 24);
    }
    case StoredValueKeyId::VncPasswordFile: return {23, 82, 107, 6, 35, 78, 88, 7};
  }
  return {};
}

BOOL GetStoredValueKey(StoredValueKeyId id, std::vector<BYTE>& key, std::string* error) {
  std::shared_ptr<const StoredValueKeyProvider> provider;
  {
    std::lock_guard<std::mutex> lock(g_providerMutex);
    // The copied pointer keeps the provider alive during the call below, which runs outside the
    // lock so that a provider may itself call these functions without deadlock.
    provider = g_provider;
  }
  if (provider) {
    std::string failure;
    std::optional<std::vector<BYTE>> given = (*provider)(id, &failure);
    // A failure text wins over any key given with it. Without one, a missing key or one of the
    // wrong size falls through to the default.
    if (!failure.empty()) {
      if (error) *error = std::move(failure);
      return FALSE;
    }
    if (given && given->size() == StoredValueKeySize(id)) {
      key = std::move(*given);
      return TRUE;
    }
  }
  key = DefaultStoredValueKey(id);
  return TRUE;
}

std::vector<BYTE> GetStoredValueKey(StoredValueKeyId id) {
  std::vector<BYTE> key;
  if (!GetStoredValueKey(id, key, nullptr)) return {};
  return key;
}
