#include "net/proxyparameters.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/labeltext.h"

namespace {

// A proxy type the connection cannot go through; a proxy named without
// where it is.
constexpr UINT kLabelProxyTypeNotSpoken = 1145;
constexpr UINT kLabelProxyPlaceEmpty = 1146;

CProxyChoice Unusable(std::string error) { return {ProxyRoute::Unusable, std::move(error)}; }

}  // namespace

bool UsesProxy(int proxyType) { return proxyType != PROXY_TYPE_NONE; }

CProxyChoice ChooseProxy(const CProxyChoiceInput& input, std::initializer_list<int> spoken) {
  if (!input.settingsError.empty()) return Unusable(input.settingsError);
  if (!UsesProxy(input.type)) return {};
  const std::string type = input.typeName + " " + std::to_string(input.type);
  bool known = false;
  for (int one : spoken) known = known || one == input.type;
  if (!known) return Unusable(label_text::LabelWith(kLabelProxyTypeNotSpoken, type));
  if (input.host.empty()) return Unusable(label_text::LabelWithValues(kLabelProxyPlaceEmpty, {type, input.hostName}));
  if (input.port.empty()) return Unusable(label_text::LabelWithValues(kLabelProxyPlaceEmpty, {type, input.portName}));
  if (!input.accountError.empty()) return Unusable(input.accountError);
  return {ProxyRoute::Proxy, {}};
}

CProxyParameters::CProxyParameters() { Set(PROXY_TYPE_HTTP, PROXY_HTTP_AUTH_BASIC, "", "", "", "", "", "", 2); }

void CProxyParameters::Set(int proxyType, int httpAuthType, const std::string& host, const std::string& port,
                           const std::string& user, const std::string& password, const std::string& userDomain,
                           const std::string& workstation, int addressFamily) {
  m_proxyType = proxyType;
  m_httpAuthType = httpAuthType;
  m_host = host;
  m_port = port;
  m_user = user;
  m_password = password;
  m_userDomain = userDomain;
  m_workstation = workstation.empty() ? GetEnvVar("COMPUTERNAME") : workstation;
  m_addressFamily = addressFamily;
}

BOOL CProxyParameters::IsSet() const {
  return (UsesProxy(m_proxyType) && !m_host.empty() && !m_port.empty()) ? TRUE : FALSE;
}

std::string CProxyParameters::GetTypeName(BOOL full) const {
  return full ? GetProxyTypeFullName(m_proxyType, m_httpAuthType) : GetProxyTypeName(m_proxyType);
}

std::string CProxyParameters::GetHttpAuthName() const { return ::GetHttpAuthName(m_httpAuthType); }

std::string CProxyParameters::GetSettingsText() const {
  return StrFormat(
      "ProxyHost:Port:'%s:%s', ProxyType:'%s', HttpAuth:'%s', ProxyUser:'%s', ProxyPassword:'%s', UserDomain:'%s'",
      m_host.c_str(), m_port.c_str(), GetTypeName(TRUE).c_str(), GetHttpAuthName().c_str(), m_user.c_str(), "********",
      m_userDomain.c_str());
}

std::string CProxyParameters::GetURLText(BOOL mask) const {
  if (!IsSet()) return "";
  std::string text;
  if (m_proxyType == PROXY_TYPE_HTTP) text = "http://";
  if (m_proxyType == PROXY_TYPE_SOCKS5) text = "socks://";
  if (m_proxyType == PROXY_TYPE_SOCKS4) text = "socks4://";
  if (!m_user.empty()) {
    if (!m_userDomain.empty()) text += m_userDomain + "\\";
    text += m_user;
    if (!m_password.empty()) text += ":" + (mask ? std::string("*******") : m_password);
    text += "@";
  }
  text += m_host + ":" + m_port;
  if (m_httpAuthType != PROXY_HTTP_AUTH_BASIC && m_httpAuthType != PROXY_HTTP_AUTH_UNKNOWN) {
    text += "#" + GetHttpAuthName();
  }
  return text;
}

void CProxyParameters::SetFromURLText(const std::string& text) {
  Set(PROXY_TYPE_NONE, PROXY_HTTP_AUTH_BASIC, "", "", "", "", "", "", 2);
  if (text.empty()) return;
  m_proxyType = PROXY_TYPE_HTTP;
  m_port = "8080";
  std::string rest = text;
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos) {
    std::string name = rest.substr(0, scheme);
    if (cstr::EqualsNoCase(name, "socks") || cstr::EqualsNoCase(name, "socks5")) m_proxyType = PROXY_TYPE_SOCKS5;
    if (cstr::EqualsNoCase(name, "socks4")) m_proxyType = PROXY_TYPE_SOCKS4;
    rest = rest.substr(scheme + 3);
  }
  std::string credentials;
  std::string address = rest;
  size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    credentials = rest.substr(0, at);
    address = rest.substr(at + 1);
  }
  size_t colon = credentials.find(':');
  m_user = credentials.substr(0, colon);
  if (colon != std::string::npos) m_password = credentials.substr(colon + 1);
  size_t backslash = m_user.find('\\');
  if (backslash != std::string::npos) {
    m_userDomain = m_user.substr(0, backslash);
    m_user = m_user.substr(backslash + 1);
  }
  size_t hash = address.rfind('#');
  if (hash != std::string::npos) {
    m_httpAuthType = ParseHttpAuthName(address.substr(hash + 1));
    address.resize(hash);
  }
  size_t portColon = address.rfind(':');
  if (portColon == std::string::npos) {
    m_host = address;
  } else {
    m_host = address.substr(0, portColon);
    m_port = address.substr(portColon + 1);
  }
}

std::string GetProxyTypeName(int proxyType) {
  switch (proxyType) {
    case PROXY_TYPE_NONE: return "none";
    case PROXY_TYPE_HTTP: return "http";
    case PROXY_TYPE_SOCKS4: return "socks4";
    case PROXY_TYPE_SOCKS5: return "socks";
    default: return "undefined";
  }
}

std::string GetProxyTypeFullName(int proxyType, int httpAuthType) {
  if (proxyType == PROXY_TYPE_HTTP) return "http#" + GetHttpAuthName(httpAuthType);
  return GetProxyTypeName(proxyType);
}

std::string GetHttpAuthName(int httpAuthType) {
  switch (httpAuthType) {
    case PROXY_HTTP_AUTH_BASIC: return "basic";
    case PROXY_HTTP_AUTH_NTLM2: return "ntlm2";
    case PROXY_HTTP_AUTH_UNKNOWN: return "Unknown";
    default: return StrFormat("[Unknown HTTP connect type:%d]", httpAuthType);
  }
}

int ParseHttpAuthName(const std::string& text) {
  if (cstr::EqualsNoCase(text, "basic")) return PROXY_HTTP_AUTH_BASIC;
  if (cstr::EqualsNoCase(text, "ntlm2")) return PROXY_HTTP_AUTH_NTLM2;
  return PROXY_HTTP_AUTH_UNKNOWN;
}

int ParseProxyTypeName(const std::string& text) {
  if (cstr::EqualsNoCase(text, "http")) return PROXY_TYPE_HTTP;
  if (cstr::EqualsNoCase(text, "socks4")) return PROXY_TYPE_SOCKS4;
  if (cstr::EqualsNoCase(text, "socks") || cstr::EqualsNoCase(text, "socks5")) return PROXY_TYPE_SOCKS5;
  return PROXY_TYPE_NONE;
}
