/*
 * Drives a tree whose items can be dragged, relabelled and coloured, but leaves the result of a
 * drop or an edit to whoever receives its events. A drag starts in OnBeginDrag, which captures the
 * mouse and starts a timer; mouse moves and timer ticks then go through SetTarget, which keeps the
 * target, its highlight and the cursor in step, and the button's release ends the drag and sends
 * the drop event. Which item may take the drop is asked of m_rules, which knows items by plain
 * handles. Deleting, copying and moving are built from virtual steps, so a derived tree can act on
 * single items. The colour and font records are keyed by item pointer and must go with their
 * items.
 */
#include "console/ui/treectrldragdrop.h"

#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <functional>

#include "commonlib/base/cstringex.h"

wxDEFINE_EVENT(wxEVT_TVN_DD_DROP, CTreeDDEvent);
wxDEFINE_EVENT(wxEVT_TVN_DD_ENDLABELEDIT, CTreeDDEvent);

namespace {

// Timer events carry this id to one window, so a derived tree's own timers need other ids.
constexpr int kDragTimerId = 1;

// The tree owns and frees this wrapper with its item; the number inside is merely carried, so
// freeing the wrapper leaves whatever it points to alone.
class CItemValue : public wxTreeItemData {
 public:
  explicit CItemValue(std::uintptr_t value) : value(value) {}
  std::uintptr_t value;
};

// The low byte is red: 0x0000FF gives (255, 0, 0) and 0xFF0000 gives (0, 0, 255).
wxColour FromColorRef(std::uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

CTreeCtrlDragDrop::CTreeCtrlDragDrop(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style)
    : wxTreeCtrl(parent, id, pos, size, style | wxTR_HIDE_ROOT | wxTR_EDIT_LABELS),
      m_rules(*this),
      m_timer(this, kDragTimerId),
      m_moveCursor(wxCURSOR_SIZING),
      m_noDropCursor(wxCURSOR_NO_ENTRY) {
  // The root must exist before the first AddItem, which hangs an item given no valid parent under
  // it.
  AddRoot(wxString());
  Bind(wxEVT_TREE_BEGIN_DRAG, &CTreeCtrlDragDrop::OnTreeBeginDrag, this, GetId());
  Bind(wxEVT_MOTION, &CTreeCtrlDragDrop::OnMouseMotion, this);
  Bind(wxEVT_LEFT_UP, &CTreeCtrlDragDrop::OnMouseLeftUp, this);
  Bind(wxEVT_LEFT_DOWN, &CTreeCtrlDragDrop::OnMouseLeftDown, this);
  Bind(wxEVT_KEY_DOWN, &CTreeCtrlDragDrop::OnKeyDown, this);
  Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CTreeCtrlDragDrop::OnBeginLabelEdit, this, GetId());
  Bind(wxEVT_TREE_END_LABEL_EDIT, &CTreeCtrlDragDrop::OnEndLabelEdit, this, GetId());
  // Bound without an id, so this handler also sees the timers of derived trees; skipping what is
  // not the drag's lets those events reach their own handlers.
  Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
    if (event.GetId() == kDragTimerId && m_dragging) {
      OnDragTimerTick();
    } else {
      event.Skip();
    }
  });
  // The toolkit expects a window that captures the mouse to handle losing it. The drag is dropped
  // without a report, as with Escape.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { CancelDrag(); });
}

CTreeCtrlDragDrop::~CTreeCtrlDragDrop() { m_timer.Stop(); }

wxTreeItemId CTreeCtrlDragDrop::AddItem(const wxTreeItemId& parent, const std::string& text, std::uintptr_t value) {
  wxTreeItemId under = parent.IsOk() ? parent : GetRootItem();
  return AppendItem(under, wxString::FromUTF8(text), -1, -1, new CItemValue(value));
}

// ---- hooks ----

bool CTreeCtrlDragDrop::CanSelectItem(const wxTreeItemId&) { return true; }
bool CTreeCtrlDragDrop::CanAcceptLabel(const wxTreeItemId&, const std::string&) { return true; }

