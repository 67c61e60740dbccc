// The tree on which the console's trees are built: dragging an item with
// automatic scrolling and expansion, under rules the derived trees refine
// through virtual hooks; the drop is reported to the parent (TVN_DD_DROP,
// -599), which moves the item. Label edits start with F2 and are reported
// (TVN_DD_ENDLABELEDIT, -600) instead of being applied. Items carry a colour
// and a font of their own, and a value (the owner's object, not owned).
//
// The tree keeps a hidden root: it stands for the tree's empty area (the
// root target of a drop) and top-level items are its children.
#pragma once

#include <wx/cursor.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <cstdint>
#include <map>
#include <string>

#include "console/ui/rules/treedragrules.h"

constexpr int TVN_DD_DROP = -599;
constexpr int TVN_DD_ENDLABELEDIT = -600;

class CTreeDDEvent : public wxCommandEvent {
 public:
  CTreeDDEvent(wxEventType type, int id, int code) : wxCommandEvent(type, id), m_code(code) {}
  wxEvent* Clone() const override { return new CTreeDDEvent(*this); }
  // -599 or -600.
  int GetCode() const { return m_code; }
  // The dragged or edited item.
  wxTreeItemId GetItem() const { return m_item; }
  // The drop target; invalid with IsTargetRoot() for the empty area.
  wxTreeItemId GetTarget() const { return m_target; }
  bool IsTargetRoot() const { return m_targetRoot; }
  // The new label.
  const std::string& GetText() const { return m_text; }

  wxTreeItemId m_item;
  wxTreeItemId m_target;
  bool m_targetRoot = false;
  std::string m_text;

 private:
  int m_code;
};
wxDECLARE_EVENT(wxEVT_TVN_DD_DROP, CTreeDDEvent);
wxDECLARE_EVENT(wxEVT_TVN_DD_ENDLABELEDIT, CTreeDDEvent);

class CTreeCtrlDragDrop : public wxTreeCtrl, private ITreeShape {
 public:
  CTreeCtrlDragDrop(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);
  ~CTreeCtrlDragDrop() override;

  // Adds an item under a parent (the hidden root for a top-level item).
  wxTreeItemId AddItem(const wxTreeItemId& parent, const std::string& text, std::uintptr_t value = 0);
  wxTreeItemId RootItem() const { return GetRootItem(); }

  // Hooks, in the order of their slots.
  virtual bool CanSelectItem(const wxTreeItemId& item);
  virtual bool CanAcceptLabel(const wxTreeItemId& item, const std::string& text);
  virtual void DeleteBranch(const wxTreeItemId& item);
  virtual void DeleteChildren(const wxTreeItemId& item);
  virtual void DeleteItem(const wxTreeItemId& item);
  void DeleteAllItems() override;
  virtual wxTreeItemId MoveItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                const wxTreeItemId& insertAfter, bool sort);
  virtual bool SortChildren(const wxTreeItemId& parent, int flag);
  virtual std::string GetItemEditText(const wxTreeItemId& item);
  virtual wxTreeItemId CopyItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                const wxTreeItemId& insertAfter);
  virtual wxTreeItemId CopyBranch(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                  const wxTreeItemId& insertAfter);
  virtual bool CanEditLabel(const wxTreeItemId& item);
  virtual bool CanDrag(const wxTreeItemId& item);
  // `target` is the hidden root for the empty area.
  virtual bool CanDropOn(const wxTreeItemId& target);
  virtual wxTreeItemId CanDrop(const wxTreeItemId& target);
  virtual int CopyBranchAndDelete(const wxTreeItemId& item, const wxTreeItemId& newParent);

  // The owner's value of an item (not owned by the tree).
  void SetItemValue(const wxTreeItemId& item, std::uintptr_t value);
  std::uintptr_t GetItemValue(const wxTreeItemId& item) const;

  // Colour as 0x00BBGGRR, 0xFFFFFFFF for none (the window-text colour).
  void SetItemColor(const wxTreeItemId& item, std::uint32_t color);
  std::uint32_t GetItemColor(const wxTreeItemId& item) const;
  void SetItemFont(const wxTreeItemId& item, const wxFont& font);
  bool GetItemFont(const wxTreeItemId& item, wxFont* font) const;
  void SetItemBold(const wxTreeItemId& item, bool bold) { wxTreeCtrl::SetItemBold(item, bold); }
  bool GetItemBold(const wxTreeItemId& item) const { return IsBold(item); }

  void SetAllowDropOnParent(bool on) { m_rules.SetAllowDropOnParent(on); }
  void SetCheckMode(bool on) { m_checkMode = on; }
  void ExpandAll(const wxTreeItemId& item);
  void CollapseAll(const wxTreeItemId& item);
  wxTreeItemId HitTestCursor();
  int CountSelectedItems(const wxTreeItemId& item) const;
  int HasNextSibling(const wxTreeItemId& item) const { return GetNextSibling(item).IsOk(); }
  int HasPrevSibling(const wxTreeItemId& item) const { return GetPrevSibling(item).IsOk(); }
  int HasChildWithText(const wxTreeItemId& item, const std::string& text) const;
  void SortAll(const wxTreeItemId& item);

  // Dragging, as the mouse drives it (client coordinates).
  void OnBeginDrag(const wxTreeItemId& item, const wxPoint& point);
  void OnDragMove(const wxPoint& point);
  void OnDragTimerTick();
  void OnLButtonUp(const wxPoint& point);
  void CancelDrag();
  bool IsDragging() const { return m_dragging; }
  wxTreeItemId GetDragDropTarget() const { return m_dropTarget; }
  bool IsDropTargetRoot() const { return m_dropTargetRoot; }
  bool IsEditingLabel() const { return m_editing; }

  // Starts the label edit of an item (F2 does it for the selection). The
  // editor starts from GetItemEditText, whatever started the edit.
  void StartLabelEdit(const wxTreeItemId& item);

 private:
  // ITreeShape over item handles.
  TreeItemHandle ParentOf(TreeItemHandle item) const override;
  bool CanDropOn(TreeItemHandle target) const override;
  TreeItemHandle Handle(const wxTreeItemId& item) const;
  wxTreeItemId Item(TreeItemHandle handle) const;

  void OnTreeBeginDrag(wxTreeEvent& event);
  void OnMouseMotion(wxMouseEvent& event);
  void OnMouseLeftUp(wxMouseEvent& event);
  void OnMouseLeftDown(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnBeginLabelEdit(wxTreeEvent& event);
  void OnEndLabelEdit(wxTreeEvent& event);
  // Gives the item, when it holds its edit text, the label it had before.
  void RestoreEditedLabel(const wxTreeItemId& item);
  void EndDrag();
  void SetTarget(const wxTreeItemId& item, bool root);
  void ForEach(const wxTreeItemId& item, const std::function<void(const wxTreeItemId&)>& action);

  struct ItemColorFont {
    std::uint32_t color = 0xFFFFFFFFu;
    wxFont font;
  };
  std::map<void*, ItemColorFont> m_colorFont;
  CTreeDragRules m_rules;
  CTreeHoverExpand m_hover;
  wxTimer m_timer;
  wxTreeItemId m_dragItem;
  wxTreeItemId m_dropTarget;
  bool m_dropTargetRoot = false;
  bool m_dragging = false;
  wxPoint m_lastPoint;
  wxCursor m_moveCursor;
  wxCursor m_noDropCursor;
  bool m_editing = false;
  // The item being edited while it holds its edit text in place of its
  // label, and the two texts.
  wxTreeItemId m_editedItem;
  wxString m_editedLabel;
  wxString m_editedText;
  bool m_checkMode = false;
};
