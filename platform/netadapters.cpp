/*
 * Collects the machine's network adapters from several sources and merges them by interface name.
 * ListNetAdapters first gathers names, indexes and addresses from getifaddrs, then adds the driver
 * name, default gateways and DHCP data to each adapter. That order matters: the lease readers
 * compare a lease with the adapter's name and addresses and look up one file by its index. A
 * source that cannot be read leaves its fields at a fallback or unchanged; a failure of getifaddrs
 * is what makes the whole listing fail.
 */
#include "platform/netadapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The caller must have checked that the family is AF_INET, as the address is read as one without a
// test.
std::string Ipv4Text(const sockaddr* address) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  return text;
}

// The driver's name through the ethtool ioctl; empty when it has none.
std::string DriverName(int socketFd, const std::string& name) {
  // The name needs room for a terminator in ifr_name, so one of IFNAMSIZ characters or more is
  // refused. The zeroed request supplies that terminator after the copy.
  if (socketFd < 0 || name.size() >= IFNAMSIZ) return std::string();
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  ifreq request{};
  std::memcpy(request.ifr_name, name.c_str(), name.size());
  request.ifr_data = reinterpret_cast<char*>(&info);
  if (ioctl(socketFd, SIOCETHTOOL, &request) != 0) return std::string();
  // The driver field has a fixed size, so the length is bounded by it and not by a terminator that
  // might be absent.
  return std::string(info.driver, strnlen(info.driver, sizeof info.driver));
}

// A file that is missing or cannot be opened gives an empty text, which the parsers treat as
// having no entries.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The default routes of /proc/net/route, which shows the calling process's
// network namespace: interface name, gateway.
std::multimap<std::string, std::string> DefaultGateways() {
  // A multimap, because one interface can have several default routes.
  std::multimap<std::string, std::string> gateways;
  std::istringstream table(ReadText("/proc/net/route"));
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name;
    unsigned long destination = 0, gateway = 0, mask = 0;
    unsigned flags = 0, refs = 0, use = 0, metric = 0;
    // The table mixes bases: destination, gateway, flags and mask are hexadecimal, the three
    // counters between them decimal. The base stays set on the stream, so it has to be switched at
    // each change.
    fields >> name >> std::hex >> destination >> gateway >> flags >> std::dec >> refs >> use >> metric >> std::hex >>
        mask;
    // A default route has both destination and mask zero. Routes that are down or have no gateway
    // are left out, as is a line that did not parse completely.
    if (!fields || destination != 0 || mask != 0 || !(flags & RTF_GATEWAY) || !(flags & RTF_UP)) continue;
    in_addr address{};
    address.s_addr = static_cast<in_addr_t>(gateway);  // the table holds it in network order
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, text, sizeof text);
    gateways.emplace(name, text);
  }
  return gateways;
}

bool HasAddress(const NetAdapterInfo& adapter, const std::string& address) {
  return std::any_of(adapter.addresses.begin(), adapter.addresses.end(),
                     [&address](const NetAdapterAddress& a) { return a.address == address; });
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n;");
  // A trailing semicolon goes along with the blanks, since dhclient ends its statements with one:
  // "  expire never;" becomes "expire never".
  return last < first ? std::string() : text.substr(first, last - first + 1);
}

// "2 2026/12/15 06:00:00" (weekday, UTC date and time) as seconds since 1970.
long long DhclientTime(const std::string& text) {
  std::tm when{};
  int weekday = 0;
  // A lease that does not expire has the word "never" in place of the numbers, so fewer than seven
  // values are read and the result is 0.
  if (std::sscanf(text.c_str(), "%d %d/%d/%d %d:%d:%d", &weekday, &when.tm_year, &when.tm_mon, &when.tm_mday,
                  &when.tm_hour, &when.tm_min, &when.tm_sec) != 7)
    return 0;
  // tm counts years from 1900 and months from 0, so 2026/12 becomes 126 and 11. timegm then takes
  // the time as UTC, where mktime would apply the local zone.
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  return static_cast<long long>(timegm(&when));
}

}  // namespace

// Reads KEY=value lines, where a repeated key takes its last value. The adapter is changed only
// when the lease's address is one it has now, so a leftover lease does not mark it as using DHCP.
bool ReadNetworkdLease(const std::string& text, NetAdapterInfo& adapter) {
  std::istringstream lines(text);
  std::string line, address, server;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    if (key == "ADDRESS") address = value;
    if (key == "SERVER_ADDRESS") server = value;
  }
  if (address.empty() || !HasAddress(adapter, address)) return false;
  adapter.dhcp = true;
  adapter.dhcpServer = server;
  // No end time is read from this form, so the field is set to 0 and cannot keep an older value.
  adapter.leaseExpires = 0;
  return true;
}

