#include "commonlib/base/inetaddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

void CInetAddress::SetPort(std::uint16_t networkPort) {
  if (family == INET_FAMILY_IPV4) addr.v4.sin_port = networkPort;
  if (family == INET_FAMILY_IPV6) addr.v6.sin6_port = networkPort;
}

std::string CInetAddress::ToText() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (family == INET_FAMILY_IPV4) inet_ntop(AF_INET, &addr.v4.sin_addr, text, sizeof text);
  if (family == INET_FAMILY_IPV6) inet_ntop(AF_INET6, &addr.v6.sin6_addr, text, sizeof text);
  return text;
}

CInetAddressList::CInetAddressList(const char* host, const char* service) {
  if (host == nullptr) return;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, service, &hints, &result) != 0) return;
  for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    CInetAddress a;
    if (ai->ai_family == AF_INET && ai->ai_addrlen <= sizeof a.addr.v4) {
      a.family = INET_FAMILY_IPV4;
    } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen <= sizeof a.addr.v6) {
      a.family = INET_FAMILY_IPV6;
    } else {
      continue;
    }
    a.length = ai->ai_addrlen;
    std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
    m_addresses.push_back(a);
  }
  freeaddrinfo(result);
}

CInetAddress CInetAddressList::GetAddress(int family, int index) const {
  if (m_addresses.empty()) return CInetAddress();
  if (family == INET_FAMILY_ANY) {
    size_t i = index < 0 ? 0 : static_cast<size_t>(index);
    return m_addresses[i < m_addresses.size() ? i : m_addresses.size() - 1];
  }
  const CInetAddress* last = nullptr;
  int seen = 0;
  for (const CInetAddress& a : m_addresses) {
    if (a.family != family) continue;
    if (seen++ == index) return a;
    last = &a;
  }
  return last != nullptr ? *last : m_addresses.front();
}

std::string NetIPv4ToText(std::uint32_t networkAddress) {
  in_addr a{};
  a.s_addr = networkAddress;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}
