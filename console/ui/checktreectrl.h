// The tree control of the chooser dialogs: shows a CCheckTree (texts,
// images, check boxes as state images 0 unchecked and 1 checked) and turns a
// click on a check box, or the space bar on the focused item, into a toggle
// request for the item's number. The dialog applies its rules to the
// CCheckTree and shows the new states.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <functional>
#include <vector>

#include "console/ui/rules/checktree.h"

class CCheckTreeCtrl : public wxTreeCtrl {
 public:
  CCheckTreeCtrl(wxWindow* parent, wxWindowID id, const wxSize& size = wxDefaultSize);

  // Rebuilds the items from the tree and expands them.
  void Fill(const CCheckTree& tree);
  // Shows the check states of the tree.
  void ShowChecks(const CCheckTree& tree);
  // The number of an item, or kNoCheckItem.
  int NumberOf(const wxTreeItemId& item) const;
  wxTreeItemId ItemOf(int number) const;
  bool IsItemChecked(const wxTreeItemId& item) const { return GetItemState(item) == 1; }
  // Called with the item's number on a click on its check box or the space
  // bar.
  void SetToggleHandler(std::function<void(int)> handler) { m_onToggle = std::move(handler); }

 private:
  void OnStateImageClick(wxTreeEvent& event);
  void OnTreeKeyDown(wxTreeEvent& event);
  std::vector<wxTreeItemId> m_items;
  std::function<void(int)> m_onToggle;
};
