// Starts wxWidgets once per test program for its GUI suites (under Xvfb).
//
// The toolkit is started by the first suite and ended after the last test of
// the program: the GTK port keeps widgets it draws with (list headers among
// them) across a restart, so a second start in the same process would draw
// with freed widgets.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <memory>

// One toolkit start for the whole program: these are shared by every file
// of a test program (not file-local).

// Ends the toolkit after every suite of the program has run.
class CWxTestEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { wxEntryCleanup(); }
};

// Call from SetUpTestSuite; EndWxForTests from TearDownTestSuite.
inline void StartWxForTests(const char* programName) {
  static bool started = false;
  if (started) return;
  static int argc = 1;
  static char name[64];
  snprintf(name, sizeof name, "%s", programName);
  static char* argv[] = {name, nullptr};
  // wxWidgets owns the application object from here on.
  wxApp::SetInstance(std::make_unique<wxApp>().release());
  ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
  ASSERT_TRUE(wxTheApp->CallOnInit());
  started = true;
  // gtest owns the environment.
  ::testing::AddGlobalTestEnvironment(new CWxTestEnvironment);
}

// The toolkit stays up for the program's next suites.
inline void EndWxForTests() {}

// The window of that class shown now (a dialog that a modal loop runs),
// the last one shown when there are several; null when none is.
template <class Window>
Window* ShownDialog() {
  Window* shown = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<Window*>(window); dialog != nullptr && dialog->IsShown()) shown = dialog;
  return shown;
}
