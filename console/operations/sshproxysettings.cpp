#include "console/operations/sshproxysettings.h"

#include <mutex>

#include "console/settings/registrysettings.h"
#include "console/settings/settingsread.h"
#include "crypto/storedvalue.h"

namespace {

std::mutex g_lock;
CSSHProxySettings g_settings;

}  // namespace

void SetSSHAndVNCProxies(int type, const std::string& host, const std::string& port, const std::string& user,
                         const std::string& password, const std::string& vncHost, const std::string& vncPort) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.sshProxyType = type;
  g_settings.sshProxyHost = host;
  g_settings.sshProxyPort = port;
  g_settings.sshProxyUser = user;
  g_settings.sshProxyPassword = password;
  g_settings.sshProxyPasswordError.clear();
  g_settings.vncProxyHost = vncHost;
  g_settings.vncProxyPort = vncPort;
}

void SetConsoleGateway(const std::string& host, const std::string& port) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.gatewayHost = host;
  g_settings.gatewayPort = port;
}

void LoadSSHAndVNCProxiesFromSettings() {
  std::string stored, password, failure;
  SettingReadError readError;
  if (!ReadUserSettingText("ProxyPassword", stored, &readError))
    failure = readError.text;
  else if (std::string why; !DecodeCryptedString(stored, password, &why))
    failure = "The setting ProxyPassword cannot be decoded: " + why;
  SetSSHAndVNCProxies(static_cast<int>(CRegistrySettings::GetUserProxyType()),
                      CRegistrySettings::GetUserProxyHostName(), CRegistrySettings::GetUserProxyPort(),
                      DecodeCryptedString(CRegistrySettings::GetUserProxyUserName()), password,
                      CRegistrySettings::GetUserVNCRepeaterHostName(), CRegistrySettings::GetUserVNCRepeaterPort());
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.sshProxyPasswordError = failure;
}

CSSHProxySettings GetSSHProxySettings() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_settings;
}

void UpdateSSHProxySettings(const std::function<void(CSSHProxySettings&)>& change) {
  std::lock_guard<std::mutex> hold(g_lock);
  change(g_settings);
}
