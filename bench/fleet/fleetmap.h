// A fleet map of N terminals in G groups, written with the console's
// writers in one save: what the fleet benchmarks start from.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/model/configmap.h"
#include "console/model/configobjects.h"

namespace bench_fleet {

inline std::string Mac(int index) {
  char mac[32];
  std::snprintf(mac, sizeof mac, "00:1A:%02X:%02X:%02X:%02X", (index >> 24) & 255, (index >> 16) & 255,
                (index >> 8) & 255, index & 255);
  return mac;
}

inline std::string GroupName(int group) { return "Group " + std::to_string(group + 1); }

// The save of the map into the user's store; false when it failed.
inline bool WriteMap(int count, int groups) {
  return SaveConfigMap("Fleet", [&] {
           for (int g = 0; g < groups; ++g) {
             if (!CreateConfigMapKey("", GroupName(g))) return false;
           }
           for (int i = 0; i < count; ++i) {
             const int g = i % groups;
             CConfigurationTerminalLinux terminal(static_cast<DWORD>(i + 1), "Kiosk-" + std::to_string(i + 1), Mac(i),
                                                  "", "", htonl(0x0A000000u + static_cast<std::uint32_t>(i + 1)), 0, 0,
                                                  htonl(0xFFFFFF00u), 0, 0, "", 22, "SN-" + std::to_string(i + 1), 5001,
                                                  5, 3);
             terminal.m_useAuthentPassword = 1;
             terminal.m_rootPassword = "pw" + std::to_string(i);
             if (!terminal.SaveLinuxToConfigMap(GroupName(g))) return false;
           }
           return true;
         }) == 1;
}

}  // namespace bench_fleet
