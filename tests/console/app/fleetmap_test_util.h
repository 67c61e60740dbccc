// Writing a fleet map into the test's registry store, as the console saves
// it: groups are keys below the map, terminals keys named by their MAC
// address with the values the map's reader needs.
#pragma once

#include <cstdio>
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

// The MAC address a Wake-on-LAN magic packet wakes ("00:11:..." in
// capitals); empty for a datagram of another size.
inline std::string MagicPacketMac(const void* data, size_t size) {
  if (size != 102) return std::string();
  const auto* b = static_cast<const unsigned char*>(data);
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[6], b[7], b[8], b[9], b[10], b[11]);
  return text;
}

}  // namespace app_test
