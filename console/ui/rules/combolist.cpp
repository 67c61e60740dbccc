/*
 * Implements text lookups over the virtual accessors of a drop-down list, and a list held in
 * memory. The lookups scan in list order, so the first of several matches wins. In the memory list
 * the selection is an index into m_entries, which inserting and emptying must keep in step.
 */
#include "console/ui/rules/combolist.h"

#include "commonlib/base/cstringex.h"

int IComboList::FindStringExact(const std::string& text) const {
  for (int i = 0, n = GetEntryCount(); i < n; ++i) {
    if (GetLBText(i) == text) return i;
  }
  return -1;
}

int IComboList::FindStringPrefixNoCase(const std::string& prefix) const {
  for (int i = 0, n = GetEntryCount(); i < n; ++i) {
    if (cstr::StartsWithNoCase(GetLBText(i), prefix)) return i;
  }
  return -1;
}

std::string IComboList::GetSelectedText() const {
  int selected = GetCurSel();
  return selected < 0 ? std::string() : GetLBText(selected);
}

void CComboListMemory::ResetContent() {
  m_entries.clear();
  m_selected = -1;
}

int CComboListMemory::AddString(const std::string& text) {
  size_t at = m_entries.size();
  if (m_sorted) {
    // Going past equal texts places a duplicate after those already there.
    at = 0;
    // The platform's sorted lists order without regard to case.
    while (at < m_entries.size() && cstr::CompareNoCase(m_entries[at].text, text) <= 0) ++at;
  }
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{text, 0});
  // Keeps the same entry selected: with index 2 selected, an insertion at 0, 1 or 2 moves the
  // selection to 3. Without a selection, -1 is below every position and stays.
  if (m_selected >= static_cast<int>(at)) ++m_selected;
  return static_cast<int>(at);
}

std::string CComboListMemory::GetLBText(int index) const {
  if (index < 0 || index >= GetEntryCount()) return {};
  return m_entries[static_cast<size_t>(index)].text;
}

void CComboListMemory::SetItemData(int index, std::intptr_t data) {
  if (index < 0 || index >= GetEntryCount()) return;
  m_entries[static_cast<size_t>(index)].data = data;
}

std::intptr_t CComboListMemory::GetItemData(int index) const {
  if (index < 0 || index >= GetEntryCount()) return 0;
  return m_entries[static_cast<size_t>(index)].data;
}

void CComboListMemory::SetCurSel(int index) { m_selected = (index < 0 || index >= GetEntryCount()) ? -1 : index; }

std::vector<std::string> CComboListMemory::Texts() const {
  std::vector<std::string> texts;
  for (const Entry& e : m_entries) texts.push_back(e.text);
  return texts;
}
