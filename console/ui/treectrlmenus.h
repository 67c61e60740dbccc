// The start menu of the Menus page: the nodes of a CMenuTree (folders bold,
// an icon per node kind and application type), a tip per node, and the
// drop rule of menu nodes. The tree holds no records of its own: each item
// points at its node, and the page moves nodes in the CMenuTree on the drop
// notification (TVN_DD_DROP) and shows the tree again.
#pragma once

#include <wx/imaglist.h>

#include <string>

#include "console/ui/treectrldragdrop.h"
#include "platform/wintypes.h"

class CMenuTree;
struct CMenuTreeNode;

class CTreeCtrlMenus : public CTreeCtrlDragDrop {
 public:
  CTreeCtrlMenus(wxWindow* parent, wxWindowID id);

  // The image list; a node may be dropped on its own parent (the rule
  // below decides).
  void Init();
  // Shows every node of the tree, expanded, and selects the node given
  // (none: no selection).
  void ShowMenu(CMenuTree& tree, const CMenuTreeNode* select);
  CMenuTreeNode* GetNode(const wxTreeItemId& item) const;
  wxTreeItemId FindNode(const CMenuTreeNode* node) const;
  CMenuTreeNode* GetSelectedNode() const { return GetNode(GetSelection()); }
  void SelectNode(const CMenuTreeNode* node);
  // "Application %s" or "Folder %s" with the caption, "Menu separator"
  // for a separator, "" for none.
  static std::string GetItemTip(const CMenuTreeNode* node, WORD language);

  // The node being dragged, while a drag goes on.
  CMenuTreeNode* DraggedNode() const { return m_dragged; }

  bool CanDrag(const wxTreeItemId& item) override;
  bool CanDropOn(const wxTreeItemId& target) override;
  // Names change through the folder dialog only.
  bool CanEditLabel(const wxTreeItemId&) override { return false; }

 private:
  void OnGetToolTip(wxTreeEvent& event);

  wxImageList m_images;
  CMenuTreeNode* m_dragged = nullptr;
};
