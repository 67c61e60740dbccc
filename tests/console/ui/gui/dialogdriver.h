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
#include "tests/support/wxscreenshot.h"

namespace dialog_test {

using namespace std::chrono_literals;

using gui_test::Pump;
using gui_test::PumpUntil;
using gui_test::SaveScreenshot;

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

// Presses a button, then lets what it started run.
inline void PressAndPump(wxWindow* dialog, int id) {
  Press(dialog, id);
  Pump();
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

// Chooses an entry of a choice control as the user does.
inline void ChooseEntry(wxChoice* choice, int index) {
  choice->SetSelection(index);
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetEventObject(choice);
  event.SetInt(index);
  choice->GetEventHandler()->ProcessEvent(event);
}

inline void ChooseEntry(wxWindow* dialog, int id, int index) {
  ChooseEntry(dynamic_cast<wxChoice*>(Item(dialog, id)), index);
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

}  // namespace dialog_test
