// Linked into every GUI test program (harbix_add_test_suite ... GUI).
// When ctest hands the test one of the X servers that scripts/with-displays
// started (resource "displays"), the program and everything it starts use
// that display; run any other way, DISPLAY stays as it was.
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// CTEST_RESOURCE_GROUP_0_DISPLAYS is "id:<display number>,slots:1".
bool UseAllocatedDisplay() {
  const char* allocation = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
  if (allocation == nullptr || std::strncmp(allocation, "id:", 3) != 0) return false;
  std::string number(allocation + 3);
  number = number.substr(0, number.find(','));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  return setenv("DISPLAY", (":" + number).c_str(), 1) == 0;
}

const bool g_displayChosen = UseAllocatedDisplay();

}  // namespace
