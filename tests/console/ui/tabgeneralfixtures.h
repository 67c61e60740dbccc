// The General page's configuration fixtures (tests/console/ui/data/tabgeneral)
// and the date the console writes into a TCL configuration in its tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include "testpaths.h"

namespace tabgeneral_test {

constexpr const char* kDate = "2024/03/05 14:07:09";

// The fixture's bytes; empty when it is missing.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(HARBIX_SOURCE_DIR) + "/tests/console/ui/data/tabgeneral/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tabgeneral_test
