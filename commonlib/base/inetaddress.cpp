/*
 * Turns host names, service names and address texts into socket addresses and back, using the
 * system resolver and service database. A list is filled once, by its constructor; the lookups by
 * family and index then go through GetAddress, whose fallbacks decide what the text functions
 * return. Addresses and ports stay in network byte order, except inside CInetPort and in the port
 * given to GetServiceName, which use host order. Failures show as empty texts, empty lists or
 * zero, not as exceptions or error codes.
 */
#include "commonlib/base/inetaddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kMaxHostText = 1024;
constexpr size_t kMaxServiceText = 63;

std::string Cut(const char* text, size_t max) {
  std::string s(text);
  if (s.size() > max) s.resize(max);
  return s;
}

}  // namespace

CInetAddress CInetAddress::FromIPv4(std::uint32_t networkAddress, std::uint16_t networkPort) {
  CInetAddress a;
  a.family = INET_FAMILY_IPV4;
  a.length = sizeof(sockaddr_in);
  a.addr.v4.sin_family = AF_INET;
  a.addr.v4.sin_port = networkPort;
  a.addr.v4.sin_addr.s_addr = networkAddress;
  return a;
}

// Copies the bytes at the IPv4 offset without looking at the family. In an IPv6 entry the flow
// information lies there, so the value is an address only for IPv4 entries.
std::uint32_t CInetAddress::GetIPv4Field() const {
  std::uint32_t value = 0;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&addr) + offsetof(sockaddr_in, sin_addr), sizeof value);
  return value;
}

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

// The stored host text is cut, but the resolver gets the full host. A null host leaves both the
// text and the list empty.
CInetAddressList::CInetAddressList(const char* host, const char* service) {
  if (host != nullptr) m_host = Cut(host, kMaxHostText);
  Resolve(host, service);
}

CInetAddressList::CInetAddressList(std::uint32_t networkAddress, const char* service) {
  const std::uint16_t port = service != nullptr ? CInetPort(service, "tcp").GetNetworkOrder() : 0;
  m_addresses.push_back(CInetAddress::FromIPv4(networkAddress, port));
}

void CInetAddressList::Resolve(const char* host, const char* service) {
  m_addresses.clear();
  if (host == nullptr) return;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Asking for one socket type keeps the resolver from returning the same address once for each
  // type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  // An unknown service fails the whole call, so the list stays empty even if the host itself would
  // resolve.
  if (getaddrinfo(host, service, &hints, &result) != 0) return;
  for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    CInetAddress a;
    // The length checks keep the copy below within the address union.
    if (ai->ai_family == AF_INET && ai->ai_addrlen <= sizeof a.addr.v4) {
      a.family = INET_FAMILY_IPV4;
    } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen <= sizeof a.addr.v6) {
      a.family = INET_FAMILY_IPV6;
    } else {
      // The placeholder holds its slot, so the indexes for family 0 still follow the resolver's
      // order.
      m_addresses.push_back(a);  // any other family: the empty address
      continue;
    }
    a.length = ai->ai_addrlen;
    std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
    m_addresses.push_back(a);
  }
  freeaddrinfo(result);
}

void CInetAddressList::SetHostText(std::string_view host) { m_host = std::string(host.substr(0, kMaxHostText)); }

std::string CInetAddressList::GetHostText() const {
  if (!m_host.empty()) return m_host;
  return GetAddress(INET_FAMILY_ANY, 0).ToText();
}

std::string CInetAddressList::GetAddressText(bool hostName, int family, int index) const {
  const CInetAddress a = GetAddress(family, index);
  if (a.IsEmpty()) return std::string();
  if (!hostName) return a.ToText();
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD is not set, so an address without a name gives its numeric text here and not a
  // failure.
  if (getnameinfo(&a.addr.any, a.length, host, sizeof host, nullptr, 0, NI_NUMERICSERV) != 0) return std::string();
  return host;
}

// An empty list yields the empty address, whose IPv4 field is INADDR_NONE, and so counts as not
// valid.
bool CInetAddressList::IsValid() const { return GetAddress(INET_FAMILY_ANY, 0).GetIPv4Field() != INADDR_NONE; }

