// The fleet's groups as the group choosers receive and return them, and the
// rules of the groups chooser (dialog 189): the group tree built from the
// tab-joined paths, the check boxes and the chosen groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/ui/rules/checktree.h"

class CConfigurationGroup;

// One group of the fleet tree.
struct CFleetGroup {
  int nId = -1;               // the group object's id; -1 where none is known
  std::string strPath;        // names from the top; joined by a tab on input, by "/" on output
  std::uintptr_t hItem = 0;   // the group's item in the fleet tree
  int bIgnoreReassignIP = 0;  // keeps its terminals out of the reassignment by IP address
};
using CFleetGroupArray = std::vector<CFleetGroup>;

// The record of a group whose parent has the tab-joined path `parentPath`
// (empty for a top-level group).
CFleetGroup MakeFleetGroup(const CConfigurationGroup& group, const std::string& parentPath);

class CGroupsChoice {
 public:
  // Builds the tree from the groups in array order. A group whose path has
  // no tab is a top-level item; otherwise it goes under the item found by
  // the names before its last tab (exact texts, level by level) and is left
  // out when that item does not exist. In exclusion mode a group whose
  // ignore-reassign flag is set starts checked. Every item, top-level ones
  // included, keeps its group's record.
  void Load(const CFleetGroupArray& groups, bool exclusionMode);

  const CCheckTree& Tree() const { return m_tree; }
  // A click on an item's check box, or the space bar on it: the item takes
  // the other state; a newly checked item checks everything below it unless
  // `noSubGroups` is set. Unchecking never changes the items below.
  void Toggle(int item, bool noSubGroups);
  // Checks or unchecks every item.
  void SetAll(bool checked);

  // The checked groups in pre-order, each with its path joined by "/", its
  // id and fleet item, and the ignore-reassign flag cleared.
  CFleetGroupArray CheckedGroups() const;

 private:
  void Collect(int item, const std::string& prefix, CFleetGroupArray& out) const;
  CFleetGroupArray m_groups;
  CCheckTree m_tree;
};
