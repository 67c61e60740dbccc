// Terminals for the rules tests of the Packages and Printing pages: a real
// configuration fixture (tests/console/ui/data/tabpackages) read into a
// Linux terminal, and the text the console writes back in the terminal's
// own form.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "tests/console/ui/tabgeneralfixtures.h"

namespace tabpages_test {

struct Terminal {
  std::unique_ptr<CConfigurationTerminalLinux> t;
  std::string fixture;
  bool json = false;

  std::string Text() const {
    std::string err;
    std::string text = json ? WriteJSONConfiguration(&err, t->GetConfigTree(), "\n")
                            : WriteTCLConfiguration(&err, t->GetConfigTree(), "\n", tabgeneral_test::kDate);
    EXPECT_FALSE(text.empty()) << err;
    return text;
  }
};

inline std::string ReadPageFixture(const std::string& name) {
  std::ifstream in(std::string(HARBIX_SOURCE_DIR) + "/tests/console/ui/data/tabpackages/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline Terminal MakeTerminal(const std::string& fixture, DWORD model = 3, int osMajor = 5) {
  Terminal r;
  r.fixture = ReadPageFixture(fixture);
  r.json = fixture.size() > 5 && fixture.substr(fixture.size() - 5) == ".json";
  r.t = std::make_unique<CConfigurationTerminalLinux>(1, "Shop 12", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"),
                                                      0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-1", model,
                                                      osMajor, 0);
  r.t->m_modelId = model;
  std::string err;
  const int ok = r.json ? SetConfigTreeFromJSON(&err, r.t->GetConfigTree(), r.fixture)
                        : SetConfigTreeFromTCL(&err, r.t->GetConfigTree(), r.fixture);
  EXPECT_EQ(ok, 1) << fixture << ": " << err;
  return r;
}

// The form a page's rules load from the terminal, as the page does: the
// reset form, then the load.
template <typename Rules, typename Form>
Form LoadedForm(const CConfigurationTerminal& terminal) {
  Form form;
  Rules::Reset(form);
  Rules::Load(form, terminal);
  return form;
}

// The text with each `from` replaced by its `to` (each must be there).
inline std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace tabpages_test