bool CInetAddressList::ContainsIPv4(std::uint32_t networkAddress) const {
  const CInetAddress wanted = CInetAddress::FromIPv4(networkAddress, 0);
  return std::any_of(m_addresses.begin(), m_addresses.end(), [&](const CInetAddress& a) {
    // The comparison covers the whole sockaddr_in, port included. An entry resolved with a nonzero
    // service port therefore does not match, even when its address is equal.
    return a.family == INET_FAMILY_IPV4 && std::memcmp(&a.addr.v4, &wanted.addr.v4, sizeof wanted.addr.v4) == 0;
  });
}

// With the list IPv6, IPv4 A, IPv4 B, family 2 gives A for index 0 and B for index 1 or 5. Because
// a missing family falls back to the first entry, callers that depend on the family must check it
// in the result.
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
    // A negative index matches no entry here and ends at the last of the family, while for family
    // 0 it means the first entry.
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

CInetPort::CInetPort(const char* service, const char* protocol) {
  if (service == nullptr || protocol == nullptr) return;
  const std::string name = Cut(service, kMaxServiceText);
  const std::string proto = Cut(protocol, kMaxServiceText);
  servent entry{};
  servent* found = nullptr;
  char buffer[4096];
  // The service database is asked before the text is read as a number. A name that is not found
  // returns 0 with a null result, hence both tests.
  if (getservbyname_r(name.c_str(), proto.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    m_port = ntohs(static_cast<std::uint16_t>(found->s_port));
    return;
  }
  // A text of decimal digits is the number itself; past 65535 it names no
  // port.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
  unsigned long value = 0;
  for (char c : name) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Testing after each digit also keeps the value from overflowing on long texts: "65536" stops
    // at its fifth digit with port 0.
    if (value > 65535) return;
  }
  m_port = static_cast<std::uint16_t>(value);
}

std::uint16_t CInetPort::GetNetworkOrder() const { return htons(m_port); }

void CInetPort::SetNetworkOrder(std::uint16_t networkPort) { m_port = ntohs(networkPort); }

std::uint32_t TextToNetIPv4(const char* text) {
  in_addr a{};
  if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return 0;
  return a.s_addr;
}

std::string GetServiceName(std::uint16_t port, const char* protocol) {
  const std::string proto = Cut(protocol != nullptr ? protocol : "", kMaxServiceText);
  servent entry{};
  servent* found = nullptr;
  char buffer[4096];
  // A null protocol matches a service of any protocol. The found name points into the local buffer
  // and is copied into the returned string.
  if (getservbyport_r(htons(port), protocol != nullptr ? proto.c_str() : nullptr, &entry, buffer, sizeof buffer,
                      &found) == 0 &&
      found != nullptr && found->s_name != nullptr) {
    return found->s_name;
  }
  return std::to_string(port);
}

std::string SockAddrText(const CInetAddress& address, bool bracket) {
  const std::string text = address.ToText();
  if (bracket && address.family == INET_FAMILY_IPV6 && !text.empty()) return "[" + text + "]";
  return text;
}

int SockAddrLength(const CInetAddress& address) {
  if (address.family == INET_FAMILY_IPV4) return 4;
  if (address.family == INET_FAMILY_IPV6) return 16;
  return 0;
}

bool IsLoopbackIPv4(std::uint32_t networkAddress) { return networkAddress == htonl(INADDR_LOOPBACK); }

// Tests characters, not form: "beef" passes although it is no address.
bool IsAddressText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
  });
}

std::string GetLocalHostName() {
  char name[100] = {};
  // The last byte is kept out of the call, so the name stays terminated even if it is cut.
  if (gethostname(name, sizeof name - 1) != 0) return "[HostNameError]";
  return name;
}

std::string GetLocalIPv4Text(int index) {
  const std::string host = GetLocalHostName();
  return CInetAddressList(host.c_str()).GetAddress(INET_FAMILY_IPV4, index).ToText();
}

// Resolving without a service gives entries with port 0, as ContainsIPv4 needs.
bool IsLocalIPv4Address(std::uint32_t networkAddress) {
  const std::string host = GetLocalHostName();
  return CInetAddressList(host.c_str()).ContainsIPv4(networkAddress);
}