// Goes through every lease block and lets a later match overwrite an earlier one, because dhclient
// appends renewed leases at the end of its file. Blocks for other interfaces or for addresses the
// adapter no longer has are passed over.
bool ReadDhclientLeases(const std::string& text, NetAdapterInfo& adapter) {
  bool found = false;
  size_t at = 0;
  while ((at = text.find("lease {", at)) != std::string::npos) {
    const size_t end = text.find('}', at);
    // Seven is the length of "lease {". A last block without its closing brace is read to the end
    // of the text, and the next line then moves the position there so that the search ends.
    std::istringstream lines(text.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7));
    at = end == std::string::npos ? text.size() : end;
    std::string line, name, address, server;
    long long expires = 0;
    while (std::getline(lines, line)) {
      const std::string entry = Trim(line);
      // Returns what follows the key when the entry starts with it, otherwise an empty text. The
      // keys end in a blank, so a longer word with the same beginning does not match.
      auto value = [&entry](const char* key) {
        const size_t length = std::strlen(key);
        return entry.compare(0, length, key) == 0 ? Trim(entry.substr(length)) : std::string();
      };
      if (!value("interface ").empty()) name = value("interface ");
      if (!value("fixed-address ").empty()) address = value("fixed-address ");
      if (!value("option dhcp-server-identifier ").empty()) server = value("option dhcp-server-identifier ");
      if (!value("expire ").empty()) expires = DhclientTime(value("expire "));
    }
    // dhclient writes the interface name in quotes, which have to go before the comparison with
    // the adapter's name.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name != adapter.name || address.empty() || !HasAddress(adapter, address)) continue;
    adapter.dhcp = true;
    adapter.dhcpServer = server;
    adapter.leaseExpires = expires;
    found = true;
  }
  return found;
}

namespace {

// The first lease file that holds one of the adapter's addresses:
// systemd-networkd's (by interface index), NetworkManager's ("internal-" in
// networkd's form, "dhclient-" in dhclient's, named "...-<interface>.lease"),
// dhclient's own.
void ReadLeaseFiles(NetAdapterInfo& adapter) {
  if (ReadNetworkdLease(ReadText("/run/systemd/netif/leases/" + std::to_string(adapter.index)), adapter)) return;
  const std::string suffix = "-" + adapter.name + ".lease";
  std::error_code error;
  // With the error code passed in, a directory that does not exist gives an empty range instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/var/lib/NetworkManager", error)) {
    const std::string file = entry.path().filename().string();
    // For eth0 the file name must end in "-eth0.lease" and have something before it. The leading
    // hyphen keeps a longer interface name that ends in the same letters from matching.
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string text = ReadText(entry.path().string());
    if (file.rfind("dhclient-", 0) == 0 ? ReadDhclientLeases(text, adapter) : ReadNetworkdLease(text, adapter)) return;
  }
  // The shared file is appended after the interface's own, so where both hold a matching lease the
  // shared one decides.
  ReadDhclientLeases(
      ReadText("/var/lib/dhcp/dhclient." + adapter.name + ".leases") + ReadText("/var/lib/dhcp/dhclient.leases"),
      adapter);
}

}  // namespace

bool ListNetAdapters(std::vector<NetAdapterInfo>& adapters) {
  adapters.clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  // getifaddrs returns one entry per address, so an interface appears several times; the map
  // brings its entries together.
  std::map<std::string, NetAdapterInfo> byName;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    // The record is created at the first sight of the name, so an adapter that has no address is
    // still listed.
    NetAdapterInfo& adapter = byName[entry->ifa_name];
    adapter.name = entry->ifa_name;
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
      adapter.index = static_cast<unsigned>(link->sll_ifindex);
      adapter.linkType = link->sll_hatype;
      // At most 8 bytes are copied because sll_addr holds no more, while the stated length can be
      // larger, as the 20 bytes of InfiniBand.
      adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + std::min<size_t>(link->sll_halen, 8));
    } else if (entry->ifa_addr->sa_family == AF_INET) {
      NetAdapterAddress address;
      address.address = Ipv4Text(entry->ifa_addr);
      address.netmask = entry->ifa_netmask != nullptr ? Ipv4Text(entry->ifa_netmask) : std::string();
      adapter.addresses.push_back(address);
    }
  }
  freeifaddrs(list);

  const std::multimap<std::string, std::string> gateways = DefaultGateways();
  // This socket sends nothing and serves as the handle for the driver ioctl. If it cannot be
  // opened, DriverName returns an empty text and the interface name becomes the description.
  const int socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (auto& named : byName) {
    NetAdapterInfo& adapter = named.second;
    // Covers an interface that had no link-level entry. It has to happen before ReadLeaseFiles,
    // which builds a path from the index.
    if (adapter.index == 0) adapter.index = if_nametoindex(adapter.name.c_str());
    adapter.description = DriverName(socketFd, adapter.name);
    if (adapter.description.empty()) adapter.description = adapter.name;
    const auto routes = gateways.equal_range(adapter.name);
    for (auto route = routes.first; route != routes.second; ++route) adapter.gateways.push_back(route->second);
    ReadLeaseFiles(adapter);
    adapters.push_back(std::move(adapter));
  }
  if (socketFd >= 0) close(socketFd);
  // The map is ordered by name, which would put eth10 before eth2; the list is to follow the
  // interface index.
  std::sort(adapters.begin(), adapters.end(),
            [](const NetAdapterInfo& a, const NetAdapterInfo& b) { return a.index < b.index; });
  return true;
}
