/*
 * Turns the flat list of fleet groups into a tree of check boxes and the checked boxes back into
 * group records. Load keeps a copy of the array and gives each tree item the index of its group
 * there. CheckedGroups uses that index to fetch the id and fleet item, but rebuilds the path from
 * the item texts.
 */
#include "console/ui/rules/choosegroupsrules.h"

#include "console/model/configobjects.h"

CFleetGroup MakeFleetGroup(const CConfigurationGroup& group, const std::string& parentPath) {
  CFleetGroup record;
  record.nId = static_cast<int>(group.GetId());
  record.strPath = parentPath.empty() ? group.GetName() : parentPath + "\t" + group.GetName();
  record.hItem = group.m_treeItem;
  record.bIgnoreReassignIP = group.m_ignoreReassignIP != 0 ? 1 : 0;
  return record;
}

void CGroupsChoice::Load(const CFleetGroupArray& groups, bool exclusionMode) {
  m_groups = groups;
  m_tree.Clear();
  for (std::size_t index = 0; index < m_groups.size(); ++index) {
    const CFleetGroup& group = m_groups[index];
    const bool checked = exclusionMode && group.bIgnoreReassignIP != 0;
    const std::string::size_type lastTab = group.strPath.rfind('\t');
    if (lastTab == std::string::npos) {
      m_tree.AddItem(kNoCheckItem, group.strPath, 0, index, checked);
      continue;
    }
    // Walk down to the parent, one name at a time.
    std::string rest = group.strPath.substr(0, lastTab);
    // For the path A, tab, B, tab, C the loop looks up A at the top level and B below it; C is
    // then added under B.
    int parent = kNoCheckItem;
    bool found = true;
    while (found) {
      const std::string::size_type tab = rest.find('\t');
      const std::string name = rest.substr(0, tab);
      parent = m_tree.FindChild(parent, name);
      found = parent != kNoCheckItem;
      if (tab == std::string::npos) break;
      rest = rest.substr(tab + 1);
    }
    // After a miss parent is kNoCheckItem, so without this test the group would land at the top
    // level. A parent therefore has to precede its subgroups in the array.
    if (!found) continue;
    m_tree.AddItem(parent, group.strPath.substr(lastTab + 1), 0, index, checked);
  }
}

void CGroupsChoice::Toggle(int item, bool noSubGroups) {
  if (!m_tree.IsItem(item)) return;
  const bool checked = !m_tree.IsChecked(item);
  m_tree.SetChecked(item, checked);
  if (checked && !noSubGroups) m_tree.SetSubtreeChecked(item, true);
}

void CGroupsChoice::SetAll(bool checked) { m_tree.SetSubtreeChecked(kNoCheckItem, checked); }

CFleetGroupArray CGroupsChoice::CheckedGroups() const {
  CFleetGroupArray out;
  Collect(kNoCheckItem, std::string(), out);
  return out;
}

void CGroupsChoice::Collect(int item, const std::string& prefix, CFleetGroupArray& out) const {
  for (int child : m_tree.GetChildren(item)) {
    const std::string path = prefix.empty() ? m_tree.GetText(child) : prefix + "/" + m_tree.GetText(child);
    if (m_tree.IsChecked(child)) {
      const CFleetGroup& source = m_groups.at(m_tree.GetValue(child));
      CFleetGroup chosen;
      chosen.nId = source.nId;
      chosen.strPath = path;
      chosen.hItem = source.hItem;
      chosen.bIgnoreReassignIP = 0;
      out.push_back(chosen);
    }
    // The walk goes on below unchecked groups, whose names still form part of the path: with only
    // Lab checked under Paris, the result is Paris/Lab.
    Collect(child, path, out);
  }
}
