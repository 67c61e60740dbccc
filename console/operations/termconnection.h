// How the console reaches a Linux terminal: the choice of transport and the
// connection of one SSH session (address, port, root's credentials, the SSH
// proxy or the console gateway, the pinned host key). Commands and file
// copies share it.
#pragma once

#include <string>

#include "console/model/terminallog.h"
#include "crypto/ssh/sshsession.h"
#include "net/proxyparameters.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CLogger;
class COperationContext;

// Runs a transport call, int call(std::string& errorText, std::string&
// errorDetail), with the terminal's own error detail as its detail (taken
// before the call, written back after): true, or false with *errorText (when
// given) set to the call's error text.
template <typename Terminal, typename Call>
bool WithTerminalErrorDetail(Terminal& terminal, std::string* errorText, Call&& call) {
  std::string error;
  std::string detail = terminal.GetErrorDetail();
  const int done = call(error, detail);
  terminal.SetErrorDetail(detail);
  if (!done) SetErrorText(errorText, error);
  return done != 0;
}

// The machine value NoLibSSH2, read once: 0 selects the SSH library in this
// process, anything else the generated scripts of the external SSH tools.
bool UseScriptTransport();
// Replaces the value read (tests).
void SetScriptTransportSelected(bool scripts);

struct CTerminalConnection {
  std::string host;  // the gateway address when set, else the active address
  std::string port;  // the configured port as text
  std::string user = "root";
  std::string password;     // set when the terminal logs in by password
  SSHKeyFileList keyFiles;  // otherwise the keys, in the order they are tried
  CProxyParameters proxy;   // not set: a direct connection
  bool gateway = false;     // through the console gateway
  SSHHostIdentity identity;
};

// Builds the connection of one session from the terminal and the process-wide
// proxy and gateway settings, logging the proxy in use (its password never).
// Gateway mode (the terminal's gateway address and the gateway host both
// set): SOCKS5 at the gateway host and port, no credentials. Otherwise the
// SSH proxy as ChooseProxy (net/proxyparameters.h) decides for the types
// the SSH library speaks (HTTP, SOCKS4, SOCKS5): a proxy it cannot tell or
// take fails the connection naming why, never a direct one.
// A changed host key is asked through the context's host
// (ChangedHostKeyQuestion, operationcontext.h). False, with `error` naming
// the setting, when the proxy decision finds the connection unusable, or
// when the terminal logs in with the
// default root password and that setting cannot be read: the connection is
// then not to be used; its host and port are set all the same, for the
// error to name. A connection through no proxy never needs the proxy's
// password.
bool BuildTerminalConnection(const COperationContext& context, const CConfigurationTerminal& terminal,
                             CTerminalConnection& connection, std::string* error = nullptr);
