/*
 * Holds what the tab grids share: routing a configuration object to the Linux terminal loader, the
 * common look, and reporting edits. An edit arrives as the grid's change event and is passed to
 * m_notifyWindow as a command event before other handlers see it.
 */
#include "console/frame/hxpropertycommon.h"

#include <wx/settings.h>

#include "console/model/configobjects.h"

wxDEFINE_EVENT(wxEVT_HX_PROPERTY_CHANGED, wxCommandEvent);

int CHxTabCommon::LoadConfig(CConfigurationObject* object, int flag) {
  if (!object) return 0;
  // This check makes the downcast below valid; other types leave here with their type number.
  if (object->GetType() != CONFIG_TYPE_TERMINAL_LINUX) return static_cast<int>(object->GetType());
  return LoadConfigTerminalLinux(static_cast<CConfigurationTerminal*>(object), flag);
}

CHxPropertyCommon::CHxPropertyCommon(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxPropertyGrid(parent, id, pos, size, wxPG_DEFAULT_STYLE | wxPG_BOLD_MODIFIED | wxBORDER_THEME) {
  Bind(wxEVT_PG_CHANGED, &CHxPropertyCommon::OnPropertyChanged, this);
}

void CHxPropertyCommon::SetPropListFont() { SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)); }

void CHxPropertyCommon::SetCommonLook(bool description) {
  // Bits are only added: passing false does not remove a tooltip style set earlier.
  SetExtraStyle(GetExtraStyle() | (description ? wxPG_EX_HELP_AS_TOOLTIPS : 0));
  SetWindowStyleFlag(GetWindowStyleFlag() | wxPG_BOLD_MODIFIED);
}

void CHxPropertyCommon::OnPropertyChanged(wxPropertyGridEvent& event) {
  if (m_notifyWindow) {
    wxCommandEvent notice(wxEVT_HX_PROPERTY_CHANGED, GetId());
    notice.SetEventObject(this);
    notice.SetInt(kPropertyChangedCode);
    // ProcessEvent runs the handlers before returning, so the notice can live on the stack.
    m_notifyWindow->GetEventHandler()->ProcessEvent(notice);
  }
  // The owner still gets the grid's own change event.
  event.Skip();
}

void EnableGroupItems(wxPropertyGrid* grid, wxPGProperty* group, bool enable) {
  if (!grid || !group) return;
  for (unsigned i = 0; i < group->GetChildCount(); ++i) {
    wxPGProperty* item = group->Item(i);
    // A nested group is left alone: the grid would carry its enabling down
    // to the group's own items.
    if (item->IsCategory()) continue;
    if (reinterpret_cast<intptr_t>(item->GetClientData()) == 0) grid->EnableProperty(item, enable);
  }
}
