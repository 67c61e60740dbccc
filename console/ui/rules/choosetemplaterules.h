// The template entries that the template choosers offer, and what the
// template chooser hands back.
//
// An entry is one text per template: the display text, "|" and the
// template's id in decimal. The main window builds it from the template's
// name, the name of the group holding it and the id ("%s [%s]|%06u").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationTemplate;

struct CTemplateEntry {
  std::string text;         // what the combo box shows
  std::optional<DWORD> id;  // none when the entry carries no readable id
};

// The order of a sorted combo box: texts compared without regard to the
// case of ASCII letters.
bool SortedListLess(const std::string& a, const std::string& b);

// Splits an entry at its last "|" (a "|" inside a template's name stays in
// the display text); the part after it must be a decimal number.
CTemplateEntry ParseTemplateEntry(const std::string& entry);
// "%s [%s]|%06u" of the template's name, the group's name and the id.
std::string FormatTemplateEntry(const CConfigurationTemplate& templ, const std::string& groupName);

// The chosen template's id as the callers look it up: "%06u" of the
// selected entry's id; with no selection, or an entry without id, "%06u" of
// -1 read as unsigned ("4294967295"), which names no template.
std::string TemplateIdText(const std::optional<DWORD>& id);

// What the template chooser (dialog 188) keeps: the entries in the combo
// box's sorted order and the check boxes.
class CTemplateChoice {
 public:
  // Entries sorted by display text as the sorted combo box keeps them; the
  // first one starts selected.
  void Load(const CStringArray& entries);
  const std::vector<CTemplateEntry>& Entries() const { return m_entries; }
  // The entry shown first (selected when the dialog opens), or -1.
  int InitialSelection() const { return m_entries.empty() ? -1 : 0; }
  // The id text of the entry at `index` (-1: none selected).
  std::string IdTextAt(int index) const;

 private:
  std::vector<CTemplateEntry> m_entries;
};
