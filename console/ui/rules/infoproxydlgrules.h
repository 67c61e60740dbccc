// The proxies-information dialog's text: one line per proxy entry, and the
// entries the main window builds from the proxies in use. GUI-free.
#pragma once

#include <string>
#include <vector>

enum InfoProxyDlgId {
  IDC_INFOPROXY_LABEL = 1755,
  IDC_INFOPROXY_LIST = 1756,
};

class CInfoProxyRules {
 public:
  // For each entry "<name>!<host>:<port>": the part before the first "!",
  // " : ", the part after it (when there is one), then "\r\n".
  static std::string ListText(const std::vector<std::string>& entries);
  // The entries for the SSH proxy, the VNC proxy and the gateway, each only
  // when its host is set.
  static std::vector<std::string> Entries(const std::string& sshHost, const std::string& sshPort,
                                          const std::string& vncHost, const std::string& vncPort,
                                          const std::string& gatewayHost, const std::string& gatewayPort);
};
