// A user's clicks and choices on a page's controls, as the page tests make
// them: the control takes the new state and raises its event.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>

#include <string>

#include "tests/support/wxscreenshot.h"

namespace tabs_test {

// A radio button is checked, a check box toggled, a button pressed.
inline void ClickControl(wxWindow* page, int id) {
  wxWindow* w = page->FindWindow(id);
  if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
  } else if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
  } else if (auto* button = dynamic_cast<wxButton*>(w)) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  gui_test::Pump();
}

// The entry with that text is selected in the list.
inline void ChooseEntry(wxWindow* page, int id, const std::string& text) {
  auto* choice = dynamic_cast<wxChoice*>(page->FindWindow(id));
  ASSERT_NE(choice, nullptr);
  const int at = choice->FindString(wxString::FromUTF8(text), true);
  ASSERT_NE(at, wxNOT_FOUND) << text;
  choice->SetSelection(at);
  wxCommandEvent event(wxEVT_CHOICE, id);
  event.SetEventObject(choice);
  event.SetInt(at);
  choice->GetEventHandler()->ProcessEvent(event);
  gui_test::Pump();
}

}  // namespace tabs_test
