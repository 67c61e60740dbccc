// Terminals for the window tests: number n gives the MAC 00:1A:2B:00:hh:ll
// and the address 10.0.hh.ll (mask 255.0.0.0); Linux terminals are read
// model 1 on OS 4.2 (ssh port 22), Windows terminals agent port 9000.
#pragma once

#include <arpa/inet.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/model/configobjects.h"

namespace tabs_test {

inline std::string Mac(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "00:1A:2B:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
  return text;
}

inline std::unique_ptr<CConfigurationTerminalLinux> Linux(DWORD id, const std::string& name, int n,
                                                          const std::string& serial = "SN") {
  return std::make_unique<CConfigurationTerminalLinux>(id, name, Mac(n), "", "", htonl(0x0A000000u | n), 0, 0,
                                                       inet_addr("255.0.0.0"), 0, 0, "", 22, serial, 1, 4, 2);
}

inline std::unique_ptr<CConfigurationTerminalWindows> Windows(DWORD id, const std::string& name, int n) {
  return std::make_unique<CConfigurationTerminalWindows>(id, name, Mac(n), "", "", htonl(0x0A000000u | n), 0, 0,
                                                         inet_addr("255.0.0.0"), 0, 0, 9000, WINDOWS_TERMINAL_MODEL, 10,
                                                         0);
}

}  // namespace tabs_test
