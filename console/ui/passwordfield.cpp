/*
 * Leaves each decision about the placeholder to CPasswordFieldRules and only moves texts between
 * those rules and the control. Result needs the same stored value that ShowStored was given.
 */
#include "console/ui/passwordfield.h"

#include "console/ui/rules/passwordfieldrules.h"

CPasswordField::CPasswordField(wxWindow* parent, wxWindowID id, const std::string& placeholder, const wxSize& size)
    : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, size, wxTE_PASSWORD), m_placeholder(placeholder) {
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    // Skip lets the control's own focus handling run as well.
    event.Skip();
    ClearPlaceholder();
  });
}

void CPasswordField::ShowStored(const std::string& stored) {
  // Sends no change event, so filling the field does not count as typing.
  ChangeValue(wxString::FromUTF8(CPasswordFieldRules::Shown(stored, m_placeholder)));
}

std::string CPasswordField::Result(const std::string& stored) const {
  return CPasswordFieldRules::Result(GetText(), stored, m_placeholder);
}

void CPasswordField::ClearPlaceholder() {
  std::string text = GetText();
  std::string after = CPasswordFieldRules::OnFocus(text, m_placeholder);
  // A real change: the dialog's change handlers see the emptied field.
  if (after != text) SetValue(wxString::FromUTF8(after));
}
