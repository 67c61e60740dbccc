/*
 * Collects the distinct models and OS versions of terminals, makes chooser lists of them and turns
 * the chosen entries back into a filter. AddTerminalTypeAndOS is meant to run over the same two
 * lists for several terminals; the any entry that TypeOrOSListEntries adds is what TypeOSFilterOf
 * reads as no restriction.
 */
#include "console/ui/rules/choosetermtypeosrules.h"

#include <algorithm>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/ui/rules/choosetemplaterules.h"

namespace {

void AddOnce(CStringArray& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

}  // namespace

void AddTerminalTypeAndOS(const CConfigurationTerminal& terminal, CStringArray& types, CStringArray& versions) {
  if (!terminal.IsTerminal()) return;
  AddOnce(types, terminal.GetModelName());
  AddOnce(versions,
          StrFormat("%u.%u", static_cast<unsigned>(terminal.m_osMajor), static_cast<unsigned>(terminal.m_osMinor)));
}

CStringArray TypeOrOSListEntries(const CStringArray& texts) {
  CStringArray sorted = texts;
  std::stable_sort(sorted.begin(), sorted.end(), SortedListLess);
  // The any entry goes in after the sort, so no text can come before it.
  CStringArray entries{kAnyTypeOrOS};
  entries.insert(entries.end(), sorted.begin(), sorted.end());
  return entries;
}

CTypeOSFilter TypeOSFilterOf(const std::string& typeEntry, const std::string& osEntry) {
  CTypeOSFilter filter;
  if (typeEntry != kAnyTypeOrOS) filter.termType = typeEntry;
  if (osEntry != kAnyTypeOrOS && !osEntry.empty()) {
    const std::string::size_type dot = osEntry.find('.');
    filter.osMajor = osEntry.substr(0, dot);
    if (dot != std::string::npos) {
      const std::string::size_type next = osEntry.find('.', dot + 1);
      // Further parts are dropped: "10.0.19045" gives major "10" and minor "0".
      filter.osMinor = osEntry.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    }
  }
  return filter;
}
