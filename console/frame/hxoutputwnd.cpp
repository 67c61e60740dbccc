/*
 * Builds a tabbed pane of three list boxes, fills them with fixed text and gives each list its own
 * context menu. The panel's constructor creates the notebook first, because the lists are its
 * children, then sets fonts, adds the pages and fills them. Menu commands return to the list that
 * opened the menu, since the handlers are bound on the list itself. Hiding climbs from the list
 * through its parents to the window that a wxAuiManager holds as a pane.
 */
#include "console/frame/hxoutputwnd.h"

#include <wx/app.h>
#include <wx/aui/aui.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace {

void AddCommonLines(wxListBox& list) {
  list.Append("The output is being displayed in rows of a list view");
  list.Append("but you can change the way it is displayed as you wish...");
}

// The docked pane that holds `window`, with its manager; null when none.
wxWindow* DockedPane(wxWindow* window, wxAuiManager** manager) {
  for (wxWindow* w = window; w; w = w->GetParent()) {
    if (w->IsTopLevel()) break;
    // Finding a manager is not enough. GetPane gives an invalid pane for a window the manager does
    // not hold, so the climb goes on to the parent.
    if (wxAuiManager* m = wxAuiManager::GetManager(w)) {
      if (m->GetPane(w).IsOk()) {
        *manager = m;
        return w;
      }
    }
  }
  return nullptr;
}

}  // namespace

CHxOutputList::CHxOutputList(wxWindow* parent, int id)
    : wxListBox(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE | wxLB_HSCROLL) {
  Bind(wxEVT_CONTEXT_MENU, &CHxOutputList::OnContextMenu, this);
  Bind(wxEVT_MENU, &CHxOutputList::OnCopy, this, ID_EDIT_COPY);
  Bind(wxEVT_MENU, &CHxOutputList::OnClear, this, ID_EDIT_CLEAR);
  Bind(wxEVT_MENU, &CHxOutputList::OnHide, this, ID_VIEW_OUTPUTWND);
}

void CHxOutputList::OnContextMenu(wxContextMenuEvent& event) {
  // The menu belongs to the multiple-document frame; in another main
  // window the click only moves the focus to the list.
  if (dynamic_cast<wxAuiMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr)) {
    wxMenu menu;
    menu.Append(ID_EDIT_COPY, "&Copy");
    menu.Append(ID_EDIT_CLEAR, "&Clear");
    menu.AppendSeparator();
    menu.Append(ID_VIEW_OUTPUTWND, "&Hide");
    wxPoint at = event.GetPosition();
    // The event carries screen coordinates, or wxDefaultPosition when the menu was opened from the
    // keyboard, which must not be converted. With the list at screen (100, 200), a click at (130,
    // 250) becomes (30, 50).
    PopupMenu(&menu, at == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(at));
  }
  SetFocus();
}

void CHxOutputList::OnCopy(wxCommandEvent&) { wxMessageBox("Copy output", wxEmptyString, wxOK, this); }

void CHxOutputList::OnClear(wxCommandEvent&) { wxMessageBox("Clear output", wxEmptyString, wxOK, this); }

void CHxOutputList::HidePane() {
  wxAuiManager* manager = nullptr;
  wxWindow* pane = DockedPane(GetParent(), &manager);
  if (!pane) return;
  // Focus leaves the list before its pane disappears, so keystrokes do not stay with a hidden
  // window.
  if (wxWindow* top = wxGetTopLevelParent(this)) top->SetFocus();
  manager->GetPane(pane).Hide();
  // Hide only changes the pane's stored state; Update applies it to the layout.
  manager->Update();
}

CHxOutputWnd::CHxOutputWnd(wxWindow* parent, int id) : wxPanel(parent, id) {
  m_tabs = new wxAuiNotebook(this, IDC_OUTPUT_TABS, wxDefaultPosition, wxDefaultSize,
                             wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_SPLIT | wxAUI_NB_SCROLL_BUTTONS);
  m_build = new CHxOutputList(m_tabs, IDC_OUTPUT_BUILD);
  m_debug = new CHxOutputList(m_tabs, IDC_OUTPUT_DEBUG);
  m_find = new CHxOutputList(m_tabs, IDC_OUTPUT_FIND);
  UpdateFonts();
  m_tabs->AddPage(m_build, "Build", true);
  m_tabs->AddPage(m_debug, "Debug");
  m_tabs->AddPage(m_find, "Find");
  FillBuildWindow();
  FillDebugWindow();
  FillFindWindow();

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_tabs, 1, wxEXPAND);
  SetSizer(sizer);
}

void CHxOutputWnd::FillBuildWindow() {
  m_build->Append("Build output is being displayed here.");
  AddCommonLines(*m_build);
}

void CHxOutputWnd::FillDebugWindow() {
  m_debug->Append("Debug output is being displayed here.");
  AddCommonLines(*m_debug);
}

void CHxOutputWnd::FillFindWindow() {
  m_find->Append("Find output is being displayed here.");
  AddCommonLines(*m_find);
}

void CHxOutputWnd::UpdateFonts() {
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  for (wxListBox* list :
       {static_cast<wxListBox*>(m_build), static_cast<wxListBox*>(m_debug), static_cast<wxListBox*>(m_find)})
    list->SetFont(font);
}

// Measures with the same system font that UpdateFonts sets on the lists. Texts 120, 310 and 95
// pixels wide give 310; an empty list gives 0.
void CHxOutputWnd::AdjustHorzScroll(wxListBox& list) {
  wxClientDC dc(this);
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  int widest = 0;
  for (unsigned i = 0; i < list.GetCount(); ++i) widest = std::max(widest, dc.GetTextExtent(list.GetString(i)).x);
  // GTK list boxes size their scroll range from their items; the widest
  // text becomes the list's minimum virtual width.
  list.SetVirtualSize(widest, -1);
}
