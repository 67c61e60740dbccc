// Writing a fleet map into the test's registry store, as the console saves
// it: groups are keys below the map, terminals keys named by their MAC
// address with the values the map's reader needs.
#pragma once

#include <string>

#include "commonlib/registry.h"
#include "console/model/configmap.h"

namespace app_test {

inline bool WriteMapTerminal(const std::string& groupPath, const std::string& mac, const std::string& title,
                             const std::string& ip, const std::string& netmask = "255.255.255.0", DWORD type = 6) {
  std::string key = std::string(kConfigMapKey) + "\\";
  if (!groupPath.empty()) key += groupPath + "\\";
  key += mac;
  CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
  if (!reg.Open(TRUE)) return false;
  return reg.SetValue("TerminalTitle", title) && reg.SetValue("TerminalIPAddr", ip) &&
         reg.SetValue("TerminalIPNetmask", netmask) && reg.SetValue("TerminalPort", static_cast<DWORD>(22)) &&
         reg.SetValue("TerminalType", type);
}

inline bool WriteMapGroup(const std::string& groupPath) {
  const std::string key = std::string(kConfigMapKey) + "\\" + groupPath;
  CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
  return reg.Open(TRUE) != 0;
}

}  // namespace app_test
