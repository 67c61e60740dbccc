/*
 * Splits host texts, formats IPv4 addresses and keeps one process-wide server address, whose three
 * parts are written and read under a single mutex.
 */
#include "commonlib/serveraddress.h"

#include <arpa/inet.h>

#include <mutex>

#include "commonlib/base/inetaddress.h"
#include "commonlib/base/strformat.h"

namespace {

std::mutex g_serverLock;
std::string g_serverScheme;
std::string g_serverHost;
std::string g_serverPort;

}  // namespace

void SplitHostPort(const std::string& text, const std::string& defaultPort, std::string& host, std::string& port) {
  port = defaultPort;
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    host = text;
    return;
  }
  host = text.substr(0, colon);
  // A text ending in ':' gives an empty port, not the default.
  port = text.substr(colon + 1);
}

std::string IPv4ToText(std::uint32_t address, BOOL swap) { return NetIPv4ToText(swap ? htonl(address) : address); }

void SetServerAddressParts(const std::string& scheme, const std::string& host, const std::string& port) {
  // One lock spans all three assignments, so GetServerUrl never joins an old host to a new port.
  std::lock_guard<std::mutex> lock(g_serverLock);
  g_serverScheme = scheme;
  g_serverHost = host;
  g_serverPort = port;
}

std::string GetServerUrl() {
  std::lock_guard<std::mutex> lock(g_serverLock);
  return StrFormat("%s://%s:%s", g_serverScheme.c_str(), g_serverHost.c_str(), g_serverPort.c_str());
}
