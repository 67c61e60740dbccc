// The frame's dockable properties pane: an object list, a small toolbar and
// a property grid with fixed placeholder content. Docked through the
// frame's wxAuiManager.
#pragma once

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/toolbar.h>

enum HxPropertiesId {
  IDC_PROPERTIES_OBJECTS = 1,
  IDC_PROPERTIES_GRID = 2,
  ID_EXPAND_ALL = 827,
  ID_SORT_PROPERTIES = 828,
  ID_PROPERTIES1 = 829,
  ID_PROPERTIES2 = 830,
  IDR_PROPERTIES = 831,
};

class CHxPropertiesWnd : public wxPanel {
 public:
  explicit CHxPropertiesWnd(wxWindow* parent, int id = wxID_ANY);

  wxChoice* GetObjects() const { return m_objects; }
  wxToolBar* GetToolBar() const { return m_toolBar; }
  wxPropertyGrid* GetGrid() const { return m_grid; }
  // True while the grid lists its items in alphabetical order.
  bool IsAlphabetic() const { return m_alphabetic; }

  void AdjustLayout();
  void SetPropListFont();

 private:
  void InitPropList();
  void OnExpandAll(wxCommandEvent&);
  void OnSort(wxCommandEvent&);
  void OnSize(wxSizeEvent&);
  void OnSetFocus(wxFocusEvent&);
  void OnSysColourChanged(wxSysColourChangedEvent&);

  wxChoice* m_objects = nullptr;
  wxToolBar* m_toolBar = nullptr;
  wxPropertyGrid* m_grid = nullptr;
  int m_comboHeight = 0;
  bool m_alphabetic = false;
};
