// The user's proxy settings (ProxyType, ProxyHttpConnectionType,
// ProxyHostName, ProxyPort, ProxyUserName, ProxyPassword, ProxyDomainName),
// read in one place for both roads that take them: the fleet server's
// requests in client-server mode, the SSH connections to the terminals in
// standalone mode.
#pragma once

#include <string>

struct CUserProxySettings {
  int type = 0;  // 0 none (UsesProxy, net/proxyparameters.h)
  int httpConnectionType = 0;
  std::string host;
  std::string port;
  std::string user;      // decoded
  std::string password;  // decoded; empty when it cannot be read
  std::string domain;
  // Why ProxyPassword could not be had: the store refused or failed its
  // read, or it does not decode. Only a connection that goes through the
  // proxy (UsesProxy of `type`) fails with it; one that goes through none
  // never needs the password.
  std::string passwordError;
  // Why it cannot be told whether a connection goes through a proxy: the
  // store refused or failed the read of ProxyType (the password's failure
  // follows when it could not be had either). Every connection that could
  // take the proxy fails with it rather than go out directly.
  std::string settingsError;
};

// The current user's values, the user name and the password decoded.
CUserProxySettings ReadUserProxySettings();
