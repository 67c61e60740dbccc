// The check of a fleet server named as typed (the preferences'
// "Validate..."): asked for its version (GET "/version" of the REST API)
// through the proxy and with the certificate check the dialog shows.
// Nothing of the console's session changes: it keeps its server. Its
// session id goes along only when the typed name is the server that session
// belongs to; any other server is asked without one, so the session id
// never reaches a host the administrator merely typed.
#pragma once

#include <string>

struct CServerVersionRequest {
  std::string typedServer;  // the dialog's server name
  bool insecure = false;    // the dialog's unsecured-SSL box
  // The dialog's proxy.
  int proxyType = 0;
  int proxyHttpConnectionType = 0;
  std::string proxyHost;
  std::string proxyPort;
  std::string proxyUser;
  std::string proxyPassword;
  std::string proxyDomain;
  // Why the stored proxy the dialog shows could not be read: the check
  // fails with them as every connection does (ChooseProxy).
  std::string proxySettingsError;
  std::string proxyAccountError;
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 30000;
};

// "<scheme>://<host>:<port>" of a typed server name (scheme "https" and port
// 443 unless the name gives others).
std::string ServerVersionUrl(const std::string& typedServer);
// Whether the typed name is the server at `currentServerUrl` (scheme and
// host compared without case); never for an empty current server.
bool IsSameFleetServer(const std::string& typedServer, const std::string& currentServerUrl);
