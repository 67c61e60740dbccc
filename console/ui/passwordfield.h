// A password field (characters hidden) that never shows the stored
// password: it shows a placeholder while the password is unchanged and
// empties itself when it takes the focus (rules in
// console/ui/rules/passwordfieldrules.h).
#pragma once

#include <wx/textctrl.h>

#include <string>

class CPasswordField : public wxTextCtrl {
 public:
  CPasswordField(wxWindow* parent, wxWindowID id);

  // Fills the field for a stored password (the placeholder, or nothing).
  void ShowStored(const std::string& stored);
  // What the dialog stores after OK: `stored` while the placeholder is still
  // there, else the typed text.
  std::string Result(const std::string& stored) const;
  std::string GetText() const { return GetValue().utf8_string(); }
  // What taking the focus does (also called by tests).
  void ClearPlaceholder();
};
