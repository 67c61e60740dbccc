// The machine's network adapters as the network namespace of the calling
// process sees them: getifaddrs for names, link types, hardware and IPv4
// addresses, the driver's name through the ethtool ioctl, default gateways
// from /proc/net/route, and DHCP from the lease files of systemd-networkd,
// NetworkManager and dhclient.
#pragma once

#include <string>
#include <vector>

struct NetAdapterAddress {
  std::string address;  // dotted IPv4
  std::string netmask;
};

struct NetAdapterInfo {
  unsigned index = 0;           // the kernel's interface index
  std::string name;             // "eth0"
  std::string description;      // the driver's name ("e1000e", "veth"); the name when none tells
  unsigned short linkType = 0;  // ARPHRD_*
  std::vector<unsigned char> hardwareAddress;
  std::vector<NetAdapterAddress> addresses;
  std::vector<std::string> gateways;  // default routes through the adapter
  // Set only when a lease file of the system's DHCP client names the adapter
  // with one of its addresses.
  bool dhcp = false;
  std::string dhcpServer;
  long long leaseExpires = 0;  // seconds since 1970; 0 when the lease does not say
};

// Every adapter but the loopback, by interface index. False with errno set
// when getifaddrs fails.
bool ListNetAdapters(std::vector<NetAdapterInfo>& adapters);

// The parts of the lease files ListNetAdapters reads, for their own tests:
// the lease of `adapter` in a systemd-networkd lease file's text (the file
// is named by the interface index) and in a dhclient lease file's text (the
// last lease naming the interface wins). True when it holds one of the
// adapter's addresses; fills the DHCP fields then.
bool ReadNetworkdLease(const std::string& text, NetAdapterInfo& adapter);
bool ReadDhclientLeases(const std::string& text, NetAdapterInfo& adapter);
