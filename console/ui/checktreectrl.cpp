/*
 * Displays a CCheckTree as a wxTreeCtrl and reports toggle requests. Fill creates the items and
 * records their ids in m_items, indexed by the tree's item number, while each item carries its
 * number in a CNumberData; the two give the mapping in both directions. A click or the space bar
 * only calls the toggle handler. The check marks change when the owner has updated its CCheckTree
 * and calls ShowChecks.
 */
#include "console/ui/checktreectrl.h"

#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <memory>

namespace {

class CNumberData : public wxTreeItemData {
 public:
  explicit CNumberData(int number) : number(number) {}
  int number;
};

wxBitmap CheckBoxBitmap(wxWindow* window, bool checked) {
  wxBitmap bitmap(16, 16, 24);
  {
    // The inner block ends the DC's life before the bitmap is returned, since a bitmap should not
    // be used elsewhere while it is still selected into a DC.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(window->GetBackgroundColour()));
    dc.Clear();
    wxRendererNative::Get().DrawCheckBox(window, dc, wxRect(1, 1, 14, 14), checked ? int(wxCONTROL_CHECKED) : 0);
  }
  return bitmap;
}

}  // namespace

CCheckTreeCtrl::CCheckTreeCtrl(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTreeCtrl(parent, id, wxDefaultPosition, size,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  auto states = std::make_unique<wxImageList>(16, 16, false, 2);
  // The order matters: the unchecked picture gets index 0 and the checked one index 1, the values
  // Fill, ShowChecks and IsItemChecked use as item states.
  states->Add(CheckBoxBitmap(this, false));
  states->Add(CheckBoxBitmap(this, true));
  // The control takes ownership of the list and deletes it, hence the release.
  AssignStateImageList(states.release());
  AddRoot(wxString());
  Bind(wxEVT_TREE_STATE_IMAGE_CLICK, &CCheckTreeCtrl::OnStateImageClick, this);
  Bind(wxEVT_TREE_KEY_DOWN, &CCheckTreeCtrl::OnTreeKeyDown, this);
}

void CCheckTreeCtrl::Fill(const CCheckTree& tree) {
  // Only the children go; the hidden root made in the constructor stays. The old ids in m_items
  // are invalid from here on and are replaced by empty ones below.
  DeleteChildren(GetRootItem());
  m_items.assign(tree.GetCount(), wxTreeItemId());
  tree.ForEachBelow(kNoCheckItem, [&](int number) {
    const int parent = tree.GetParent(number);
    // Relies on a parent being visited before its children, as its id must already be in m_items.
    const wxTreeItemId parentItem = parent == kNoCheckItem ? GetRootItem() : m_items[parent];
    // Without an image list the items get no image, so the owner assigns the list before calling
    // Fill.
    const int image = GetImageList() != nullptr ? tree.GetImage(number) : -1;
    m_items[number] =
        AppendItem(parentItem, wxString::FromUTF8(tree.GetText(number)), image, image, new CNumberData(number));
    SetItemState(m_items[number], tree.IsChecked(number) ? 1 : 0);
  });
  // Expansion starts at the top items because the root itself is hidden.
  for (int top : tree.GetChildren(kNoCheckItem)) ExpandAllChildren(m_items[top]);
}

void CCheckTreeCtrl::ShowChecks(const CCheckTree& tree) {
  for (int number = 0; number < tree.GetCount() && number < static_cast<int>(m_items.size()); ++number) {
    const int state = tree.IsChecked(number) ? 1 : 0;
    // Touching only the items whose state differs avoids needless redrawing.
    if (GetItemState(m_items[number]) != state) SetItemState(m_items[number], state);
  }
}

int CCheckTreeCtrl::NumberOf(const wxTreeItemId& item) const {
  if (!item.IsOk()) return kNoCheckItem;
  // The root has no data attached, so it yields kNoCheckItem like an invalid item does.
  const auto* data = dynamic_cast<const CNumberData*>(GetItemData(item));
  return data != nullptr ? data->number : kNoCheckItem;
}

wxTreeItemId CCheckTreeCtrl::ItemOf(int number) const {
  return number >= 0 && number < static_cast<int>(m_items.size()) ? m_items[number] : wxTreeItemId();
}

void CCheckTreeCtrl::OnStateImageClick(wxTreeEvent& event) {
  const int number = NumberOf(event.GetItem());
  if (number != kNoCheckItem && m_onToggle) m_onToggle(number);
}

void CCheckTreeCtrl::OnTreeKeyDown(wxTreeEvent& event) {
  if (event.GetKeyCode() != WXK_SPACE) {
    event.Skip();
    return;
  }
  // The focused item may be missing, in which case the selected one is used. The space key is not
  // skipped, so the control's default handling does not act on it too.
  wxTreeItemId focused = GetFocusedItem();
  if (!focused.IsOk()) focused = GetSelection();
  const int number = NumberOf(focused);
  if (number != kNoCheckItem && m_onToggle) m_onToggle(number);
}
