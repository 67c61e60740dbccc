// The keys of the stored-value text encodings and of the VNC password file.
// Their values are settings whose default is the built-in value; the settings
// catalogue installs a provider that returns the configured bytes. Without a
// provider, or when the provider gives no value or one of the wrong size, the
// built-in default is used. A provider that fails (it sets `error`: the key
// is configured but cannot be read, for example a store the user may not
// reach) gives no key at all: every encoding and decoding with it fails
// with that text, never with the built-in key.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

enum class StoredValueKeyId {
  HexDes,           // StoredValueDesKey, 8 bytes
  CryptedValue,     // CryptedValueDefaultKey, 32 bytes
  StringCipher,     // StringCipherKey, 24 bytes
  VncPasswordFile,  // the VNC viewer's password-file key, 8 bytes
};

// The key's bytes; nothing for the built-in default; or nothing with `error`
// set (never null) when the key cannot be read.
using StoredValueKeyProvider = std::function<std::optional<std::vector<BYTE>>(StoredValueKeyId, std::string* error)>;

// Installs (or, with an empty function, removes) the provider. Thread-safe.
void SetStoredValueKeyProvider(StoredValueKeyProvider provider);
// The built-in default bytes of a key.
std::vector<BYTE> DefaultStoredValueKey(StoredValueKeyId id);
// The size a key must have.
size_t StoredValueKeySize(StoredValueKeyId id);
// The key in force: the provider's value when it has the right size, else the
// built-in default. FALSE (key untouched) with the provider's text in `error`
// when the provider failed.
BOOL GetStoredValueKey(StoredValueKeyId id, std::vector<BYTE>& key, std::string* error);
// The same; the empty vector when the provider failed.
std::vector<BYTE> GetStoredValueKey(StoredValueKeyId id);
