// CIcmpPing: one ICMP echo request and its reply, as the ping thread uses it
// to tell which terminals are up. It runs on the Linux ICMP datagram sockets
// (socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP), allowed to the groups of
// net.ipv4.ping_group_range) and falls back to a raw ICMP socket where those
// are not allowed but the process may open raw sockets.
//
// Results keep the echo statuses of the Windows ICMP interface (IP_SUCCESS,
// IP_REQ_TIMED_OUT, ...). Those numbers overlap the resolver's Winsock
// numbers (11001-11004), so they have texts of their own: IcmpStatusText.
#pragma once

#include <string>

#include "platform/wintypes.h"

enum : DWORD {
  IP_SUCCESS = 0,
  IP_BUF_TOO_SMALL = 11001,
  IP_DEST_NET_UNREACHABLE = 11002,
  IP_DEST_HOST_UNREACHABLE = 11003,
  IP_DEST_PROT_UNREACHABLE = 11004,
  IP_DEST_PORT_UNREACHABLE = 11005,
  IP_NO_RESOURCES = 11006,
  IP_BAD_OPTION = 11007,
  IP_HW_ERROR = 11008,
  IP_PACKET_TOO_BIG = 11009,
  IP_REQ_TIMED_OUT = 11010,
  IP_BAD_REQ = 11011,
  IP_BAD_ROUTE = 11012,
  IP_TTL_EXPIRED_TRANSIT = 11013,
  IP_TTL_EXPIRED_REASSEM = 11014,
  IP_PARAM_PROBLEM = 11015,
  IP_SOURCE_QUENCH = 11016,
  IP_OPTION_TOO_BIG = 11017,
  IP_BAD_DESTINATION = 11018,
  IP_GENERAL_FAILURE = 11050,
};

// "<text> (<status>)" for an echo status; a number that is no echo status
// gets the socket layer's text of that number.
std::string IcmpStatusText(DWORD status);

struct IcmpEchoReply {
  DWORD Address = 0;          // IPv4, network order; written on success only
  DWORD RoundTripTime = 0;    // milliseconds; written on success only
  DWORD Status = IP_SUCCESS;  // the echo status, written on every path after the socket opened
};

// Which socket an echo uses.
enum class IcmpSocketKind { None, Datagram, Raw };

class CIcmpPing {
 public:
  CIcmpPing() = default;
  CIcmpPing(const CIcmpPing&) = delete;
  CIcmpPing& operator=(const CIcmpPing&) = delete;
  ~CIcmpPing() = default;

  // 1 when this process can open an ICMP socket (datagram, else raw), else 0
  // with "Unable to open an ICMP socket (%s).\n".
  int Init(std::string* error);
  // One echo of `dataSize` bytes of 'E' to `address` (IPv4, network order)
  // with that time to live, waiting at most `timeoutMs`. 1 when the proper
  // reply came back; else 0 with the error text, and the thread's last error
  // set to the echo status (59 for a reply that differs from the request).
  int Ping(DWORD address, IcmpEchoReply* reply, BYTE ttl, DWORD timeoutMs, BYTE dataSize, std::string* error);

  IcmpSocketKind GetSocketKind() const { return m_kind; }

 private:
  IcmpSocketKind m_kind = IcmpSocketKind::None;
};