void CTreeCtrlDragDrop::DeleteBranch(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  wxTreeItemIdValue cookie;
  // The first child is asked for again on each round, because the recursion has just deleted the
  // previous one and a cookie would point past it. An override of DeleteItem must therefore really
  // remove its item, or this loop does not end.
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetFirstChild(item, cookie)) {
    DeleteBranch(child);
  }
  // The hidden root stays, so DeleteAllItems leaves a tree that AddItem can fill again.
  if (item != GetRootItem()) DeleteItem(item);
}

void CTreeCtrlDragDrop::DeleteChildren(const wxTreeItemId& item) {
  wxWindowUpdateLocker lock(this);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetFirstChild(item, cookie)) {
    DeleteBranch(child);
  }
}

void CTreeCtrlDragDrop::DeleteItem(const wxTreeItemId& item) {
  // The record is keyed by the item's address. Left behind, it could give its colour and font to a
  // later item allocated at the same address.
  m_colorFont.erase(item.GetID());
  Delete(item);
}

void CTreeCtrlDragDrop::DeleteAllItems() {
  wxWindowUpdateLocker lock(this);
  DeleteBranch(GetRootItem());
}

wxTreeItemId CTreeCtrlDragDrop::MoveItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                         const wxTreeItemId& insertAfter, bool sort) {
  wxWindowUpdateLocker lock(this);
  // A move is a copy followed by a delete, so the item's id changes: callers must go on with the
  // returned id and drop the old one.
  wxTreeItemId copy = CopyBranch(item, newParent, insertAfter);
  // The source goes without the delete hook: its objects now belong to the copy.
  ForEach(item, [this](const wxTreeItemId& i) { m_colorFont.erase(i.GetID()); });
  Delete(item);
  if (sort) SortChildren(newParent, 0);
  return copy;
}

bool CTreeCtrlDragDrop::SortChildren(const wxTreeItemId&, int) { return true; }

std::string CTreeCtrlDragDrop::GetItemEditText(const wxTreeItemId& item) { return GetItemText(item).utf8_string(); }

wxTreeItemId CTreeCtrlDragDrop::CopyItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                         const wxTreeItemId& insertAfter) {
  // An invalid parent stands for the hidden root, and an invalid insertAfter puts the copy last
  // among its siblings.
  wxTreeItemId parent = newParent.IsOk() ? newParent : GetRootItem();
  wxTreeItemId copy;
  if (insertAfter.IsOk()) {
    copy = InsertItem(parent, insertAfter, GetItemText(item), GetItemImage(item),
                      GetItemImage(item, wxTreeItemIcon_Selected), new CItemValue(GetItemValue(item)));
  } else {
    // The copy gets a wrapper of its own around the same number, so until the source goes both
    // items lead to the same owner's object.
    copy = AppendItem(parent, GetItemText(item), GetItemImage(item), GetItemImage(item, wxTreeItemIcon_Selected),
                      new CItemValue(GetItemValue(item)));
  }
  wxTreeCtrl::SetItemBold(copy, IsBold(item));
  if (GetItemState(item) != wxTREE_ITEMSTATE_NONE) SetItemState(copy, GetItemState(item));
  auto it = m_colorFont.find(item.GetID());
  if (it != m_colorFont.end()) {
    ItemColorFont record = it->second;
    SetItemColor(copy, record.color);
    if (record.font.IsOk()) SetItemFont(copy, record.font);
  }
  return copy;
}

wxTreeItemId CTreeCtrlDragDrop::CopyBranch(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                           const wxTreeItemId& insertAfter) {
  wxTreeItemId copy = CopyItem(item, newParent, insertAfter);
  wxTreeItemIdValue cookie;
  // Children are appended in their order under the new copy; insertAfter applies to the top item
  // alone. newParent must lie outside the branch being copied, or the walk would meet the items it
  // is adding and go on without end.
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    CopyBranch(child, copy, wxTreeItemId());
  }
  return copy;
}

bool CTreeCtrlDragDrop::CanEditLabel(const wxTreeItemId&) { return true; }
bool CTreeCtrlDragDrop::CanDrag(const wxTreeItemId&) { return true; }
bool CTreeCtrlDragDrop::CanDropOn(const wxTreeItemId&) { return true; }

