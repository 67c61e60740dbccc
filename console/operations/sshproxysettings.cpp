/*
 * Keeps one process-wide settings record behind a mutex and hands out copies, so that a connection
 * works on values that cannot change under it. The setters replace a group of fields within one
 * hold of the lock, and the partial update runs its caller's function on the live record.
 * SSHProxyChoiceInput takes no lock because it works on the caller's copy.
 */
#include "console/operations/sshproxysettings.h"

#include <mutex>

#include "commonlib/labeltext.h"
#include "console/operations/userproxysettings.h"
#include "console/settings/registrysettings.h"

namespace {

std::mutex g_lock;
CSSHProxySettings g_settings;

// The terminals' proxy is the fleet server's, not read in this run.
constexpr UINT kLabelServerProxyUnknown = 1147;

}  // namespace

void SetSSHAndVNCProxies(int type, const std::string& host, const std::string& port, const std::string& user,
                         const std::string& password, const std::string& vncHost, const std::string& vncPort) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.sshProxyType = type;
  g_settings.sshProxyHost = host;
  g_settings.sshProxyPort = port;
  g_settings.sshProxyUser = user;
  g_settings.sshProxyPassword = password;
  // The caller's values are complete, so errors of an earlier load go; a settings error left here
  // would keep failing connections.
  g_settings.sshProxyPasswordError.clear();
  g_settings.sshProxySettingsError.clear();
  g_settings.sshProxyFromServer = false;
  g_settings.vncProxyHost = vncHost;
  g_settings.vncProxyPort = vncPort;
}

void SetConsoleGateway(const std::string& host, const std::string& port) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.gatewayHost = host;
  g_settings.gatewayPort = port;
}

void LoadSSHAndVNCProxiesFromSettings() {
  // The settings are read before the lock is taken, so a thread asking for its copy waits only for
  // the assignments.
  const CUserProxySettings proxy = ReadUserProxySettings();
  const std::string vncHost = CRegistrySettings::GetUserVNCRepeaterHostName();
  const std::string vncPort = CRegistrySettings::GetUserVNCRepeaterPort();
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.sshProxyType = proxy.type;
  g_settings.sshProxyHost = proxy.host;
  g_settings.sshProxyPort = proxy.port;
  g_settings.sshProxyUser = proxy.user;
  g_settings.sshProxyPassword = proxy.password;
  g_settings.sshProxyPasswordError = proxy.passwordError;
  g_settings.sshProxySettingsError = proxy.settingsError;
  g_settings.sshProxyFromServer = false;
  g_settings.vncProxyHost = vncHost;
  g_settings.vncProxyPort = vncPort;
}

CSSHProxySettings GetSSHProxySettings() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_settings;
}

void UpdateSSHProxySettings(const std::function<void(CSSHProxySettings&)>& change) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The mutex is not recursive: `change` must not call a function here that locks it, such as
  // GetSSHProxySettings.
  change(g_settings);
}

CProxyChoiceInput SSHProxyChoiceInput(const CSSHProxySettings& settings) {
  CProxyChoiceInput input;
  input.type = settings.sshProxyType;
  input.host = settings.sshProxyHost;
  input.port = settings.sshProxyPort;
  if (settings.sshProxyFromServer) {
    input.typeName = "QelTermSSHProxyType";
    input.hostName = "QelTermSSHProxyHost";
    input.portName = "QelTermSSHProxyPort";
  }
  input.settingsError = settings.sshProxySettingsError;
  input.accountError = settings.sshProxyPasswordError;
  return input;
}

void SetSSHProxyFromServerUnknown() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_settings.sshProxySettingsError = label_text::Label(kLabelServerProxyUnknown);
  g_settings.sshProxyFromServer = true;
}
