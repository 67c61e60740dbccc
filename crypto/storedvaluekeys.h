// The keys of the stored-value text encodings and of the VNC password file.
// Their values are settings whose default is the built-in value; the settings
// catalogue installs a provider that returns the configured bytes. Without a
// provider, or when the provider gives no value or one of the wrong size, the
// built-in default is used.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/wintypes.h"

enum class StoredValueKeyId {
  HexDes,           // StoredValueDesKey, 8 bytes
  CryptedValue,     // CryptedValueDefaultKey, 32 bytes
  StringCipher,     // StringCipherKey, 24 bytes
  VncPasswordFile,  // the VNC viewer's password-file key, 8 bytes
};

using StoredValueKeyProvider = std::function<std::optional<std::vector<BYTE>>(StoredValueKeyId)>;

// Installs (or, with an empty function, removes) the provider. Thread-safe.
void SetStoredValueKeyProvider(StoredValueKeyProvider provider);
// The built-in default bytes of a key.
std::vector<BYTE> DefaultStoredValueKey(StoredValueKeyId id);
// The size a key must have.
size_t StoredValueKeySize(StoredValueKeyId id);
// The key in force: the provider's value when it has the right size, else the
// built-in default.
std::vector<BYTE> GetStoredValueKey(StoredValueKeyId id);
