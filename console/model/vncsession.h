// The session file that the VNC viewer is started with for remote control of
// a terminal: address, port, proxy or gateway, the encoded password and the
// viewer's fixed options, in the viewer's INI-style form.
#pragma once

#include <string>

class CConfigurationTerminal;

// The process-wide proxy texts that the session file reads: the VNC proxy
// (repeater) and the console gateway.
struct CVNCSessionProxies {
  std::string proxyHost;
  std::string proxyPort;
  std::string gatewayHost;
  std::string gatewayPort;
};

// Where the viewer goes: the terminal's host and port, and the VNC proxy
// (repeater) or console gateway in between when one is used.
struct CVNCSessionRoute {
  std::string host;
  std::string port = "5900";
  bool usesProxy = false;
  std::string proxyHost;
  std::string proxyPort;
};

// "PV_" and the terminal's MAC address as used in paths.
std::string GetVNCSessionName(const CConfigurationTerminal& terminal);

// Writes the session file of the terminal (a Linux terminal's in its
// terminal folder, any other's in TEMP) and returns its path; the empty text
// when it could not be written. The file holds a password, so it is created
// 0600 without following a link, in a folder that must be the user's own
// (made 0700 when it is not). `usesProxy`, when given, tells whether the
// proxy lines were written.
std::string SaveVNCSession(const CConfigurationTerminal& terminal, const CVNCSessionProxies& proxies,
                           bool* usesProxy = nullptr);

// The route of the terminal's session: a connect address goes through the
// gateway, else a configured VNC proxy is used, else the viewer connects
// directly.
CVNCSessionRoute GetVNCSessionRoute(const CConfigurationTerminal& terminal, const CVNCSessionProxies& proxies);
// Writes the session file for a chosen route (see above).
std::string SaveVNCSessionForRoute(const CConfigurationTerminal& terminal, const CVNCSessionRoute& route);
