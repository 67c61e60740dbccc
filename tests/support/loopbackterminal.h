// A Linux terminal of the console's model reached at a loopback address and
// port, logging in as root with a password: the terminal the window tests
// point at a stand-in.
#pragma once

#include <arpa/inet.h>

#include <memory>
#include <string>

#include "console/model/configobjects.h"

namespace test_support {

// An empty password logs in with the keys instead.
inline std::unique_ptr<CConfigurationTerminalLinux> LoopbackTerminal(DWORD id, const std::string& name,
                                                                     const std::string& mac, int port,
                                                                     const std::string& password,
                                                                     const std::string& address = "127.0.0.1",
                                                                     const std::string& netmask = "255.255.255.0") {
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(id, name, mac, "", "", inet_addr(address.c_str()), 0, 0,
                                                                inet_addr(netmask.c_str()), 0, 0, "",
                                                                static_cast<WORD>(port), "", 0, 6, 2);
  terminal->m_useAuthentPassword = password.empty() ? 0 : 1;
  terminal->m_rootPassword = password;
  return terminal;
}

}  // namespace test_support
