// Waking a switched-off terminal: one Wake-on-LAN magic packet (six 0xFF
// bytes, then the MAC address sixteen times) in one UDP datagram to the
// terminal's broadcast address. One packet per call, no repetition.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CConfigurationTerminal;

constexpr size_t kMagicPacketSize = 102;
using MagicPacket = std::array<std::uint8_t, kMagicPacketSize>;

// Two hex digits of either case, the first the high half.
bool ParseHexByte(std::uint8_t& out, const char* text);
// Six pairs of hex digits from the start of the text; after each pair a
// hex digit starts the next pair, any other single character is skipped as
// a separator. The end of the text is never a separator; what follows the
// sixth pair is ignored.
bool ParseMACAddress(std::array<std::uint8_t, 6>& out, const std::string& text);
bool BuildMagicPacket(MagicPacket& packet, const std::string& macText);

// Where the packet goes. Empty address: the terminal's broadcast address;
// port 0: the "echo" service's port (7).
struct CWakeOnLanTarget {
  std::string address;
  std::uint16_t port = 0;
};

// Sends one packet for the MAC text to the IPv4 address and port; false with
// errorText ("unable to decode MAC address '%s': bad format", "unable to
// create UDP socket (%s)", "unable to send UDP frame (%s)").
bool SendWakeOnLan(const std::string& address, std::uint16_t port, const std::string& macText, std::string* errorText);

// The terminal's wake: its first MAC address to its broadcast address (or
// the target's); false with "Unable to send Wake On LAN frame to %s (%s)".
bool WakeOnLan(CConfigurationTerminal& terminal, std::string* errorText, const CWakeOnLanTarget& target = {});

// Where the Wake-on-LAN packets go: the variable HARBIX_WOL_TARGET as
// "address", "address:port" or ":port" replaces the terminals' broadcast
// address and the echo port; unset or empty: the defaults. A text that is
// not of that form gives a target no packet can be sent to (each send then
// fails and is logged), never the default.
CWakeOnLanTarget WakeOnLanTargetFromText(const std::string& text);
CWakeOnLanTarget WakeOnLanTargetFromEnvironment();
