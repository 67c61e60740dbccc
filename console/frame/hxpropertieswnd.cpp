/*
 * Stacks a choice box, a toolbar and a property grid in one panel and fills the grid with fixed
 * sample items. The constructor creates the children first and binds the events afterwards,
 * because the handlers use the child pointers. No sizer is involved: AdjustLayout computes the
 * positions by hand at the end of construction and again on each size event. The m_alphabetic flag
 * records the grid's order; sorting flips it and expanding depends on it.
 */
#include "console/frame/hxpropertieswnd.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/props.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "console/frame/hxpropertyplaceholders.h"

CHxPropertiesWnd::CHxPropertiesWnd(wxWindow* parent, int id) : wxPanel(parent, id) {
  wxArrayString objects;
  objects.Add("Application");
  objects.Add("Properties Window");
  m_objects = new wxChoice(this, IDC_PROPERTIES_OBJECTS, wxDefaultPosition, wxDefaultSize, objects, wxCB_SORT);
  // The choice is sorted, so index 0 is the first text in alphabetical order, "Application".
  m_objects->SetSelection(0);
  // Measured once and kept, as AdjustLayout uses this height to place the toolbar and the grid
  // below the choice.
  m_comboHeight = m_objects->GetBestSize().GetHeight();

  m_grid = new wxPropertyGrid(this, IDC_PROPERTIES_GRID, wxDefaultPosition, wxDefaultSize,
                              wxPG_DEFAULT_STYLE | wxPG_BOLD_MODIFIED | wxPG_TOOLTIPS | wxPG_SPLITTER_AUTO_CENTER);
  m_grid->SetExtraStyle(wxPG_EX_HELP_AS_TOOLTIPS);
  // The grid keeps its alphabetical list in step with its items only when
  // that list exists before the first item: built once while empty.
  m_grid->EnableCategories(false);
  m_grid->EnableCategories(true);
  // Needs both the choice and the grid to exist, because it starts by setting the font on each.
  InitPropList();

  // A toolbar that cannot be built leaves the pane without one.
  m_toolBar = new wxToolBar(this, IDR_PROPERTIES, wxDefaultPosition, wxDefaultSize,
                            wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
  const wxSize icon(16, 16);
  m_toolBar->AddTool(ID_EXPAND_ALL, "Expand", wxArtProvider::GetBitmap(wxART_PLUS, wxART_TOOLBAR, icon), "Expand all");
  m_toolBar->AddCheckTool(ID_SORT_PROPERTIES, "Sort", wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, icon),
                          wxNullBitmap, "Sort alphabetically");
  m_toolBar->AddTool(ID_PROPERTIES1, "Properties", wxArtProvider::GetBitmap(wxART_REPORT_VIEW, wxART_TOOLBAR, icon),
                     "Properties");
  m_toolBar->AddTool(ID_PROPERTIES2, "Properties", wxArtProvider::GetBitmap(wxART_HELP_SETTINGS, wxART_TOOLBAR, icon),
                     "Properties");
  // Tools added to a toolbar take effect only with Realize, so it comes before AdjustLayout asks
  // for the toolbar's best height.
  m_toolBar->Realize();

  Bind(wxEVT_TOOL, &CHxPropertiesWnd::OnExpandAll, this, ID_EXPAND_ALL);
  Bind(wxEVT_TOOL, &CHxPropertiesWnd::OnSort, this, ID_SORT_PROPERTIES);
  Bind(wxEVT_SIZE, &CHxPropertiesWnd::OnSize, this);
  Bind(wxEVT_SET_FOCUS, &CHxPropertiesWnd::OnSetFocus, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, &CHxPropertiesWnd::OnSysColourChanged, this);
  AdjustLayout();
}

// Places the children from top to bottom at full width. With a client area of 300 x 500, a choice
// height of 24 and a toolbar height of 28, the grid starts at 52 and is 448 high. At a client
// height of 40 the remainder would be -12, so it is held at 0. While the main window is iconized
// the old layout stays.
void CHxPropertiesWnd::AdjustLayout() {
  if (!GetHandle()) return;
  if (auto* top = wxDynamicCast(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxTopLevelWindow);
      top && top->IsIconized())
    return;
  const wxSize client = GetClientSize();
  const int toolHeight = m_toolBar ? m_toolBar->GetBestSize().GetHeight() : 0;
  m_objects->SetSize(0, 0, client.GetWidth(), m_comboHeight);
  if (m_toolBar) m_toolBar->SetSize(0, m_comboHeight, client.GetWidth(), toolHeight);
  m_grid->SetSize(0, m_comboHeight + toolHeight, client.GetWidth(),
                  std::max(0, client.GetHeight() - m_comboHeight - toolHeight));
}

void CHxPropertiesWnd::SetPropListFont() {
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  m_grid->SetFont(font);
  m_objects->SetFont(font);
}

