// The property-grid base of the frame's terminal view: CHxTabCommon, through
// which the view hands a configuration object to one of its tab windows, and
// CHxPropertyCommon, the property grid that implements it.
#pragma once

#include <wx/event.h>
#include <wx/propgrid/propgrid.h>

#include "platform/wintypes.h"

class CConfigurationObject;
class CConfigurationTerminal;

// The notice a grid sends its notification window when the user changed a
// value: a command event whose id is the grid's id and whose int is
// kPropertyChangedCode. The terminal frame answers it for ids 0 to 1000 by
// setting its terminal's ConfigChanged bit.
wxDECLARE_EVENT(wxEVT_HX_PROPERTY_CHANGED, wxCommandEvent);
inline constexpr int kPropertyChangedCode = -1601;

// Item data of the grids' items: an information item (read-only, disabled)
// carries kInformationItem; editable items carry nothing.
inline constexpr intptr_t kInformationItem = 1;

class CHxTabCommon {
 public:
  virtual ~CHxTabCommon() = default;
  // A Linux terminal goes to LoadConfigTerminalLinux with the flag and its
  // result is returned; any other object is left alone and its type number
  // returned.
  virtual int LoadConfig(CConfigurationObject* object, int flag);
  virtual int LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int flag) = 0;
  virtual BOOL IsCreated() const = 0;

  // Set by the terminal view before it creates the tab window.
  wxWindow* m_notifyWindow = nullptr;
};

class CHxPropertyCommon : public wxPropertyGrid, public CHxTabCommon {
 public:
  CHxPropertyCommon(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

  // Builds the grid's groups and items; called once after creation and
  // SetPropListFont.
  virtual void InitPropList() = 0;
  // The interface font of the system, on the grid.
  void SetPropListFont();

  BOOL IsCreated() const override { return GetHandle() != nullptr; }

 protected:
  // The common grid settings: the description area when asked, modified
  // values in bold.
  void SetCommonLook(bool description);

 private:
  void OnPropertyChanged(wxPropertyGridEvent& event);
};

// Enables or disables the direct sub-items of `group` that carry no item
// data; information items, nested groups and deeper levels stay as they
// are.
void EnableGroupItems(wxPropertyGrid* grid, wxPGProperty* group, bool enable);