wxTreeItemId CTreeCtrlDragDrop::CanDrop(const wxTreeItemId& target) {
  // m_rules was built over this tree and can ask it back through ParentOf and CanDropOn. An
  // invalid item as the answer means that nothing here takes the drop.
  return Item(m_rules.CanDrop(Handle(m_dragItem), Handle(target)));
}

int CTreeCtrlDragDrop::CopyBranchAndDelete(const wxTreeItemId& item, const wxTreeItemId& newParent) {
  wxTreeItemId copy = CopyBranch(item, newParent, wxTreeItemId());
  DeleteBranch(item);
  SelectItem(copy);
  return 0;
}

// ---- item records ----

void CTreeCtrlDragDrop::SetItemValue(const wxTreeItemId& item, std::uintptr_t value) {
  if (auto* data = dynamic_cast<CItemValue*>(GetItemData(item))) {
    data->value = value;
  } else {
    SetItemData(item, new CItemValue(value));
  }
}

std::uintptr_t CTreeCtrlDragDrop::GetItemValue(const wxTreeItemId& item) const {
  // 0 stands for no value: it is the answer for an invalid item and for one without a CItemValue.
  auto* data = item.IsOk() ? dynamic_cast<CItemValue*>(GetItemData(item)) : nullptr;
  return data ? data->value : 0;
}

void CTreeCtrlDragDrop::SetItemColor(const wxTreeItemId& item, std::uint32_t color) {
  m_colorFont[item.GetID()].color = color;
  // 0xFFFFFFFF is stored like a colour but shown through an invalid wxColour, which gives the item
  // the tree's default text colour again.
  SetItemTextColour(item, color == 0xFFFFFFFFu ? wxColour() : FromColorRef(color));
}

std::uint32_t CTreeCtrlDragDrop::GetItemColor(const wxTreeItemId& item) const {
  auto it = m_colorFont.find(item.GetID());
  return it == m_colorFont.end() ? 0xFFFFFFFFu : it->second.color;
}

void CTreeCtrlDragDrop::SetItemFont(const wxTreeItemId& item, const wxFont& font) {
  m_colorFont[item.GetID()].font = font;
  wxTreeCtrl::SetItemFont(item, font.IsOk() ? font : GetFont());
}

bool CTreeCtrlDragDrop::GetItemFont(const wxTreeItemId& item, wxFont* font) const {
  auto it = m_colorFont.find(item.GetID());
  // On false the caller's font is left untouched. A null pointer may be passed to ask merely
  // whether the item has a font of its own.
  if (it == m_colorFont.end() || !it->second.font.IsOk() || it->second.font.GetFaceName().empty()) return false;
  if (font) *font = it->second.font;
  return true;
}

void CTreeCtrlDragDrop::ForEach(const wxTreeItemId& item, const std::function<void(const wxTreeItemId&)>& action) {
  // The action runs before the children are read, so it may reorder them, as SortAll does, but it
  // must not delete the item it is given.
  action(item);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    ForEach(child, action);
  }
}

void CTreeCtrlDragDrop::ExpandAll(const wxTreeItemId& item) {
  wxWindowUpdateLocker lock(this);
  ForEach(item, [this](const wxTreeItemId& i) {
    // The hidden root has no line to open or close, so it is passed over while its children are
    // still walked.
    if (i != GetRootItem() && ItemHasChildren(i)) Expand(i);
  });
}

void CTreeCtrlDragDrop::CollapseAll(const wxTreeItemId& item) {
  wxWindowUpdateLocker lock(this);
  ForEach(item, [this](const wxTreeItemId& i) {
    if (i != GetRootItem() && ItemHasChildren(i)) Collapse(i);
  });
}

wxTreeItemId CTreeCtrlDragDrop::HitTestCursor() {
  int flags = 0;
  wxTreeItemId item = HitTest(ScreenToClient(wxGetMousePosition()), flags);
  return (flags & (wxTREE_HITTEST_ONITEM | wxTREE_HITTEST_ONITEMINDENT | wxTREE_HITTEST_ONITEMRIGHT)) ? item
                                                                                                      : wxTreeItemId();
}