void CHxPropertiesWnd::InitPropList() {
  SetPropListFont();
  wxPropertyGrid* g = m_grid;

  wxPGProperty* appearance = g->Append(new wxPropertyCategory("Appearance"));
  g->AppendIn(appearance,
              MakeBoolItem("3D Look", false,
                           "Specifies the window's font will be non-bold and controls will have a 3D border"));
  wxArrayString borders;
  for (const char* b : {"None", "Thin", "Resizable", "Dialog Frame"}) borders.Add(b);
  g->AppendIn(appearance,
              MakeChoiceItem("Border", "Dialog Frame", "One of: None, Thin, Resizable, or Dialog Frame", borders));
  g->AppendIn(appearance, new wxStringProperty("Caption", wxPG_LABEL, "About"))
      ->SetHelpString("Specifies the text that will be displayed in the window's title bar");

  // A value-list group: its value is the list of its items' values.
  wxPGProperty* size = g->Append(new wxStringProperty("Window Size", wxPG_LABEL, "<composed>"));
  // The group's text is composed from its children, so the initial values 250 and 150 read as
  // "250; 150".
  wxPGProperty* height = g->AppendIn(size, new wxIntProperty("Height", wxPG_LABEL, 250));
  height->SetEditor(wxPGEditor_SpinCtrl);
  height->SetAttribute(wxPG_ATTR_MIN, 50);
  height->SetAttribute(wxPG_ATTR_MAX, 300);
  height->SetHelpString("Specifies the window's height");
  wxPGProperty* width = g->AppendIn(size, new wxIntProperty("Width", wxPG_LABEL, 150));
  width->SetEditor(wxPGEditor_SpinCtrl);
  width->SetAttribute(wxPG_ATTR_MIN, 50);
  width->SetAttribute(wxPG_ATTR_MAX, 200);
  width->SetHelpString("Specifies the window's width");

  // The group gets a name of its own because the item below uses its label "Font" as its name, and
  // names are the grid's lookup keys.
  wxPGProperty* fontGroup = g->Append(new wxPropertyCategory("Font", "FontGroup"));
  // Starting from the system font keeps its size and weight; only the face is replaced.
  wxFont arial = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  arial.SetFaceName("Arial");
  g->AppendIn(fontGroup, new wxFontProperty("Font", wxPG_LABEL, arial))
      ->SetHelpString("Specifies the default font for the window");
  g->AppendIn(fontGroup, MakeBoolItem("Use System Font", true, "Specifies that the window uses MS Shell Dlg font"));

  wxPGProperty* misc = g->Append(new wxPropertyCategory("Misc"));
  g->AppendIn(misc, new wxStringProperty("(Name)", wxPG_LABEL, "Application"))->Enable(false);
  g->AppendIn(misc, MakeColourItem("Window Color", wxColour(210, 192, 254), "Specifies the default window color"));
  g->AppendIn(misc, MakeIconFileItem("Icon", "", "Specifies the window icon"));
  g->AppendIn(misc, new wxDirProperty("Folder", wxPG_LABEL, "c:\\"));

  wxPGProperty* hierarchy = g->Append(new wxPropertyCategory("Hierarchy"));
  wxPGProperty* first = g->AppendIn(hierarchy, new wxPropertyCategory("First sub-level"));
  wxPGProperty* second = g->AppendIn(first, new wxPropertyCategory("Second sub-level"));
  for (int i = 1; i <= 3; ++i)
    g->AppendIn(second,
                new wxStringProperty(wxString::Format("Item %d", i), wxPG_LABEL, wxString::Format("Value %d", i)))
        ->SetHelpString("This is a description");
  // Collapsed after its children are in place, so the tree starts closed at this level.
  g->Collapse(hierarchy);
}

void CHxPropertiesWnd::OnExpandAll(wxCommandEvent&) {
  // Groups expand in grouped order only.
  if (!m_alphabetic) m_grid->ExpandAll(true);
}

// The flag changes first and the rest follows from it: the first click drops the categories and
// sorts, the second brings the categories back. ToggleTool sets a state rather than flipping it,
// so repeating what the click already did changes nothing.
void CHxPropertiesWnd::OnSort(wxCommandEvent&) {
  m_alphabetic = !m_alphabetic;
  m_grid->EnableCategories(!m_alphabetic);
  if (m_alphabetic) m_grid->Sort();
  m_toolBar->ToggleTool(ID_SORT_PROPERTIES, m_alphabetic);
}

void CHxPropertiesWnd::OnSize(wxSizeEvent& event) {
  // Skip lets the default size handling run as well.
  event.Skip();
  AdjustLayout();
}

// The panel has no use for the focus itself, so it passes it on to the grid.
void CHxPropertiesWnd::OnSetFocus(wxFocusEvent&) { m_grid->SetFocus(); }

void CHxPropertiesWnd::OnSysColourChanged(wxSysColourChangedEvent& event) {
  event.Skip();
  SetPropListFont();
}
