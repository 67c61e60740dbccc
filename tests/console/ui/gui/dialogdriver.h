// Driving the console's dialogs under Xvfb without blocking: the dialog is
// shown without a modal loop (which runs its initialisation), its controls
// are changed and its buttons pressed through their events, the message
// boxes are recorded instead of shown; a modal run is ended from a queued
// call. A screenshot of a dialog is saved under the build folder.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/ui/harbixdialog.h"
#include "tests/support/programs.h"

namespace dialog_test {

using namespace std::chrono_literals;

// Runs the GUI thread's events until `done` holds (at most a minute).
inline bool PumpUntil(const std::function<bool()>& done) {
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

inline void Pump() {
  int rounds = 0;
  PumpUntil([&] { return ++rounds > 10; });
}

// The messages a dialog showed.
struct CMessageLog {
  std::vector<CDialogMessage> messages;
  void Attach(CHarbixDialog& dialog) {
    dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) {
      messages.push_back(m);
      return IDOK;
    };
  }
  std::string Last() const { return messages.empty() ? std::string() : messages.back().text; }
};

inline wxWindow* Item(wxWindow* dialog, int id) {
  wxWindow* w = dialog->FindWindow(id);
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

inline wxTextCtrl* Edit(wxWindow* dialog, int id) { return dynamic_cast<wxTextCtrl*>(Item(dialog, id)); }
inline std::string TextOf(wxWindow* dialog, int id) { return Item(dialog, id)->GetLabel().utf8_string(); }
inline std::string ValueOf(wxWindow* dialog, int id) { return Edit(dialog, id)->GetValue().utf8_string(); }

// Types a text into an edit field (the change event runs), then lets the
// queued filters run.
inline void Type(wxWindow* dialog, int id, const std::string& text) {
  Edit(dialog, id)->SetValue(wxString::FromUTF8(text));
  Pump();
}

inline void Press(wxWindow* dialog, int id) {
  wxWindow* button = Item(dialog, id);
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

inline void Tick(wxWindow* dialog, int id, bool value) {
  auto* check = dynamic_cast<wxCheckBox*>(Item(dialog, id));
  check->SetValue(value);
  wxCommandEvent event(wxEVT_CHECKBOX, id);
  event.SetEventObject(check);
  event.SetInt(value);
  check->GetEventHandler()->ProcessEvent(event);
}

inline void ChooseRadio(wxWindow* dialog, int id) {
  auto* radio = dynamic_cast<wxRadioButton*>(Item(dialog, id));
  radio->SetValue(true);
  wxCommandEvent event(wxEVT_RADIOBUTTON, id);
  event.SetEventObject(radio);
  event.SetInt(1);
  radio->GetEventHandler()->ProcessEvent(event);
}

inline void ChooseEntry(wxWindow* dialog, int id, int index) {
  auto* choice = dynamic_cast<wxChoice*>(Item(dialog, id));
  choice->SetSelection(index);
  wxCommandEvent event(wxEVT_CHOICE, id);
  event.SetEventObject(choice);
  event.SetInt(index);
  choice->GetEventHandler()->ProcessEvent(event);
}

// The focus arriving at a control.
inline void Focus(wxWindow* dialog, int id) {
  wxWindow* w = Item(dialog, id);
  wxFocusEvent event(wxEVT_SET_FOCUS, id);
  event.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(event);
}

inline bool Enabled(wxWindow* dialog, int id) { return Item(dialog, id)->IsEnabled(); }
inline bool Shown(wxWindow* dialog, int id) { return Item(dialog, id)->IsShown(); }

// Shows the dialog without a modal loop: its initialisation runs.
inline void Open(wxDialog& dialog) {
  dialog.Show();
  Pump();
}

// While a modal run of a dialog of type T goes on, calls `act` on it once
// (from a queued call that waits for the dialog to be modal).
template <class T>
void WhenModal(const std::function<void(T&)>& act) {
  auto attempt = std::make_shared<std::function<void()>>();
  *attempt = [act, attempt] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<T*>(w);
      if (dialog != nullptr && dialog->IsModal()) {
        act(*dialog);
        *attempt = nullptr;  // ends the cycle
        return;
      }
    }
    auto again = *attempt;
    wxTheApp->CallAfter([again] { again(); });
  };
  auto first = *attempt;
  wxTheApp->CallAfter([first] { first(); });
}

// Saves what the screen shows of the window as "<name>.png" in the build
// folder; the path.
inline std::string Screenshot(wxWindow* window, const std::string& name) {
  window->Raise();
  window->Refresh();
  window->Update();
  // Long enough for the toolkit to map and paint the window.
  const auto until = std::chrono::steady_clock::now() + 700ms;
  PumpUntil([&] {
    window->Update();
    return std::chrono::steady_clock::now() > until;
  });
  wxRect rect = window->GetScreenRect();
  std::string path = std::string(HARBIX_TEST_OUTPUT_DIR) + "/" + name + ".png";
  // Read from the X server by ImageMagick's import: the toolkit's screen
  // context may hand back an older picture of the screen.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  const std::string geometry = std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                               std::to_string(rect.x) + "+" + std::to_string(rect.y);
  EXPECT_EQ(test_support::RunProgram({"/usr/bin/import", "-silent", "-window", "root", "-crop", geometry, path}), 0)
      << "ImageMagick's import (package imagemagick)";
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  if (std::filesystem::exists(path)) {
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }
  std::printf("screenshot: %s\n", path.c_str());
  return path;
}

}  // namespace dialog_test
