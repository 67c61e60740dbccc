#include "console/settings/storedvaluekeysettings.h"

#include <string>

#include "commonlib/base/bindata.h"
#include "console/settings/registrysettings.h"

std::optional<std::vector<BYTE>> StoredValueKeyFromSettingText(StoredValueKeyId id, const std::string& hex) {
  const size_t size = StoredValueKeySize(id);
  if (hex.size() != 2 * size) return std::nullopt;
  std::vector<BYTE> key;
  key.reserve(size);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigitValue(hex[i]);
    int low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key.push_back(static_cast<BYTE>(high * 16 + low));
  }
  return key;
}

void UseStoredValueKeySettings() {
  SetStoredValueKeyProvider([](StoredValueKeyId id) -> std::optional<std::vector<BYTE>> {
    std::string hex;
    switch (id) {
      case StoredValueKeyId::HexDes: hex = CRegistrySettings::GetStoredValueDesKey(); break;
      case StoredValueKeyId::CryptedValue: hex = CRegistrySettings::GetCryptedValueDefaultKey(); break;
      case StoredValueKeyId::StringCipher: hex = CRegistrySettings::GetStringCipherKey(); break;
      case StoredValueKeyId::VncPasswordFile: hex = CRegistrySettings::GetVncPasswordFileKey(); break;
    }
    return StoredValueKeyFromSettingText(id, hex);
  });
}
