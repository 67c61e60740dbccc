// Host address lookup as the network layer keeps it: every address the
// system resolver gives for a host, in the resolver's order, each with the
// Windows family number of the system's records (2 IPv4, 23 IPv6).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

enum : int {
  INET_FAMILY_ANY = 0,
  INET_FAMILY_IPV4 = 2,
  INET_FAMILY_IPV6 = 23,
};

// One socket address (at most 28 bytes) with its family; family 0 and
// length 0 when empty.
struct CInetAddress {
  int family = INET_FAMILY_ANY;
  socklen_t length = 0;
  union {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
  } addr{};

  bool IsEmpty() const { return family == INET_FAMILY_ANY; }
  // Sets the port (network byte order) of an IPv4 or IPv6 address.
  void SetPort(std::uint16_t networkPort);
  // The numeric text of the address ("127.0.0.1", "::1"), empty when empty.
  std::string ToText() const;
};

class CInetAddressList {
 public:
  // Resolves the host, and the service when one is given (stream sockets,
  // any family). The list is empty when the resolution fails.
  explicit CInetAddressList(const char* host, const char* service = nullptr);

  // The index-th address of that family in list order; the last of that
  // family when there are fewer; the first of the list when it holds none of
  // that family. Family 0: the index-th entry, clamped to the last. An empty
  // list gives an empty address.
  CInetAddress GetAddress(int family, int index) const;
  size_t GetCount() const { return m_addresses.size(); }

 private:
  std::vector<CInetAddress> m_addresses;
};

// The dotted-decimal text of an IPv4 address in network byte order.
std::string NetIPv4ToText(std::uint32_t networkAddress);
