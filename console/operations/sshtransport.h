// Small helpers of the two transports to Linux terminals: the logger that
// receives the SSH library's traces, and the console's SSH proxy type as a
// socket proxy type and as the PuTTY session's "ProxyMethod".
#pragma once

class CLogger;

// The console's SSH proxy types (the user's ProxyType setting).
enum : int {
  SSH_PROXY_NONE = 0,
  SSH_PROXY_HTTP = 1,
  SSH_PROXY_SOCKS4 = 4,
  SSH_PROXY_SOCKS5 = 5,
  SSH_PROXY_TELNET = 10,  // the PuTTY tools only
};

// The logger handed to the SSH sessions, "net.trevalo.Harbix.Client.LibSSH2"
// (the same logger on every call). The operations host keeps it; the
// operations take it from their context (COperationContext::LibSSH2Logger).
CLogger* FetchLibSSH2Logger();

// 1, 4 and 5 unchanged; anything else (Telnet included) 0: no proxy.
int ToSSHProxyType(int sshProxyType);
// 1 -> 3 (HTTP), 4 -> 1 (SOCKS 4), 5 -> 2 (SOCKS 5), 10 -> 4 (Telnet), else 0.
int ToPuttyProxyMethod(int sshProxyType);
