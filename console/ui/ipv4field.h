// An IPv4 address field: a text field that takes only digits and dots while
// it is typed, and gives an address only when its text is a complete dotted
// address (four parts of 0 to 255). Every change raises the usual text event.
#pragma once

#include <wx/textctrl.h>

#include <cstdint>
#include <optional>
#include <string>

class CIPv4Field : public wxTextCtrl {
 public:
  CIPv4Field(wxWindow* parent, wxWindowID id);

  // The address (host byte order), none when the text is not an address.
  std::optional<std::uint32_t> GetAddress() const;
  void SetAddress(std::uint32_t hostOrder);
  // Shows the dotted text when it is an address, else empties the field.
  void SetAddressText(const std::string& text);
  void ClearAddress() { ChangeValue(wxString()); }
  bool IsBlank() const;
  std::string GetText() const { return GetValue().ToStdString(); }
};
