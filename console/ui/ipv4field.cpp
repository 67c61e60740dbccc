#include "console/ui/ipv4field.h"

#include "console/ui/rules/ipv4text.h"

CIPv4Field::CIPv4Field(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(150, -1)) {
  SetMaxLength(15);
  Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    std::string text = GetValue().ToStdString();
    std::string kept = FilterIPv4Chars(text);
    if (kept == text) return;
    long caret = GetInsertionPoint();
    ChangeValue(wxString(kept));
    SetInsertionPoint(std::min<long>(caret > 0 ? caret - 1 : 0, static_cast<long>(kept.size())));
  });
}

std::optional<std::uint32_t> CIPv4Field::GetAddress() const { return ParseIPv4Text(GetValue().ToStdString()); }

void CIPv4Field::SetAddress(std::uint32_t hostOrder) { ChangeValue(wxString(IPv4TextFromHostOrder(hostOrder))); }

void CIPv4Field::SetAddressText(const std::string& text) {
  auto address = ParseIPv4Text(text);
  if (address) {
    SetAddress(*address);
  } else {
    ClearAddress();
  }
}

bool CIPv4Field::IsBlank() const { return IsIPv4TextBlank(GetValue().ToStdString()); }
