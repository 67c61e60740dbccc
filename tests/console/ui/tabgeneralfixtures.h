// The configuration fixtures of the pages' tests (tests/console/ui/data/
// <page>), the terminals made from them and the text the console writes
// from them, with the date it writes into a TCL configuration.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "testpaths.h"

namespace tabgeneral_test {

constexpr const char* kDate = "2024/03/05 14:07:09";

// The fixture's bytes; empty when it is missing.
inline std::string ReadFixture(const std::string& name, const std::string& folder = "tabgeneral") {
  std::ifstream in(std::string(HARBIX_SOURCE_DIR) + "/tests/console/ui/data/" + folder + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool IsJsonFixture(const std::string& name) {
  return name.size() > 5 && name.substr(name.size() - 5) == ".json";
}

// The configuration text as the console writes it to the terminal, in the
// terminal's own form.
inline std::string ConfigText(const CConfigurationTerminal& t, bool json) {
  std::string err;
  std::string text = json ? WriteJSONConfiguration(&err, t.GetConfigTree(), "\n")
                          : WriteTCLConfiguration(&err, t.GetConfigTree(), "\n", kDate);
  EXPECT_FALSE(text.empty()) << err;
  return text;
}

// The text with each first occurrence of a pair's first member replaced.
inline std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// A terminal as the read of its configuration leaves it: the fixture in its
// tree, and what the terminal reported about itself.
struct FixtureTerminal {
  std::unique_ptr<CConfigurationTerminal> t;
  std::string fixture;  // the configuration text, byte for byte
  bool json = false;
};

inline FixtureTerminal MakeFixtureTerminal(const std::string& fixture, DWORD type, DWORD model,
                                           const std::string& folder = "tabgeneral") {
  FixtureTerminal r;
  r.fixture = ReadFixture(fixture, folder);
  r.json = IsJsonFixture(fixture);
  if (type == CONFIG_TYPE_TERMINAL_LINUX) {
    r.t = std::make_unique<CConfigurationTerminalLinux>(1, "Accueil 1", "00:11:22:33:44:01", "", "",
                                                        inet_addr("10.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
                                                        "", 22, "SN-1", model, 4, 2);
    r.t->m_timeZones.zones = {"America/New_York", "Europe/London", "Europe/Paris"};
    r.t->m_timeZones.count = 3;
  } else {
    r.t = std::make_unique<CConfigurationTerminalWindows>(2, "Accueil 2", "00:11:22:33:44:02", "", "",
                                                          inet_addr("10.0.0.2"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
                                                          9000, WINDOWS_TERMINAL_MODEL, 10, 0);
  }
  r.t->m_modelId = model;
  r.t->m_hostName = type == CONFIG_TYPE_TERMINAL_LINUX ? "qt-reported" : "WIN-REPORTED";
  std::string err;
  const int ok = r.json ? SetConfigTreeFromJSON(&err, r.t->GetConfigTree(), r.fixture)
                        : SetConfigTreeFromTCL(&err, r.t->GetConfigTree(), r.fixture);
  EXPECT_EQ(ok, 1) << fixture << ": " << err;
  return r;
}

}  // namespace tabgeneral_test
