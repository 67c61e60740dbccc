// The 1024x768 display of the small-screen window tests, the smallest
// screen the console is meant for: one per program, started before the
// toolkit and kept until the program ends (the toolkit lives on it until
// then), whichever of the program's suites runs first.
#pragma once

#include "tests/support/privatedisplay.h"

inline test_support::PrivateDisplay& SmallScreen() {
  static test_support::PrivateDisplay screen("1024x768x24");
  return screen;
}
