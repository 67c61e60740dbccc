// The "General" tab of a terminal frame's view: information about a Linux
// terminal and seven of its settings (host name, domain, VNC password,
// listen port, kiosk action, keyboard, language). The rules of what it
// shows and writes are in rules/propertygeneralrules.h.
#pragma once

#include "console/frame/hxpropertycommon.h"
#include "console/frame/rules/propertygeneralrules.h"

enum { IDC_PROPERTY_GENERAL = 136 };

class CHxPropertyGeneral : public CHxPropertyCommon {
 public:
  CHxPropertyGeneral(wxWindow* parent, int id = IDC_PROPERTY_GENERAL);

  void InitPropList() override;
  // Flag 0: a status change of the terminal; another flag: the frame closes.
  // Refreshes the information items, then loads or stores the editable ones
  // (see ChoosePropertyGeneralWork), then enables them. Returns 0.
  int LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int flag) override;

  // The values the editable items hold, as the store reads them.
  CPropertyGeneralValues GetValues() const;
  wxPGProperty* GetItem(const char* name) const;

 private:
  void ShowInfo(const CPropertyGeneralInfo& info);
  void ShowValues(const CPropertyGeneralValues& values);
  void SetReference(wxPGProperty* item, const std::string& text);

  CPropertyGeneralState m_state;
  std::vector<wxPGProperty*> m_groups;
};
