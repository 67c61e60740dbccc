// The frame's dockable output pane: a flat tab control with the "Build",
// "Debug" and "Find" lists, each holding three placeholder lines. Docked
// through the frame's wxAuiManager.
#pragma once

#include <wx/aui/auibook.h>
#include <wx/listbox.h>
#include <wx/panel.h>

enum HxOutputId {
  IDC_OUTPUT_TABS = 1,
  IDC_OUTPUT_BUILD = 2,
  IDC_OUTPUT_DEBUG = 3,
  IDC_OUTPUT_FIND = 4,
  ID_VIEW_OUTPUTWND = 834,
  ID_EDIT_CLEAR = 57632,
  ID_EDIT_COPY = 57634,
};

class CHxOutputList : public wxListBox {
 public:
  CHxOutputList(wxWindow* parent, int id);

  // The pane's hiding (the context menu's "Hide"): when the list's pane is
  // docked by a wxAuiManager, the pane is hidden and the layout updated;
  // otherwise nothing happens.
  void HidePane();

 private:
  void OnContextMenu(wxContextMenuEvent& event);
  void OnCopy(wxCommandEvent&);
  void OnClear(wxCommandEvent&);
  void OnHide(wxCommandEvent&) { HidePane(); }
};

class CHxOutputWnd : public wxPanel {
 public:
  explicit CHxOutputWnd(wxWindow* parent, int id = wxID_ANY);

  wxAuiNotebook* GetTabs() const { return m_tabs; }
  CHxOutputList* GetBuildList() const { return m_build; }
  CHxOutputList* GetDebugList() const { return m_debug; }
  CHxOutputList* GetFindList() const { return m_find; }

  void FillBuildWindow();
  void FillDebugWindow();
  void FillFindWindow();
  void UpdateFonts();
  // The widest item text of the list becomes its horizontal extent.
  void AdjustHorzScroll(wxListBox& list);

 private:
  wxAuiNotebook* m_tabs = nullptr;
  CHxOutputList* m_build = nullptr;
  CHxOutputList* m_debug = nullptr;
  CHxOutputList* m_find = nullptr;
};
