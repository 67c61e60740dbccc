// Host and port texts, IPv4 address texts, and the fleet server's address
// as the server client last set it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

// host[:port] split at the last ':'; the port is the default without one.
void SplitHostPort(const std::string& text, const std::string& defaultPort, std::string& host, std::string& port);

// Dotted text of an IPv4 address in network byte order; with `swap` the
// value is first turned from host to network byte order.
std::string IPv4ToText(std::uint32_t address, BOOL swap);

// The server connection's scheme, host and port, set by the server client
// when the server address is configured; empty at start.
void SetServerAddressParts(const std::string& scheme, const std::string& host, const std::string& port);

// "<scheme>://<host>:<port>".
std::string GetServerUrl();
