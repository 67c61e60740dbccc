// The process-wide proxy settings of the connections to terminals: the SSH
// proxy (type, host, port, user, password in clear), the VNC proxy (host,
// port) and the console gateway (host, port; client-server mode only).
//
// The GUI thread replaces them (SetSSHAndVNCProxies from the user's settings
// or the fleet server's values, SetConsoleGateway from the server's values);
// workers read a consistent copy at the start of each connection.
#pragma once

#include <functional>
#include <string>

#include "net/proxyparameters.h"

struct CSSHProxySettings {
  int sshProxyType = 0;  // 0 none, 1 HTTP, 4 SOCKS4, 5 SOCKS5, 10 Telnet
  std::string sshProxyHost;
  std::string sshProxyPort;
  std::string sshProxyUser;
  std::string sshProxyPassword;
  // Why the proxy password could not be read from the settings (the store
  // refused it, it does not decode): a connection that goes through the SSH
  // proxy then fails with it; one that goes through none never needs it.
  std::string sshProxyPasswordError;
  // Why it cannot be told whether a connection goes through the SSH proxy
  // (the proxy type could not be read): every connection but the
  // gateway's fails with it rather than go out directly.
  std::string sshProxySettingsError;
  // The SSH proxy's values are the fleet server's ("QelTermSSHProxyType",
  // ...), not the user's settings.
  bool sshProxyFromServer = false;
  std::string vncProxyHost;
  std::string vncProxyPort;
  std::string gatewayHost;
  std::string gatewayPort;
};

// Replaces the seven SSH and VNC proxy settings as a whole.
void SetSSHAndVNCProxies(int type, const std::string& host, const std::string& port, const std::string& user,
                         const std::string& password, const std::string& vncHost, const std::string& vncPort);
// The console gateway ("HarbixGatewayHostName", "HarbixGatewayInternalPort");
// empty texts leave gateway mode off.
void SetConsoleGateway(const std::string& host, const std::string& port);
// Standalone mode: the user's ProxyType, ProxyHostName, ProxyPort,
// ProxyUserName and ProxyPassword (both decoded), VNCRepeaterHostName and
// VNCRepeaterPort (ReadUserProxySettings, userproxysettings.h). A
// ProxyPassword that cannot be read is kept as the settings'
// sshProxyPasswordError.
void LoadSSHAndVNCProxiesFromSettings();

CSSHProxySettings GetSSHProxySettings();
// The SSH proxy's values as the proxy decision takes them (ChooseProxy),
// named after the settings or the server's values they came from.
CProxyChoiceInput SSHProxyChoiceInput(const CSSHProxySettings& settings);
// Client-server mode before the fleet server's tree gave the terminals'
// proxy (a batch run never reads it): every connection to a terminal that
// could take a proxy fails saying so (ApplyServerProxySettings replaces
// it).
void SetSSHProxyFromServerUnknown();
// Changes some of the settings in one step (the fleet server's tree sends
// only some of them): `change` runs on the current values under the lock, so
// a connection starting meanwhile reads either all the old or all the new.
void UpdateSSHProxySettings(const std::function<void(CSSHProxySettings&)>& change);
