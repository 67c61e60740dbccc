// Per-test folders and terminal objects for the operations suite.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/model/configobjects.h"
#include "recording_host.h"
#include "tests/console/model/model_test_util.h"

namespace ops_test {

// A fresh folder for the running test, with TEMP (and so the console's work
// folder) pointing into it while the test runs.
using TempEnvironment = model_test::TempEnvironment;

inline std::unique_ptr<CConfigurationTerminalLinux> MakeLinuxTerminal(const std::string& ip = "127.0.0.1",
                                                                      WORD port = 22, int osMajor = 5,
                                                                      int osMinor = 1) {
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(1, "T1", "00:11:22:33:44:55", "", "",
                                                                inet_addr(ip.c_str()), 0, 0, inet_addr("255.255.255.0"),
                                                                0, 0, "", port, "SN1", 0, osMajor, osMinor);
  terminal->m_configuredPort = port;
  SharedTestHost().Attach(*terminal);
  return terminal;
}

}  // namespace ops_test
