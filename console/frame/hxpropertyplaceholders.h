// The "Display" and "Network" tabs of a terminal frame's view: fixed
// placeholder items for a terminal's screens, desktops and LAN address,
// bound to no configuration value.
#pragma once

#include "console/frame/hxpropertycommon.h"

enum { IDC_PROPERTY_NETWORK = 132, IDC_PROPERTY_DISPLAY = 140 };

class CHxPropertyDisplay : public CHxPropertyCommon {
 public:
  explicit CHxPropertyDisplay(wxWindow* parent, int id = IDC_PROPERTY_DISPLAY) : CHxPropertyCommon(parent, id) {}
  void InitPropList() override;
  int LoadConfigTerminalLinux(CConfigurationTerminal*, int) override { return 0; }
};

class CHxPropertyNetwork : public CHxPropertyCommon {
 public:
  explicit CHxPropertyNetwork(wxWindow* parent, int id = IDC_PROPERTY_NETWORK) : CHxPropertyCommon(parent, id) {}
  void InitPropList() override;
  int LoadConfigTerminalLinux(CConfigurationTerminal*, int) override { return 0; }
};

// The pieces the placeholder grids and the properties pane share.
wxPGProperty* MakeChoiceItem(const wxString& name, const wxString& value, const wxString& description,
                             const wxArrayString& options);
wxPGProperty* MakeBoolItem(const wxString& name, bool value, const wxString& description);
wxPGProperty* MakeColourItem(const wxString& name, const wxColour& colour, const wxString& description);
wxPGProperty* MakeIconFileItem(const wxString& name, const wxString& value, const wxString& description);
