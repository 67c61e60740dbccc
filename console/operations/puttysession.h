// The saved session of the PuTTY tools (plink, pscp, the PuTTY window) for
// one terminal: its address and port, the user "root", the SSH proxy or the
// console gateway, and the fixed terminal-emulation defaults.
//
// The session is written twice, with the same values in the same order:
// into the user's registry store under the key kPuttySessionsKey (below,
// then the name), and as the file "<PuTTY folder>/sessions/<name>" that Debian's
// PuTTY tools read (the folder is $PUTTYDIR, else ~/.putty; created 0700,
// the file 0600 and replaced whole). Agent and X11 forwarding are off. The
// proxy password never stands in either: the tools get it for one run only
// (WritePuttySessionFile with the password, in a private folder of that run).
#pragma once

#include <string>
#include <vector>

#include "net/proxyparameters.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
struct CSSHProxySettings;

struct CPuttySessionValue {
  std::string name;
  bool text = false;   // a string (REG_SZ); else a DWORD
  std::string string;  // the string
  DWORD number = 0;    // the DWORD
};
using CPuttySessionValues = std::vector<CPuttySessionValue>;

// The registry key of the saved sessions below the current user's root.
constexpr const char* kPuttySessionsKey = "Software\\Varnholt\\PuTTY\\Sessions";

// "PV_" and the terminal's MAC address with '-' for ':', then the suffix.
std::string SSHSessionName(const CConfigurationTerminal& terminal, const std::string& suffix = std::string());

// The proxy of the terminal's session: the console gateway (SOCKS5, no
// credentials) when the terminal has a gateway address and the gateway host
// is set, else the SSH proxy as ChooseProxy (net/proxyparameters.h) decides
// for the types the tools speak (HTTP, SOCKS4, SOCKS5, Telnet).
struct CSessionProxy {
  int type = 0;  // the console's proxy type (sshtransport.h)
  std::string host;
  std::string port;
  std::string user;
  std::string password;
  ProxyRoute route = ProxyRoute::Direct;
  // Unusable: why (a proxy that cannot be told, taken, or whose account
  // cannot be had); the session is then not to be used.
  std::string error;
  // The session goes through the proxy.
  bool InUse() const;
};
CSessionProxy ChooseSessionProxy(const CConfigurationTerminal& terminal, const CSSHProxySettings& settings);

// The values of the session, in the order they are written ("ProxyPassword"
// always empty).
CPuttySessionValues BuildSSHSessionValues(const CConfigurationTerminal& terminal, const std::string& windowTitle,
                                          const CSessionProxy& proxy);

// The PuTTY tools' folder: $PUTTYDIR when set, else "$HOME/.putty".
std::string PuttyFolder();

// Writes the values as "<folder>/sessions/<name>" ("Name=value" lines), the
// folders made private, the file 0600 and replaced through a temporary file.
// `proxyPassword`, when not empty, replaces the empty "ProxyPassword" (for a
// private folder of one run). False with *error.
bool WritePuttySessionFile(const std::string& folder, const std::string& name, const CPuttySessionValues& values,
                           const std::string& proxyPassword, std::string* error);

// Writes the terminal's session into the registry store and into the PuTTY
// folder; the name is set in any case. TRUE when both were written. A value
// holding a line break is refused (FALSE): it would add lines of its own to
// the session file.
BOOL SaveSSHSession(const CConfigurationTerminal& terminal, std::string& sessionName, const char* windowTitle,
                    const char* suffix, std::string* error = nullptr);
