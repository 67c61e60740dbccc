#include "console/operations/termconnection.h"

#include <arpa/inet.h>

#include <atomic>
#include <mutex>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/workdir.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/model/termenvironment.h"
#include "console/operations/operationcontext.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/sshtransport.h"
#include "logging/logcatalog.h"
#include "logging/logfactory.h"

namespace {

// A terminal whose address is 0.0.0.0 (one listed or found without one):
// a connection there reaches this machine.
constexpr UINT kLabelNoTerminalAddress = 1135;

std::once_flag g_transportOnce;
std::atomic<bool> g_scripts{false};

// The value the start-up read, so the process has one NoLibSSH2.
void ReadTransportSetting() { g_scripts.store(GetNoLibSSH2() != 0); }

}  // namespace

bool UseScriptTransport() {
  std::call_once(g_transportOnce, ReadTransportSetting);
  return g_scripts.load();
}

void SetScriptTransportSelected(bool scripts) {
  std::call_once(g_transportOnce, [] {});
  g_scripts.store(scripts);
}

bool BuildTerminalConnection(const COperationContext& context, const CConfigurationTerminal& terminal,
                             CTerminalConnection& connection, std::string* error) {
  CLogger* log = context.Log();
  // A connection that cannot be made as it must be: logged, and false.
  const auto refused = [log, &terminal, error](const std::string& why) {
    if (log && log->IsEnabledFor(LOG_LEVEL_ERROR))
      log->ErrorFormat("Terminal '%s' - %s", terminal.GetDisplayLabel().c_str(), why.c_str());
    if (error) *error = why;
    return false;
  };
  // Where the terminal is reached, before anything can fail: an error names
  // it also when the connection never began.
  connection.host = terminal.GetConnectAddress();
  connection.port = terminal.GetConfiguredPortText();
  if (in_addr unspecified{}; inet_pton(AF_INET, connection.host.c_str(), &unspecified) == 1 && unspecified.s_addr == 0)
    return refused(label_text::LabelWith(kLabelNoTerminalAddress, connection.host));
  const CSSHProxySettings settings = GetSSHProxySettings();

  // The proxy, or the console gateway.
  connection.gateway = !terminal.GetGatewayAddress().empty() && !settings.gatewayHost.empty();
  if (connection.gateway) {
    if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
      log->InfoFormat("Harbix Gateway parameters: %s:%s", settings.gatewayHost.c_str(), settings.gatewayPort.c_str());
    connection.proxy.Set(PROXY_TYPE_SOCKS5, 0, settings.gatewayHost, settings.gatewayPort, "", "", "", "", 2);
  } else {
    // The SSH library speaks HTTP, SOCKS4 and SOCKS5. A connection whose
    // proxy cannot be told, or that would go through one it cannot take
    // or without the proxy's account, fails rather than go out directly
    // or without it.
    connection.proxy = CProxyParameters();
    const CProxyChoice choice =
        ChooseProxy(SSHProxyChoiceInput(settings), {SSH_PROXY_HTTP, SSH_PROXY_SOCKS4, SSH_PROXY_SOCKS5});
    if (choice.route == ProxyRoute::Unusable) return refused(choice.error);
    if (choice.route == ProxyRoute::Proxy)
      connection.proxy.Set(ToSSHProxyType(settings.sshProxyType), 0, settings.sshProxyHost, settings.sshProxyPort,
                           settings.sshProxyUser, settings.sshProxyPassword, "", "", 2);
    if (connection.proxy.IsSet()) {
      if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
        log->InfoFormat("Proxy parameters: %s:%s [%s:%s]", settings.sshProxyHost.c_str(), settings.sshProxyPort.c_str(),
                        settings.sshProxyUser.c_str(), "********");
    }
  }
  // Set() gives a blank workstation the computer's name; the SSH proxies
  // never use one.

  // Root's credentials: the password, or the key files.
  connection.keyFiles.clear();
  connection.password.clear();
  if (terminal.m_useAuthentPassword) {
    // The terminal's own password, else the setting's: one that cannot be
    // read fails the connection, never stands in for another.
    const auto* linuxTerminal = dynamic_cast<const CConfigurationTerminalLinux*>(&terminal);
    if (linuxTerminal && !linuxTerminal->m_unreadableRootPassword.why.empty())
      return refused(linuxTerminal->m_unreadableRootPassword.why);
    if (linuxTerminal && !linuxTerminal->m_rootPassword.empty()) {
      connection.password = linuxTerminal->m_rootPassword;
    } else {
      std::string unreadable;
      if (!EnvReadDefaultRootPassword(connection.password, unreadable)) return refused(unreadable);
    }
  } else if (!terminal.m_privateKeyFile.empty()) {
    connection.keyFiles.push_back({terminal.m_privateKeyFile, ""});
  } else {
    connection.keyFiles.push_back({GetPrivKey2Path(), ""});
    connection.keyFiles.push_back({GetPrivKeyPath(), ""});
  }

  connection.user = "root";
  // The host key is pinned per terminal: its MAC address and the address
  // and port it is reached at.
  connection.identity.terminalId =
      StrFormat("%s@%s:%s", terminal.GetMACForPath().c_str(), connection.host.c_str(), connection.port.c_str());
  connection.identity.label = terminal.GetDisplayLabel();
  connection.identity.knownHostsFile.clear();
  connection.identity.confirmChangedKey = ChangedHostKeyQuestion(context, terminal);
  return true;
}
