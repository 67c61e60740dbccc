// Network endpoints as the network layer keeps them: every address the
// system resolver gives for a host, in the resolver's order, each with the
// Windows family number of the system's records (2 IPv4, 23 IPv6); ports
// given as numbers or service names; IPv4 address texts.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : int {
  INET_FAMILY_ANY = 0,
  INET_FAMILY_IPV4 = 2,
  INET_FAMILY_IPV6 = 23,
};

// One socket address (at most 28 bytes) with its family. The empty address
// has family 0, length 0, port 0 and the IPv4 field 255.255.255.255.
struct CInetAddress {
  CInetAddress() { addr.v4.sin_addr.s_addr = INADDR_NONE; }
  // An IPv4 address (network order) with a port (network order).
  static CInetAddress FromIPv4(std::uint32_t networkAddress, std::uint16_t networkPort = 0);

  int family = INET_FAMILY_ANY;
  socklen_t length = 0;
  union {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
  } addr{};

  bool IsEmpty() const { return family == INET_FAMILY_ANY; }
  // The bytes where an IPv4 address keeps its address (network order),
  // whatever the family.
  std::uint32_t GetIPv4Field() const;
  // Sets the port (network byte order) of an IPv4 or IPv6 address.
  void SetPort(std::uint16_t networkPort);
  // The numeric text of the address ("127.0.0.1", "::1"), empty when empty.
  std::string ToText() const;
};

class CInetAddressList {
 public:
  CInetAddressList() = default;
  // Keeps the host text (at most 1024 characters) and resolves the host, and
  // the service when one is given (stream sockets, any family). The list is
  // empty when the resolution fails.
  explicit CInetAddressList(const char* host, const char* service = nullptr);
  // Exactly one IPv4 entry (address in network order) whose port is that of
  // CInetPort(service, "tcp"), 0 without a service; no host text.
  explicit CInetAddressList(std::uint32_t networkAddress, const char* service = nullptr);

  void SetHostText(std::string_view host);
  // The host text; when it is empty, the numeric text of the first address.
  std::string GetHostText() const;
  // Numeric text of GetAddress(family, index); with hostName, the name the
  // system's reverse lookup gives (empty when it fails).
  std::string GetAddressText(bool hostName, int family, int index) const;
  // The IPv4 field of GetAddress(2, 0).
  std::uint32_t GetIPv4() const { return GetAddress(INET_FAMILY_IPV4, 0).GetIPv4Field(); }
  // Whether the IPv4 field of the first address is not 255.255.255.255.
  bool IsValid() const;
  // Whether some IPv4 entry equals the entry of that address with port 0.
  bool ContainsIPv4(std::uint32_t networkAddress) const;

  // The index-th address of that family in list order; the last of that
  // family when there are fewer; the first of the list when it holds none of
  // that family. Family 0: the index-th entry, clamped to the last. An empty
  // list gives an empty address.
  CInetAddress GetAddress(int family, int index) const;
  size_t GetCount() const { return m_addresses.size(); }

 private:
  void Resolve(const char* host, const char* service);

  std::vector<CInetAddress> m_addresses;
  std::string m_host;
};

// A port in host order, given as a number or as a service name.
class CInetPort {
 public:
  explicit CInetPort(std::uint16_t port = 0) : m_port(port) {}
  // The system's service of that name for the protocol; else a text of
  // decimal digits as the number (0 past 65535); else 0. Absent texts give 0.
  CInetPort(const char* service, const char* protocol = "tcp");

  std::uint16_t GetPort() const { return m_port; }
  std::uint16_t GetNetworkOrder() const;
  void SetNetworkOrder(std::uint16_t networkPort);
  bool operator==(const CInetPort& other) const { return m_port == other.m_port; }

 private:
  std::uint16_t m_port = 0;
};

// The dotted-decimal text of an IPv4 address in network byte order.
std::string NetIPv4ToText(std::uint32_t networkAddress);
// The address in network order of a dotted IPv4 text; 0 for any other text.
std::uint32_t TextToNetIPv4(const char* text);
// The system's service name of the port (host order), else its number.
std::string GetServiceName(std::uint16_t port, const char* protocol = "tcp");
// Numeric text of the address; with bracket an IPv6 text goes in [ ].
std::string SockAddrText(const CInetAddress& address, bool bracket);
// 4 for an IPv4 address, 16 for IPv6, 0 otherwise.
int SockAddrLength(const CInetAddress& address);
bool IsLoopbackIPv4(std::uint32_t networkAddress);
// Whether every character is a hex digit, '.' or ':' (true when empty).
bool IsAddressText(std::string_view text);
// The computer's host name, or "[HostNameError]".
std::string GetLocalHostName();
// The local host name resolved: numeric text of its n-th IPv4 address, and
// whether the address is one of them.
std::string GetLocalIPv4Text(int index);
bool IsLocalIPv4Address(std::uint32_t networkAddress);
