/*
 * Draws a CMenuTree depth first and stores each node's address as its item's value, so GetNode is
 * a cast while FindNode has to walk the items. The nodes must outlive the items, so after a change
 * to the CMenuTree the items are rebuilt through ShowMenu. Init comes first, as ShowMenu sets
 * icons by index into its list. During a drag, CanDrag stores the node that CanDropOn then tests
 * against each target.
 */
#include "console/ui/treectrlmenus.h"

#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <functional>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/rules/menutree.h"

CTreeCtrlMenus::CTreeCtrlMenus(wxWindow* parent, wxWindowID id)
    : CTreeCtrlDragDrop(parent, id, wxDefaultPosition, wxDefaultSize, wxTR_DEFAULT_STYLE | wxTR_SINGLE) {
  Bind(wxEVT_TREE_ITEM_GETTOOLTIP, &CTreeCtrlMenus::OnGetToolTip, this, GetId());
}

void CTreeCtrlMenus::Init() {
  AddMenuItemIcons(m_images);
  // SetImageList leaves ownership with the caller, so the list stays a member of this control.
  SetImageList(&m_images);
  SetAllowDropOnParent(true);
}

void CTreeCtrlMenus::ShowMenu(CMenuTree& tree, const CMenuTreeNode* select) {
  wxWindowUpdateLocker lock(this);
  DeleteAllItems();
  wxTreeItemId toSelect;
  std::function<void(const wxTreeItemId&, CMenuTreeNode&)> add = [&](const wxTreeItemId& parent, CMenuTreeNode& node) {
    for (auto& child : node.Children) {
      // Its children are left out too, and FindNode returns an invalid item for such a node.
      if (child->Kind == kMenuItemKept) continue;  // a stored word the page does not show
      const std::string caption = child->Kind == kMenuItemSeparator ? std::string(18, '-') : child->Caption;
      const wxTreeItemId id = AddItem(parent, caption, reinterpret_cast<std::uintptr_t>(child.get()));
      // The icon lookup takes a CMenuItem, so a temporary one carries the kind and, where the node
      // has an item, its Exec.
      CMenuItem shown;
      shown.Kind = child->Kind;
      if (child->Item) shown.Exec = child->Item->Exec;
      const int image = MenuItemIconIndex(shown);
      SetItemImage(id, image);
      SetItemImage(id, image, wxTreeItemIcon_Selected);
      if (child->Kind == kMenuItemFolder) {
        SetItemBold(id, true);
        add(id, *child);
      }
      if (child.get() == select) toSelect = id;
    }
  };
  add(GetRootItem(), tree.Root());
  ExpandAll(GetRootItem());
  if (toSelect.IsOk()) SelectItem(toSelect);
}

CMenuTreeNode* CTreeCtrlMenus::GetNode(const wxTreeItemId& item) const {
  // The root stands for no node, so it gives null just like an invalid item.
  if (!item.IsOk() || item == GetRootItem()) return nullptr;
  return reinterpret_cast<CMenuTreeNode*>(GetItemValue(item));
}

wxTreeItemId CTreeCtrlMenus::FindNode(const CMenuTreeNode* node) const {
  if (node == nullptr) return wxTreeItemId();
  std::function<wxTreeItemId(const wxTreeItemId&)> find = [&](const wxTreeItemId& parent) -> wxTreeItemId {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
      if (GetNode(child) == node) return child;
      if (wxTreeItemId below = find(child); below.IsOk()) return below;
    }
    return wxTreeItemId();
  };
  return find(GetRootItem());
}

void CTreeCtrlMenus::SelectNode(const CMenuTreeNode* node) {
  const wxTreeItemId item = FindNode(node);
  if (item.IsOk()) {
    SelectItem(item);
  } else {
    UnselectAll();
  }
}

std::string CTreeCtrlMenus::GetItemTip(const CMenuTreeNode* node, WORD language) {
  if (node == nullptr) return std::string();
  switch (node->Kind) {
    case kMenuItemSeparator: return ::GetLabelText(language, 0, 12);
    case kMenuItemFolder: return StrFormat("Folder %s", node->Caption.c_str());
    case kMenuItemApplication: return StrFormat("Application %s", node->Caption.c_str());
    default: return std::string();
  }
}

// Stores the result even when it refuses: a drag begun on the root sets m_dragged to null.
bool CTreeCtrlMenus::CanDrag(const wxTreeItemId& item) {
  m_dragged = GetNode(item);
  return m_dragged != nullptr;
}

bool CTreeCtrlMenus::CanDropOn(const wxTreeItemId& target) {
  // Shift is read at each call, so pressing it during a drag can change the answer. The root as
  // target arrives as null.
  return CMenuTree::IsDropAllowed(m_dragged, GetNode(target), wxGetKeyState(WXK_SHIFT));
}

void CTreeCtrlMenus::OnGetToolTip(wxTreeEvent& event) {
  // At most 499 characters, as the tip's buffer holds.
  event.SetToolTip(wxString::FromUTF8(GetItemTip(GetNode(event.GetItem()), GetInterfaceLanguage()).substr(0, 499)));
}
