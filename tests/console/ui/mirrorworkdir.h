// A private work folder for the tests that write terminals' mirror files,
// and a Linux terminal whose mirror lies in it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console/model/configobjects.h"
#include "console/model/termenvironment.h"

namespace mirror_test {

inline std::string& WorkDirPath() {
  static std::string path;
  return path;
}

inline std::string WorkDir() { return WorkDirPath(); }

// Once per suite: the folder made and put in place of the work folder.
inline void UseTemporaryWorkDir() {
  char pattern[] = "/tmp/harbix-mirror-XXXXXX";
  WorkDirPath() = mkdtemp(pattern);
  static CTerminalEnvironment environment;
  environment.workDir = &WorkDir;
  SetTerminalEnvironment(&environment);
}

inline void RemoveTemporaryWorkDir() {
  SetTerminalEnvironment(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(WorkDirPath(), ec);
}

// A Linux terminal with an empty mirror folder.
inline std::unique_ptr<CConfigurationTerminalLinux> MakeMirrorTerminal() {
  auto t =
      std::make_unique<CConfigurationTerminalLinux>(1, "Accueil 1", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"),
                                                    0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-1", 100, 6, 0);
  std::error_code ec;
  std::filesystem::remove_all(t->GetTerminalDir(), ec);
  EXPECT_TRUE(t->CreateTerminalDirs());
  return t;
}

inline std::string ReadMirror(const CConfigurationTerminal& t, const std::string& terminalPath) {
  std::ifstream in(t.GetMirrorFilePath(terminalPath), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace mirror_test
