// The user's proxy settings (ProxyType, ProxyHttpConnectionType,
// ProxyHostName, ProxyPort, ProxyUserName, ProxyPassword, ProxyDomainName),
// read in one place for both roads that take them: the fleet server's
// requests in client-server mode, the SSH connections to the terminals in
// standalone mode.
#pragma once

#include <string>

struct CUserProxySettings {
  int type = 0;  // 0 none (ChooseProxy, net/proxyparameters.h)
  int httpConnectionType = 0;
  std::string host;
  std::string port;
  std::string user;      // decoded; empty when it cannot be read
  std::string password;  // decoded; empty when it cannot be read
  std::string domain;
  // Why the proxy's account could not be had: the store refused or failed
  // the read of ProxyUserName, ProxyPassword, ProxyDomainName or
  // ProxyHttpConnectionType, one is of another type than the catalogue's,
  // or the user name or password does not decode. Only a connection that
  // goes through the proxy fails with it; one that goes through none never
  // needs the account.
  std::string passwordError;
  // Why it cannot be told whether or where a connection goes through a
  // proxy: ProxyType could not be read (refused, failed, of another type),
  // or it names a proxy and ProxyHostName or ProxyPort could not be (the
  // account's failure follows). Every connection that could take the
  // proxy fails with it rather than go out directly.
  std::string settingsError;
  // Why the user name, and the password, could not be had (each alone, for
  // the dialogs that show them): empty when it was read and decoded.
  std::string userError;
  std::string passwordValueError;
};

// The current user's values, every one through the checked read, the user
// name and the password decoded: the one read of the proxy settings for
// every road that takes them (the fleet server's requests, the terminals'
// connections in standalone mode, the preferences' server check).
CUserProxySettings ReadUserProxySettings();
