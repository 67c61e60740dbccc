// Starts and ends wxWidgets once for a GUI test suite (under Xvfb).
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <memory>

namespace {

// Call from SetUpTestSuite; EndWxForTests from TearDownTestSuite.
inline void StartWxForTests(const char* programName) {
  static int argc = 1;
  static char name[64];
  snprintf(name, sizeof name, "%s", programName);
  static char* argv[] = {name, nullptr};
  // wxWidgets owns the application object from here on.
  wxApp::SetInstance(std::make_unique<wxApp>().release());
  ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
  ASSERT_TRUE(wxTheApp->CallOnInit());
}

inline void EndWxForTests() { wxEntryCleanup(); }

}  // namespace