int CTreeCtrlDragDrop::CountSelectedItems(const wxTreeItemId& item) const {
  int count = 0;
  const_cast<CTreeCtrlDragDrop*>(this)->ForEach(item, [&](const wxTreeItemId& i) {
    // The starting item is left out: from the hidden root this counts the whole tree's selection,
    // from a group just what lies below it.
    if (i != item && IsSelected(i)) ++count;
  });
  return count;
}

int CTreeCtrlDragDrop::HasChildWithText(const wxTreeItemId& item, const std::string& text) const {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    if (cstr::EqualsNoCase(GetItemText(child).utf8_string(), text)) return 1;
  }
  return 0;
}

void CTreeCtrlDragDrop::SortAll(const wxTreeItemId& item) {
  ForEach(item, [this](const wxTreeItemId& i) { SortChildren(i, 0); });
}

// ---- shape for the drop rules ----

TreeItemHandle CTreeCtrlDragDrop::Handle(const wxTreeItemId& item) const {
  // Handle and Item are each other's inverse. The hidden root travels as kTreeRoot and not as its
  // pointer, so the rules can tell it from an ordinary item.
  if (!item.IsOk()) return kTreeNoItem;
  if (item == GetRootItem()) return kTreeRoot;
  return reinterpret_cast<TreeItemHandle>(item.GetID());
}

wxTreeItemId CTreeCtrlDragDrop::Item(TreeItemHandle handle) const {
  if (handle == kTreeNoItem) return wxTreeItemId();
  if (handle == kTreeRoot) return GetRootItem();
  return wxTreeItemId(reinterpret_cast<void*>(handle));
}

TreeItemHandle CTreeCtrlDragDrop::ParentOf(TreeItemHandle item) const {
  if (item == kTreeNoItem || item == kTreeRoot) return kTreeNoItem;
  wxTreeItemId parent = GetItemParent(Item(item));
  // A top-level item reports no parent, so the rules do not meet the hidden root while climbing.
  return parent == GetRootItem() ? kTreeNoItem : Handle(parent);
}

bool CTreeCtrlDragDrop::CanDropOn(TreeItemHandle target) const {
  return const_cast<CTreeCtrlDragDrop*>(this)->CanDropOn(Item(target));
}

// ---- dragging ----

void CTreeCtrlDragDrop::OnTreeBeginDrag(wxTreeEvent& event) {
  OnBeginDrag(event.GetItem(), event.GetPoint());
  // The generic tree's own dragging stays off: this tree drags by itself.
}

void CTreeCtrlDragDrop::OnBeginDrag(const wxTreeItemId& item, const wxPoint& point) {
  // The state of the previous drag is cleared before any refusal, so that a refused drag leaves no
  // old target to read. The item is selected even when CanDrag then says no.
  m_dragItem = item;
  m_dropTarget = wxTreeItemId();
  m_dropTargetRoot = false;
  m_hover.Reset();
  if (!item.IsOk()) return;
  SelectItem(item);
  if (!CanDrag(item)) return;
  m_dragging = true;
  m_lastPoint = point;
  // With the capture, moves and the release still arrive once the pointer has left the window,
  // which scrolling at the edges depends on.
  if (!HasCapture()) CaptureMouse();
  m_timer.Start(kTreeDragTimerMs);
}

void CTreeCtrlDragDrop::SetTarget(const wxTreeItemId& item, bool root) {
  // The old highlight goes before the new target is stored, since afterwards its item would no
  // longer be known. The root has no line to highlight, so the move cursor alone shows that the
  // empty area takes the drop.
  if (m_dropTarget.IsOk() && m_dropTarget != GetRootItem()) SetItemDropHighlight(m_dropTarget, false);
  m_dropTarget = item;
  m_dropTargetRoot = root;
  if (item.IsOk() && !root) SetItemDropHighlight(item, true);
  SetCursor(item.IsOk() ? m_moveCursor : m_noDropCursor);
}

