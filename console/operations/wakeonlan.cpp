/*
 * Turns a MAC text into a magic packet and sends it as one UDP datagram, with the failure text
 * passed up from the send to the terminal's wake, which logs it and adds the terminal's name. An
 * empty address or port 0 in the target is filled in only at the wake, so parsing the environment
 * needs no terminal.
 */
#include "console/operations/wakeonlan.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint16_t EchoPort() {
  struct servent result {};
  struct servent* found = nullptr;
  char buffer[1024];
  // s_port holds the port in network byte order.
  if (getservbyname_r("echo", "tcp", &result, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return ntohs(static_cast<std::uint16_t>(found->s_port));
  return 7;
}

CLogger* TerminalObjectLogger() {
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TerminalObject");
  return log;
}

}  // namespace

bool ParseHexByte(std::uint8_t& out, const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  const int high = HexValue(text[0]);
  // With one character left, text[1] is the ending NUL, which is no hex digit and is refused. "1F"
  // gives 1 * 16 + 15 = 31.
  const int low = HexValue(text[1]);
  if (high < 0 || low < 0) return false;
  out = static_cast<std::uint8_t>(high * 16 + low);
  return true;
}

// "00:1A-2b3C4D5E" has its pairs at 0, 3, 6, 8, 10 and 12. On failure, out may already hold the
// first bytes.
bool ParseMACAddress(std::array<std::uint8_t, 6>& out, const std::string& text) {
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    if (at + 2 > text.size() || !ParseHexByte(out[static_cast<size_t>(i)], text.c_str() + at)) return false;
    at += 2;
    // Leaves before the end-of-text test, which would refuse a text that ends with its sixth pair.
    if (i == 5) break;
    if (at >= text.size()) return false;
    if (HexValue(text[at]) < 0) ++at;  // one separator of any kind
  }
  return true;
}

bool BuildMagicPacket(MagicPacket& packet, const std::string& macText) {
  std::array<std::uint8_t, 6> mac{};
  if (!ParseMACAddress(mac, macText)) return false;
  for (size_t i = 0; i < 6; ++i) packet[i] = 0xFF;
  // The last byte, copy 15 and i 5, lands at 6 + 90 + 5 = 101, the end of the 102 bytes.
  for (size_t copy = 0; copy < 16; ++copy)
    for (size_t i = 0; i < 6; ++i) packet[6 + copy * 6 + i] = mac[i];
  return true;
}

bool SendWakeOnLan(const std::string& address, std::uint16_t port, const std::string& macText, std::string* errorText) {
  MagicPacket packet{};
  if (!BuildMagicPacket(packet, macText)) {
    SetErrorText(errorText, StrFormat("unable to decode MAC address '%s': bad format", macText.c_str()));
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
    SetErrorText(errorText, StrFormat("unable to send UDP frame (invalid address '%s')", address.c_str()));
    return false;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetErrorText(errorText, StrFormat("unable to create UDP socket (%s)", std::strerror(errno)));
    return false;
  }
  // Without SO_BROADCAST the system refuses to send to a broadcast address.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const ssize_t sent =
      sendto(fd, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Kept before close, which may change errno.
  const int sendErrno = errno;
  close(fd);
  if (sent != static_cast<ssize_t>(packet.size())) {
    SetErrorText(errorText,
                 StrFormat("unable to send UDP frame (%s)", sent < 0 ? std::strerror(sendErrno) : "short datagram"));
    return false;
  }
  return true;
}

bool WakeOnLan(CConfigurationTerminal& terminal, std::string* errorText, const CWakeOnLanTarget& target) {
  CLogger* log = TerminalObjectLogger();
  std::string address = target.address;
  if (address.empty()) terminal.GetBroadcastAddress(address);
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Sending WOL command to '%s' (broadcast address is %s)", terminal.GetName().c_str(),
                    address.c_str());
  std::string error;
  if (!SendWakeOnLan(address, target.port ? target.port : EchoPort(), terminal.GetMACAddress(), &error)) {
    const std::string text =
        StrFormat("Unable to send Wake On LAN frame to %s (%s)", terminal.GetName().c_str(), error.c_str());
    if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) log->Error(text.c_str());
    SetErrorText(errorText, text);
    return false;
  }
  // Holds the caller's thread after each packet sent, so wakes made in a row on one thread are at
  // least 100 ms apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

CWakeOnLanTarget WakeOnLanTargetFromText(const std::string& text) {
  CWakeOnLanTarget target;
  if (text.empty()) return target;
  // ":9" leaves the address empty, so port 9 goes with the terminal's own broadcast address.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    target.address = text;
    return target;
  }
  const std::string portText = text.substr(colon + 1);
  char* end = nullptr;
  const long port = portText.empty() ? 0 : std::strtol(portText.c_str(), &end, 10);
  if (portText.empty() || *end != '\0' || port < 1 || port > 65535) {
    // Not a target: no packet goes anywhere.
    target.address = text;
    return target;
  }
  target.port = static_cast<std::uint16_t>(port);
  target.address = text.substr(0, colon);
  return target;
}

CWakeOnLanTarget WakeOnLanTargetFromEnvironment() {
  const char* value = std::getenv("HARBIX_WOL_TARGET");
  return WakeOnLanTargetFromText(value != nullptr ? value : "");
}
