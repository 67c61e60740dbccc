#include "console/ui/menuctrls.h"

#include <functional>

#include "commonlib/labeltext.h"

namespace {

struct NodeData : wxTreeItemData {
  explicit NodeData(CMenuTreeNode* n) : node(n) {}
  CMenuTreeNode* node;
};

}  // namespace

CTreeCtrlMenus::CTreeCtrlMenus(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style) {}

void CTreeCtrlMenus::ShowMenu(CMenuTreeNode& root) {
  const CMenuTreeNode* selected = SelectedNode();
  DeleteAllItems();
  const wxTreeItemId top = AddRoot("menu");
  wxTreeItemId toSelect;
  std::function<void(const wxTreeItemId&, CMenuTreeNode&)> add = [&](const wxTreeItemId& parent, CMenuTreeNode& node) {
    for (auto& child : node.Children) {
      const wxTreeItemId id = AppendItem(parent, wxString::FromUTF8(child->Caption), -1, -1, new NodeData(child.get()));
      if (child->Kind == kMenuItemFolder) {
        SetItemBold(id, true);
        add(id, *child);
      }
      if (child.get() == selected) toSelect = id;
    }
  };
  add(top, root);
  ExpandAll();
  if (toSelect.IsOk()) SelectItem(toSelect);
}

CMenuTreeNode* CTreeCtrlMenus::SelectedNode() const {
  const wxTreeItemId id = GetSelection();
  if (!id.IsOk()) return nullptr;
  auto* data = dynamic_cast<NodeData*>(GetItemData(id));
  return data ? data->node : nullptr;
}

bool CTreeCtrlMenus::SelectNode(const CMenuTreeNode* node) {
  for (wxTreeItemId id = GetFirstVisibleItem(); id.IsOk(); id = GetNextVisible(id))
    if (auto* data = dynamic_cast<NodeData*>(GetItemData(id)); data && data->node == node) {
      SelectItem(id);
      return true;
    }
  return false;
}

CListCtrlQuickLaunch::CListCtrlQuickLaunch(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : CListCtrlExLight(parent, id, pos, size) {}

void CListCtrlQuickLaunch::InitList() {
  SetSingleStyle(wxLC_NO_HEADER, false);
  wxListItem column;
  column.SetText(wxString::FromUTF8(::GetLabelText(GetInterfaceLanguage(), 0, 818)));
  column.SetWidth(FromDIP(160));
  SetColumn(0, column);
}

void CListCtrlQuickLaunch::SetLayout(bool newMenu) {
  wxListItem header;
  header.SetText(wxString::FromUTF8(::GetLabelText(GetInterfaceLanguage(), 0, newMenu ? 819 : 818)));
  SetColumn(0, header);
}

void CListCtrlQuickLaunch::ShowItems(const std::vector<CMenuItem*>& items) {
  DeleteAllItems();
  for (const CMenuItem* item : items) InsertItem(10000, item->Title, -1, 0);
}
