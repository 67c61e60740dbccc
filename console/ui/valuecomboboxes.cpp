/*
 * Maps the IComboList calls onto wxChoice, converting text between UTF-8 and wxString and keeping
 * an entry's integer in its pointer-sized client data. An index outside the list is tolerated:
 * reading gives an empty string or 0, storing does nothing, and selecting it clears the selection.
 */
#include "console/ui/valuecomboboxes.h"

CComboListChoice::CComboListChoice(wxWindow* parent, wxWindowID id, bool sorted) { Create(parent, id, sorted); }

bool CComboListChoice::Create(wxWindow* parent, wxWindowID id, bool sorted) {
  return wxChoice::Create(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, sorted ? wxCB_SORT : 0);
}

void CComboListChoice::ResetContent() { wxChoice::Clear(); }

// Returns where the entry landed. In a sorted list that need not be the end, so attach item data
// with this index.
int CComboListChoice::AddString(const std::string& text) { return Append(wxString::FromUTF8(text)); }

int CComboListChoice::GetEntryCount() const { return static_cast<int>(wxChoice::GetCount()); }

std::string CComboListChoice::GetLBText(int index) const {
  if (index < 0 || index >= GetEntryCount()) return {};
  return GetString(static_cast<unsigned>(index)).utf8_string();
}

void CComboListChoice::SetItemData(int index, std::intptr_t data) {
  if (index < 0 || index >= GetEntryCount()) return;
  SetClientData(static_cast<unsigned>(index), reinterpret_cast<void*>(data));
}

std::intptr_t CComboListChoice::GetItemData(int index) const {
  if (index < 0 || index >= GetEntryCount()) return 0;
  return reinterpret_cast<std::intptr_t>(GetClientData(static_cast<unsigned>(index)));
}

int CComboListChoice::GetCurSel() const { return GetSelection(); }

void CComboListChoice::SetCurSel(int index) {
  SetSelection(index < 0 || index >= GetEntryCount() ? wxNOT_FOUND : index);
}
