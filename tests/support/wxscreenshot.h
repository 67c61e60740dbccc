// What the GUI tests share for running the toolkit's events and for saving
// a picture of a window as the user sees it.
//
// The picture is the X server's own copy of the window, read by
// ImageMagick's import (package imagemagick, installed by
// scripts/install-deps): the toolkit's screen context under GTK 3 keeps
// handing back the first picture it read in a process. The window is found
// by a title that no other window uses while the picture is taken (suites
// may run side by side on one display).
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include "testpaths.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/programs.h"

namespace gui_test {

inline constexpr char kImportProgram[] = "/usr/bin/import";

// Runs the GUI thread's events (paint, timers, queued calls, idle) until
// `done` holds (at most a minute): false when it never did.
inline bool PumpUntil(const std::function<bool()>& done) {
  using namespace std::chrono_literals;
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (true) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxMilliSleep(10);
  }
}

// A few rounds of events.
inline void Pump(int rounds = 15) {
  int done = 0;
  PumpUntil([&] { return ++done > rounds; });
}

// Saves the X server's picture of `window`'s top-level window as
// "<name>.png" under the build folder's test output: the path, or empty
// (with the test failed) when no picture could be taken.
inline std::string SaveScreenshot(wxWindow* window, const std::string& name) {
  using namespace std::chrono_literals;
  const std::string path = std::string(HARBIX_TEST_OUTPUT_DIR) + "/" + name + ".png";
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (!std::filesystem::exists(kImportProgram)) {
    ADD_FAILURE() << "no screenshot " << name << ": " << kImportProgram
                  << " is missing; install the package imagemagick (scripts/install-deps installs it)";
    return std::string();
  }
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
  if (top == nullptr) {
    ADD_FAILURE() << "no screenshot " << name << ": the window has no top-level window";
    return std::string();
  }
  top->Raise();
  top->Refresh();
  top->Update();
  // Long enough for the toolkit to map and paint the window.
  const auto until = std::chrono::steady_clock::now() + 700ms;
  PumpUntil([&] {
    top->Update();
    return std::chrono::steady_clock::now() > until;
  });
  const wxString title = top->GetTitle();
  const std::string shotTitle = "harbix-shot-" + name + "-" + std::to_string(wxGetProcessId());
  top->SetTitle(shotTitle);
  Pump();
  const int status = test_support::RunProgram({kImportProgram, "-silent", "-window", shotTitle, "png:" + path});
  top->SetTitle(title);
  EXPECT_EQ(status, 0) << "import -window " << shotTitle;
  if (status != 0 || !std::filesystem::exists(path)) {
    ADD_FAILURE() << "no screenshot at " << path;
    return std::string();
  }
  EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
  std::printf("screenshot: %s\n", path.c_str());
  return path;
}

// Saves the screen area (screen coordinates) as "<name>.png" under the
// build folder's test output, read from the whole screen: for pop-ups that
// have no title, such as an open menu. The path, or empty (with the test
// failed).
inline std::string SaveScreenArea(const wxRect& rect, const std::string& name) {
  const std::string path = std::string(HARBIX_TEST_OUTPUT_DIR) + "/" + name + ".png";
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (!std::filesystem::exists(kImportProgram)) {
    ADD_FAILURE() << "no screenshot " << name << ": " << kImportProgram
                  << " is missing; install the package imagemagick (scripts/install-deps installs it)";
    return std::string();
  }
  const std::string crop = std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                           std::to_string(rect.x) + "+" + std::to_string(rect.y);
  const int status =
      test_support::RunProgram({kImportProgram, "-silent", "-window", "root", "-crop", crop, "+repage", "png:" + path});
  EXPECT_EQ(status, 0) << "import of the screen area " << crop;
  if (status != 0 || !std::filesystem::exists(path)) {
    ADD_FAILURE() << "no screenshot at " << path;
    return std::string();
  }
  std::printf("screenshot: %s\n", path.c_str());
  return path;
}

// The picture of `window`'s top-level window, as SaveScreenshot saves it;
// an invalid image when none could be taken.
inline wxImage TakeScreenshot(wxWindow* window, const std::string& name) {
  const std::string path = SaveScreenshot(window, name);
  if (path.empty()) return wxImage();
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) ADD_FAILURE() << "unreadable picture " << path;
  return image;
}

}  // namespace gui_test
