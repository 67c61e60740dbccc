#include "console/operations/sshtransport.h"

#include <atomic>

#include "logging/logcatalog.h"
#include "logging/logfactory.h"

namespace {
std::atomic<CLogger*> g_libssh2Logger{nullptr};
}  // namespace

void InitLibSSH2Logger() {
  if (g_libssh2Logger.load() != nullptr) return;
  // GetLogger gives the same logger to every caller, so a race only stores
  // the same pointer twice.
  g_libssh2Logger.store(g_LogFactory.GetLogger(LoggerNameById(4)));
}

CLogger* GetLibSSH2Logger() { return g_libssh2Logger.load(); }

int ToSSHProxyType(int sshProxyType) {
  switch (sshProxyType) {
    case SSH_PROXY_HTTP:
    case SSH_PROXY_SOCKS4:
    case SSH_PROXY_SOCKS5:
      return sshProxyType;
    default:
      return SSH_PROXY_NONE;
  }
}

int ToPuttyProxyMethod(int sshProxyType) {
  switch (sshProxyType) {
    case SSH_PROXY_HTTP:
      return 3;
    case SSH_PROXY_SOCKS4:
      return 1;
    case SSH_PROXY_SOCKS5:
      return 2;
    case SSH_PROXY_TELNET:
      return 4;
    default:
      return 0;
  }
}
