// How one TCP connection reaches its destination: directly, or through an
// HTTP CONNECT proxy (Basic or NTLMv2), a SOCKS4 or a SOCKS5 proxy.
#pragma once

#include <string>

#include "platform/wintypes.h"

enum : int {
  PROXY_TYPE_NONE = 0,
  PROXY_TYPE_HTTP = 1,
  PROXY_TYPE_SOCKS4 = 4,
  PROXY_TYPE_SOCKS5 = 5,
};

enum : int {
  PROXY_HTTP_AUTH_BASIC = 0,
  PROXY_HTTP_AUTH_NTLM2 = 12,
  PROXY_HTTP_AUTH_UNKNOWN = 999,
};

// Whether a connection goes through the proxy its settings name: a proxy
// type other than none (0). Every connection that may take a proxy decides
// with it (the fleet server's requests, the terminals' SSH sessions and the
// sessions of the PuTTY tools): only a connection that goes through a proxy
// needs the proxy's account, so a proxy password that cannot be read fails
// such a connection, and only such a one.
bool UsesProxy(int proxyType);

class CProxyParameters {
 public:
  // Type HTTP, Basic, family 2, no host: not set, so connections are direct.
  CProxyParameters();

  // An empty workstation takes the value of COMPUTERNAME.
  void Set(int proxyType, int httpAuthType, const std::string& host, const std::string& port, const std::string& user,
           const std::string& password, const std::string& userDomain, const std::string& workstation,
           int addressFamily);
  // A proxy type in use (UsesProxy), a host and a port: the connection goes
  // through the proxy.
  BOOL IsSet() const;

  void SetAddressFamily(int family) { m_addressFamily = family; }
  void SetHttpAuthType(int type) { m_httpAuthType = type; }

  // "http#basic" style with `full`, else the plain type name.
  std::string GetTypeName(BOOL full) const;
  std::string GetHttpAuthName() const;
  // One line for logs; the password is always masked.
  std::string GetSettingsText() const;
  // The text form "scheme://[domain\]user[:password]@host:port[#auth]";
  // empty when not set.
  std::string GetURLText(BOOL mask) const;
  void SetFromURLText(const std::string& text);

  const std::string& GetHost() const { return m_host; }
  const std::string& GetPort() const { return m_port; }
  const std::string& GetUser() const { return m_user; }
  const std::string& GetPassword() const { return m_password; }
  const std::string& GetUserDomain() const { return m_userDomain; }
  const std::string& GetWorkstation() const { return m_workstation; }
  int GetAddressFamily() const { return m_addressFamily; }
  int GetProxyType() const { return m_proxyType; }
  int GetHttpAuthType() const { return m_httpAuthType; }

 private:
  std::string m_host;
  std::string m_port;
  std::string m_user;
  std::string m_password;
  int m_addressFamily = 2;
  std::string m_userDomain;
  std::string m_workstation;
  int m_proxyType = PROXY_TYPE_HTTP;
  int m_httpAuthType = PROXY_HTTP_AUTH_BASIC;
};

std::string GetProxyTypeName(int proxyType);
// "http#<auth name>" for HTTP, else the plain name.
std::string GetProxyTypeFullName(int proxyType, int httpAuthType);
std::string GetHttpAuthName(int httpAuthType);
// "basic" 0, "ntlm2" 12, anything else 999 (case ignored).
int ParseHttpAuthName(const std::string& text);
// "http" 1, "socks4" 4, "socks"/"socks5" 5, anything else 0 (case ignored).
int ParseProxyTypeName(const std::string& text);
