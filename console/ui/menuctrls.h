// The two controls that show a Linux terminal's start menu and its
// quick-launch bar (older layout) or desktop icons (newer layout), as the
// Menus page and the window frame's menus view show them. They only show
// what the rules hold (CMenuTree, the quick-launch rows of CTabMenusRules);
// every edit goes through the rules, after which the owner shows them again.
#pragma once

#include <wx/treectrl.h>

#include <vector>

#include "console/ui/listctrlex.h"
#include "console/ui/rules/menutree.h"

// The start menu: one item per node, folders in bold, all expanded.
class CTreeCtrlMenus : public wxTreeCtrl {
 public:
  CTreeCtrlMenus(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize,
                 long style = wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE);

  // Replaces every item by the nodes under the root; the node that was
  // selected stays selected when it is still in the tree.
  void ShowMenu(CMenuTreeNode& root);
  // The node of the selected item; null when none.
  CMenuTreeNode* SelectedNode() const;
  // Selects the item of the node; false when no item shows it.
  bool SelectNode(const CMenuTreeNode* node);
};

// The quick-launch bar or the desktop icons: one row per application.
class CListCtrlQuickLaunch : public CListCtrlExLight {
 public:
  CListCtrlQuickLaunch(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

  // The list's one column.
  void InitList();
  // The column's title for the layout ("Menu item" or "Desktop items").
  void SetLayout(bool newMenu);
  // Replaces the rows by the applications' titles, in order.
  void ShowItems(const std::vector<CMenuItem*>& items);
};