void CTreeCtrlDragDrop::OnDragMove(const wxPoint& point) {
  if (!m_dragging) return;
  m_lastPoint = point;
  int flags = 0;
  wxTreeItemId under = HitTest(point, flags);
  // The whole width of a line counts as its item, the expand button included.
  bool onItem = under.IsOk() && (flags & (wxTREE_HITTEST_ONITEM | wxTREE_HITTEST_ONITEMINDENT |
                                          wxTREE_HITTEST_ONITEMRIGHT | wxTREE_HITTEST_ONITEMBUTTON));
  if (onItem) {
    SetTarget(CanDrop(under), false);
  } else {
    TreeItemHandle target = m_rules.EmptyAreaTarget(Handle(m_dragItem));
    SetTarget(target == kTreeRoot ? GetRootItem() : wxTreeItemId(), target == kTreeRoot);
  }
}

void CTreeCtrlDragDrop::OnDragTimerTick() {
  if (!m_dragging) return;
  wxSize client = GetClientSize();
  // A negative count scrolls up, a positive one down. With -2, the loop below steps two visible
  // items above the first one, stopping early at the top of the tree.
  int lines = TreeAutoScrollLines(m_lastPoint.y, 0, client.y);
  wxTreeItemId first = GetFirstVisibleItem();
  if (lines < 0 && first.IsOk()) {
    wxTreeItemId to = first;
    for (int i = 0; i < -lines; ++i) {
      wxTreeItemId prev = GetPrevVisible(to);
      if (!prev.IsOk() || prev == GetRootItem()) break;
      to = prev;
    }
    ScrollTo(to);
    // The pointer may be at rest, with no motion event to update the target, so the tick sets it
    // from the item that stood at the edge before the scroll.
    SetTarget(CanDrop(first), false);
  } else if (lines > 0 && first.IsOk()) {
    // The last visible item before the scroll.
    wxTreeItemId last = first;
    for (wxTreeItemId next = GetNextVisible(last); next.IsOk() && IsVisible(next); next = GetNextVisible(next)) {
      last = next;
    }
    wxTreeItemId to = last;
    for (int i = 0; i < lines; ++i) {
      wxTreeItemId next = GetNextVisible(to);
      if (!next.IsOk()) break;
      to = next;
    }
    ScrollTo(to);
    SetTarget(CanDrop(last), false);
  }
  // The empty area counts as no highlighted item, so resting there opens nothing.
  wxTreeItemId highlighted = m_dropTargetRoot ? wxTreeItemId() : m_dropTarget;
  if (m_hover.Tick(Handle(highlighted)) && highlighted.IsOk() && ItemHasChildren(highlighted)) Expand(highlighted);
}

void CTreeCtrlDragDrop::EndDrag() {
  // Cleared first, so a CancelDrag reached from here on returns at once. m_dropTarget is left
  // standing because OnLButtonUp still reads it after this call; CancelDrag clears it itself.
  m_dragging = false;
  m_timer.Stop();
  if (HasCapture()) ReleaseMouse();
  if (m_dropTarget.IsOk() && m_dropTarget != GetRootItem()) SetItemDropHighlight(m_dropTarget, false);
  SetCursor(wxNullCursor);
}

void CTreeCtrlDragDrop::CancelDrag() {
  if (!m_dragging) return;
  EndDrag();
  m_dropTarget = wxTreeItemId();
  m_dropTargetRoot = false;
}

void CTreeCtrlDragDrop::OnLButtonUp(const wxPoint& point) {
  if (!m_dragging) return;
  // The release point may differ from the last motion's, so the target is worked out once more
  // before the drag ends.
  OnDragMove(point);
  EndDrag();
  TreeItemHandle target = m_dropTargetRoot ? kTreeRoot : Handle(m_dropTarget);
  if (!m_rules.IsDropReported(Handle(m_dragItem), target)) return;
  CTreeDDEvent notice(wxEVT_TVN_DD_DROP, GetId(), TVN_DD_DROP);
  notice.SetEventObject(this);
  notice.m_item = m_dragItem;
  notice.m_targetRoot = m_dropTargetRoot;
  notice.m_target = m_dropTargetRoot ? wxTreeItemId() : m_dropTarget;
  wxTreeItemId expand = notice.m_target;
  // The tree moves nothing itself. The event is handled before this call returns, and the receiver
  // may change the tree meanwhile.
  ProcessWindowEvent(notice);
  // The parent may have moved items; expand the target only when it is still there.
  if (expand.IsOk() && !m_dropTargetRoot && ItemHasChildren(expand)) Expand(expand);
}

