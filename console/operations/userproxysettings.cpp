#include "console/operations/userproxysettings.h"

#include "console/settings/settingsread.h"
#include "crypto/storedvalue.h"

namespace {

// Adds `why` to the texts in `errors`, joined by "; ".
void Add(std::string& errors, const std::string& why) {
  if (why.empty()) return;
  if (!errors.empty()) errors += "; ";
  errors += why;
}

// A text setting through the checked read; its failure added to `errors`.
std::string Text(const char* identifier, std::string& errors) {
  std::string value;
  SettingReadError error;
  if (!ReadUserSettingText(identifier, value, &error)) {
    Add(errors, error.text);
    value.clear();
  }
  return value;
}

int Number(const char* identifier, std::string& errors) {
  DWORD value = 0;
  SettingReadError error;
  if (!ReadUserSettingNumber(identifier, value, &error)) {
    Add(errors, error.text);
    value = 0;
  }
  return static_cast<int>(value);
}

// A stored account value, decoded; a store's refusal or a text that does
// not decode is named rather than taken for an empty one.
std::string Decoded(const char* identifier, std::string& errors, std::string& own) {
  std::string read;
  const std::string stored = Text(identifier, read);
  std::string clear;
  if (!read.empty()) {
    own = read;
  } else if (std::string why; !DecodeCryptedString(stored, clear, &why)) {
    own = std::string("The setting ") + identifier + " cannot be decoded: " + why;
    clear.clear();
  }
  Add(errors, own);
  return clear;
}

}  // namespace

CUserProxySettings ReadUserProxySettings() {
  CUserProxySettings settings;
  std::string typeError;
  settings.type = Number("ProxyType", typeError);
  std::string placeError;
  settings.host = Text("ProxyHostName", placeError);
  settings.port = Text("ProxyPort", placeError);
  settings.httpConnectionType = Number("ProxyHttpConnectionType", settings.passwordError);
  settings.user = Decoded("ProxyUserName", settings.passwordError, settings.userError);
  settings.password = Decoded("ProxyPassword", settings.passwordError, settings.passwordValueError);
  settings.domain = Text("ProxyDomainName", settings.passwordError);
  // Whether a connection goes through the proxy cannot be told without its
  // type, nor where it goes without the host and port of a proxy it names.
  if (!typeError.empty() || settings.type != 0) {
    Add(settings.settingsError, typeError);
    Add(settings.settingsError, placeError);
  }
  if (!settings.settingsError.empty()) Add(settings.settingsError, settings.passwordError);
  return settings;
}
