// How one TCP connection reaches its destination: directly, or through an
// HTTP CONNECT proxy (Basic or NTLMv2), a SOCKS4 or a SOCKS5 proxy.
#pragma once

#include <initializer_list>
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

// Whether a proxy type names a proxy at all: a type other than none (0).
bool UsesProxy(int proxyType);

// The values one connection's proxy is decided from, as they were read,
// and why any of them could not be.
struct CProxyChoiceInput {
  int type = PROXY_TYPE_NONE;
  std::string host;
  std::string port;
  // Where the three come from, for the errors (the user's settings, or the
  // fleet server's values).
  std::string typeName = "ProxyType";
  std::string hostName = "ProxyHostName";
  std::string portName = "ProxyPort";
  // Why it cannot be told whether or where the connection goes through a
  // proxy: the type could not be read, or it names a proxy whose host or
  // port could not be; or the values are not known in this run.
  std::string settingsError;
  // Why the proxy's account (user, password) could not be had: needed only
  // by a connection that goes through the proxy.
  std::string accountError;
};

enum class ProxyRoute { Direct, Proxy, Unusable };

struct CProxyChoice {
  ProxyRoute route = ProxyRoute::Direct;
  std::string error;  // Unusable: why, naming the setting
};

// The one decision of every connection that may take a proxy (the fleet
// server's requests, the SSH library's sessions, the PuTTY tools' sessions,
// the server check of the preferences), given the proxy types its road can
// go through (`spoken`):
//   settings that cannot be read            Unusable, naming them
//   type 0                                  Direct (the account unneeded)
//   a type the road does not speak          Unusable, naming the type
//   an empty host or port                   Unusable, naming it
//   an account that cannot be had           Unusable, naming it
//   otherwise                               Proxy
// So no connection goes out directly while a proxy may be configured.
CProxyChoice ChooseProxy(const CProxyChoiceInput& input, std::initializer_list<int> spoken);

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
