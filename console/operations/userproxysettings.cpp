#include "console/operations/userproxysettings.h"

#include "console/settings/registrysettings.h"
#include "console/settings/settingsread.h"
#include "crypto/storedvalue.h"

CUserProxySettings ReadUserProxySettings() {
  CUserProxySettings settings;
  DWORD type = 0;
  SettingReadError typeError;
  if (!ReadUserSettingNumber("ProxyType", type, &typeError)) type = 0;
  settings.type = static_cast<int>(type);
  settings.httpConnectionType = static_cast<int>(CRegistrySettings::GetUserProxyHttpConnectionType());
  settings.host = CRegistrySettings::GetUserProxyHostName();
  settings.port = CRegistrySettings::GetUserProxyPort();
  settings.user = DecodeCryptedString(CRegistrySettings::GetUserProxyUserName());
  settings.domain = CRegistrySettings::GetUserProxyDomainName();
  // A password the store refuses, or one whose key cannot be read, is named
  // rather than taken for an empty one.
  std::string stored;
  SettingReadError readError;
  if (!ReadUserSettingText("ProxyPassword", stored, &readError))
    settings.passwordError = readError.text;
  else if (std::string why; !DecodeCryptedString(stored, settings.password, &why))
    settings.passwordError = "The setting ProxyPassword cannot be decoded: " + why;
  if (!settings.passwordError.empty()) settings.password.clear();
  if (!typeError.text.empty()) {
    settings.settingsError = typeError.text;
    if (!settings.passwordError.empty()) settings.settingsError += "; " + settings.passwordError;
  }
  return settings;
}