void CTreeCtrlDragDrop::OnMouseMotion(wxMouseEvent& event) {
  if (m_dragging) {
    OnDragMove(event.GetPosition());
    return;
  }
  event.Skip();
}

void CTreeCtrlDragDrop::OnMouseLeftUp(wxMouseEvent& event) {
  if (m_dragging) {
    OnLButtonUp(event.GetPosition());
    return;
  }
  event.Skip();
}

void CTreeCtrlDragDrop::OnMouseLeftDown(wxMouseEvent& event) {
  // In check mode a click with Ctrl toggles one item if CanSelectItem agrees. It is swallowed even
  // when refused, as the toolkit would otherwise select the item by its own rules.
  if (!m_checkMode || !HasFlag(wxTR_MULTIPLE)) {
    event.Skip();
    return;
  }
  int flags = 0;
  wxTreeItemId item = HitTest(event.GetPosition(), flags);
  if (event.ControlDown() && item.IsOk()) {
    if (CanSelectItem(item)) ToggleItemSelection(item);
    return;
  }
  event.Skip();
}

void CTreeCtrlDragDrop::OnKeyDown(wxKeyEvent& event) {
  if (m_dragging && event.GetKeyCode() == WXK_ESCAPE) {
    CancelDrag();
    return;
  }
  if (event.GetKeyCode() == WXK_F2 && GetFocusedItem().IsOk()) {
    StartLabelEdit(GetFocusedItem());
    return;
  }
  event.Skip();
}

// ---- label editing ----

void CTreeCtrlDragDrop::StartLabelEdit(const wxTreeItemId& item) {
  if (item.IsOk()) EditLabel(item);
}

void CTreeCtrlDragDrop::OnBeginLabelEdit(wxTreeEvent& event) {
  const wxTreeItemId item = event.GetItem();
  if (!CanEditLabel(item)) {
    event.Veto();
    return;
  }
  m_editing = true;
  // Every road into the edit (F2, the menu, a click on the selected item)
  // comes here before the toolkit makes its editor, which starts from the
  // item's text: for the edit the item holds the text to edit (a name
  // without the marks its label adds), and gets its label back when the
  // edit ends.
  RestoreEditedLabel(m_editedItem);
  const wxString text = wxString::FromUTF8(GetItemEditText(item));
  const wxString label = GetItemText(item);
  // With the label "Desk *" and the edit text "Desk", the item shows "Desk" during the edit and
  // m_editedLabel keeps "Desk *". When both are equal nothing is stored and nothing has to be put
  // back.
  if (text != label) {
    m_editedItem = item;
    m_editedLabel = label;
    m_editedText = text;
    SetItemText(item, text);
  }
}

void CTreeCtrlDragDrop::RestoreEditedLabel(const wxTreeItemId& item) {
  if (!item.IsOk() || item != m_editedItem) return;
  m_editedItem = wxTreeItemId();
  // Unless the owner gave the item a new label meanwhile.
  if (GetItemText(item) == m_editedText) SetItemText(item, m_editedLabel);
}

void CTreeCtrlDragDrop::OnEndLabelEdit(wxTreeEvent& event) {
  // The flag is read and cleared before any exit, so IsEditingLabel is already false when the
  // receiver of the event asks.
  bool editing = m_editing;
  m_editing = false;
  RestoreEditedLabel(event.GetItem());
  // The tree keeps the old label; a parent that accepts the text sets it.
  event.Veto();
  if (!editing || event.IsEditCancelled()) return;
  std::string text = event.GetLabel().utf8_string();
  if (!CanAcceptLabel(event.GetItem(), text)) return;
  CTreeDDEvent notice(wxEVT_TVN_DD_ENDLABELEDIT, GetId(), TVN_DD_ENDLABELEDIT);
  notice.SetEventObject(this);
  notice.m_item = event.GetItem();
  notice.m_text = text;
  ProcessWindowEvent(notice);
}
