// Per-test folders and terminal objects for the operations suite.
#pragma once

#include <arpa/inet.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "console/model/configobjects.h"

namespace ops_test {

// A fresh folder for the running test, with TEMP (and so the console's work
// folder) pointing into it while the test runs.
class TempEnvironment {
 public:
  TempEnvironment() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char pattern[] = "/tmp/harbix-ops-XXXXXX";
    base_ = mkdtemp(pattern);
    root_ = base_ + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(root_ + "/temp");
    std::filesystem::create_directories(root_ + "/registry");
    setenv("TEMP", (root_ + "/temp").c_str(), 1);
    setenv("HARBIX_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
  }
  ~TempEnvironment() {
    unsetenv("HARBIX_REGISTRY_DIR");
    unsetenv("TEMP");
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  TempEnvironment(const TempEnvironment&) = delete;
  TempEnvironment& operator=(const TempEnvironment&) = delete;
  const std::string& Root() const { return root_; }

 private:
  std::string base_;
  std::string root_;
};

inline std::unique_ptr<CConfigurationTerminalLinux> MakeLinuxTerminal(const std::string& ip = "127.0.0.1",
                                                                      WORD port = 22, int osMajor = 5,
                                                                      int osMinor = 1) {
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      1, "T1", "00:11:22:33:44:55", "", "", inet_addr(ip.c_str()), 0, 0, inet_addr("255.255.255.0"), 0, 0, "",
      port, "SN1", 0, osMajor, osMinor);
  terminal->m_configuredPort = port;
  return terminal;
}

}  // namespace ops_test
