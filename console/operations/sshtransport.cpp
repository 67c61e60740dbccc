/*
 * Translates the console's SSH proxy types into the numbers of the two transports, where an
 * unknown type means no proxy, and looks up the logger for the SSH library's traces.
 */
#include "console/operations/sshtransport.h"

#include "logging/logcatalog.h"
#include "logging/logfactory.h"

CLogger* FetchLibSSH2Logger() { return g_LogFactory.GetLogger(LoggerNameById(4)); }

int ToSSHProxyType(int sshProxyType) {
  switch (sshProxyType) {
    case SSH_PROXY_HTTP:
    case SSH_PROXY_SOCKS4:
    case SSH_PROXY_SOCKS5: return sshProxyType;
    default: return SSH_PROXY_NONE;
  }
}

int ToPuttyProxyMethod(int sshProxyType) {
  switch (sshProxyType) {
    case SSH_PROXY_HTTP: return 3;
    case SSH_PROXY_SOCKS4: return 1;
    case SSH_PROXY_SOCKS5: return 2;
    case SSH_PROXY_TELNET: return 4;
    default: return 0;
  }
}
