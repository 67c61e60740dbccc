// The frame's docking pane "Terminals": it holds the fleet tree, loads it
// when the pane is made, refreshes the tree's status icons every 200 ms and
// marks the fleet's configuration as changed for the frame. Docked through
// the frame's wxAuiManager.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <functional>
#include <string>

#include "commonlib/stringlist.h"

class CHxViewTree;
class CLogger;

enum HxGroupTermViewId {
  ID_SORTING_GROUPBYTYPE = 818,
  ID_SORTING_SORTALPHABETIC = 819,
  ID_SORTING_SORTBYTYPE = 820,
  ID_SORTING_SORTBYACCESS = 821,
  ID_CLASS_ADD_MEMBER_FUNCTION = 901,
  ID_CLASS_ADD_MEMBER_VARIABLE = 902,
  ID_CLASS_DEFINITION = 903,
  ID_CLASS_PROPERTIES = 904,
  ID_NEW_FOLDER = 905,
  IDC_GROUPTERM_VIEW = 842,
};

class CRestSession;

class CHxGroupTermView : public wxPanel {
 public:
  // How the pane shows a message box (text, caption, style); empty:
  // wxMessageBox. Tests answer without a click.
  using MessageBoxFunction = std::function<int(const std::string&, const std::string&, long)>;

  CHxGroupTermView(wxWindow* parent, int id = IDC_GROUPTERM_VIEW, MessageBoxFunction messageBox = {});
  ~CHxGroupTermView() override;

  // Builds the tree and loads it: standalone, the fleet saved at the last
  // exit at once; client-server, on the tree-load thread through the
  // frame's fleet server session. False when the tree could not be made.
  bool Create(CRestSession* serverSession = nullptr);

  CHxViewTree* GetTree() const { return m_tree; }
  // The tree fills the pane less one pixel on each side.
  void AdjustLayout();
  // Standalone mode: the Home item's changed mark follows the flag, which
  // is kept. Nothing in client-server mode.
  void SetConfigurationChanged(bool changed);
  bool IsConfigurationChanged() const { return m_configurationChanged; }
  int GetSortMode() const { return m_sortMode; }
  // True while the pane deletes the tree's items (no context is shown).
  bool IsDeletingItems() const { return m_deleting; }
  wxTreeItemId GetContextItem() const { return m_contextItem; }
  // Deletes every tree item, the tree's redraw locked (the pane's end).
  void DeleteAllTreeItems();

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnTreeContextMenu(wxContextMenuEvent& event);
  void OnSort(wxCommandEvent& event);
  void OnUpdateSort(wxUpdateUIEvent& event);
  int ShowMessage(const std::string& text, const std::string& caption, long style);

  CHxViewTree* m_tree = nullptr;
  CLogger* m_log = nullptr;
  MessageBoxFunction m_messageBox;
  wxTreeItemId m_contextItem;
  wxTimer m_timer;
  int m_sortMode = ID_SORTING_GROUPBYTYPE;
  bool m_configurationChanged = false;
  bool m_deleting = false;
  int m_initialLoad = 1;
};
