/*
 * Turns template entry texts into a sorted list and gives the id text of a chosen one. Load parses
 * and sorts the entries in one go, so a combo box index is also an index into m_entries, and
 * IdTextAt formats the id found there. FormatTemplateEntry writes the form that ParseTemplateEntry
 * reads back.
 */
#include "console/ui/rules/choosetemplaterules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"

bool SortedListLess(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return static_cast<unsigned char>(std::tolower(c)); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
}

CTemplateEntry ParseTemplateEntry(const std::string& entry) {
  CTemplateEntry parsed;
  const std::string::size_type bar = entry.rfind('|');
  if (bar == std::string::npos) {
    parsed.text = entry;
    return parsed;
  }
  parsed.text = entry.substr(0, bar);
  const std::string number = entry.substr(bar + 1);
  // strtoull would accept a sign or leading blanks, so only plain digits get that far; other
  // entries keep their text without an id.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return parsed;
  errno = 0;
  const unsigned long long value = std::strtoull(number.c_str(), nullptr, 10);
  // "A|B [Lab]|000042" gives the text "A|B [Lab]" and id 42; 4294967296 does not fit a DWORD and
  // leaves the id empty.
  if (errno == 0 && value <= 0xFFFFFFFFull) parsed.id = static_cast<DWORD>(value);
  return parsed;
}

std::string FormatTemplateEntry(const CConfigurationTemplate& templ, const std::string& groupName) {
  return StrFormat("%s [%s]|%06u", templ.GetName().c_str(), groupName.c_str(), static_cast<unsigned>(templ.GetId()));
}

std::string TemplateIdText(const std::optional<DWORD>& id) {
  return StrFormat("%06u", static_cast<unsigned>(id.value_or(0xFFFFFFFFu)));
}

void CTemplateChoice::Load(const CStringArray& entries) {
  m_entries.clear();
  for (const std::string& entry : entries) m_entries.push_back(ParseTemplateEntry(entry));
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const CTemplateEntry& a, const CTemplateEntry& b) { return SortedListLess(a.text, b.text); });
}

std::string CTemplateChoice::IdTextAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return TemplateIdText(std::nullopt);
  return TemplateIdText(m_entries[index].id);
}
