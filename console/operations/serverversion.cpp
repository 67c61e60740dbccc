#include "console/operations/serverversion.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/serveraddress.h"

std::string ServerVersionUrl(const std::string& typedServer) {
  std::string scheme = "https";
  std::string rest = typedServer;
  const size_t sep = typedServer.find("://");
  if (sep != std::string::npos) {
    scheme = typedServer.substr(0, sep);
    rest = typedServer.substr(sep + 3);
  }
  std::string host, port;
  SplitHostPort(rest, "443", host, port);
  return scheme + "://" + host + ":" + port;
}

bool IsSameFleetServer(const std::string& typedServer, const std::string& currentServerUrl) {
  if (currentServerUrl.empty()) return false;
  return cstr::EqualsNoCase(ServerVersionUrl(typedServer), currentServerUrl);
}
