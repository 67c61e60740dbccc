// A password field (characters hidden) that never shows the stored
// password: it shows a placeholder while the password is unchanged and
// empties itself when it takes the focus (rules in
// console/ui/rules/passwordfieldrules.h).
#pragma once

#include <wx/textctrl.h>

#include <string>

#include "console/ui/rules/passwordfieldrules.h"

class CPasswordField : public wxTextCtrl {
 public:
  // `placeholder`: the text that stands for the unchanged stored value.
  CPasswordField(wxWindow* parent, wxWindowID id, const std::string& placeholder = kPasswordNotChanged,
                 const wxSize& size = wxDefaultSize);

  // Fills the field for a stored password (the placeholder, or nothing).
  void ShowStored(const std::string& stored);
  // What the dialog stores after OK: `stored` while the placeholder is still
  // there, else the typed text.
  std::string Result(const std::string& stored) const;
  std::string GetText() const { return GetValue().utf8_string(); }
  // What taking the focus does (also called by tests).
  void ClearPlaceholder();

 private:
  std::string m_placeholder;
};
