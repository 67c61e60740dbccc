#include "console/ui/ipv4field.h"

#include <algorithm>

#include "console/ui/rules/ipv4text.h"

CIPv4Field::CIPv4Field(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(150, -1)) {
  SetMaxLength(15);
  Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    std::string text = GetValue().ToStdString();
    if (FilterIPv4Chars(text) == text) return;
    // The caret has its place only once the field has taken the typed text
    // in: the refused characters go right after. The rewrite raises a
    // change of its own, so the dialog sees the address it now holds.
    CallAfter([this] {
      std::string now = GetValue().ToStdString();
      std::string kept = FilterIPv4Chars(now);
      if (kept == now) return;
      long caret = GetInsertionPoint() - static_cast<long>(now.size() - kept.size());
      SetValue(wxString(kept));
      SetInsertionPoint(std::clamp<long>(caret, 0, static_cast<long>(kept.size())));
    });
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
