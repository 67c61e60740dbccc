/*
 * Supplies the keys of the stored-value encodings. UseStoredValueKeySettings registers a lambda
 * that turns a key id into a setting name, reads that setting and passes the text to
 * StoredValueKeyFromSettingText, which can also be called on its own. A failed read fills *error;
 * a text that does not decode returns nothing and leaves *error alone, which keeps the two cases
 * apart.
 */
#include "console/settings/storedvaluekeysettings.h"

#include <string>

#include "commonlib/base/bindata.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingsread.h"

std::optional<std::vector<BYTE>> StoredValueKeyFromSettingText(StoredValueKeyId id, const std::string& hex) {
  const size_t size = StoredValueKeySize(id);
  // Two digits make one byte, so an 8-byte key needs exactly 16 characters. The check also keeps
  // hex[i + 1] inside the text.
  if (hex.size() != 2 * size) return std::nullopt;
  std::vector<BYTE> key;
  key.reserve(size);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigitValue(hex[i]);
    int low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "1F" gives 1 * 16 + 15 = 31.
    key.push_back(static_cast<BYTE>(high * 16 + low));
  }
  return key;
}

void UseStoredValueKeySettings() {
  SetStoredValueKeyProvider([](StoredValueKeyId id, std::string* error) -> std::optional<std::vector<BYTE>> {
    const char* identifier = "";
    switch (id) {
      case StoredValueKeyId::HexDes: identifier = "StoredValueDesKey"; break;
      case StoredValueKeyId::CryptedValue: identifier = "CryptedValueDefaultKey"; break;
      case StoredValueKeyId::StringCipher: identifier = "StringCipherKey"; break;
      case StoredValueKeyId::VncPasswordFile: identifier = "VncPasswordFileKey"; break;
    }
    // A key a store refuses is no missing key: the built-in one would encode
    // what the fleet cannot read, and decode garbage.
    std::string hex;
    SettingReadError failure;
    if (!ReadSettingText(identifier, hex, &failure)) {
      *error = failure.text;
      return std::nullopt;
    }
    return StoredValueKeyFromSettingText(id, hex);
  });
}
