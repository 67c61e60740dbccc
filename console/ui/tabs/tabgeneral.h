// The General configuration page: host name and domain, keyboard map,
// terminal language, time zone, mouse, audio, HarbixLite, kiosk action of
// Ctrl+Alt+Del, disk options, VNC password, SSH listen port, NTP server,
// SNMP community, startup URL and configuration server URL. Serves Linux
// and Windows terminals. What the controls show and what a store writes
// are the rules of console/ui/rules/tabgeneralrules.h; this class puts them
// on the controls.
//
// The container makes it like every page (std::make_unique<CTabGeneral>(),
// then CreatePage and SetTreeGroupTerm). The VNC password's Show button is
// offered only to an administrator: the right is the fleet tree's
// (CTreeCtrlGroupTerm::IsAdministrator).
#pragma once

#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include <functional>
#include <map>
#include <string>

#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/valuecomboboxes.h"

class CTabGeneral : public CTabDialog {
 public:
  // Shows a text to the user (the Show button's box); the default is a
  // message box captioned with the application's name.
  using MessageFunction = std::function<void(const std::string& text, const std::string& caption)>;

  CTabGeneral();
  ~CTabGeneral() override;

  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) override;
  void LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction) override;
  void ResetAllValues() override;
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabGeneral"; }
  std::string CheckValues(int* controlId) const override;

  void SetMessageFunction(MessageFunction show) { m_message = std::move(show); }

  // The terminal's own network/name, without the default objects' values;
  // empty when missing (the fleet tree and the main window use it).
  static std::string GetTerminalHostName(const CConfigurationTerminal& terminal) {
    return ::GetTerminalHostName(terminal);
  }

  // The window id of a control: the toolkit takes ids below 32767 only, so
  // the mouse group's three (32837-32839) are 30000 lower.
  static int WindowId(int controlId) { return controlId > 32767 ? controlId - 30000 : controlId; }
  // The control of a page id (see WindowId), or null.
  wxWindow* FindPageControl(int controlId) const { return FindControl(WindowId(controlId)); }

  // What the controls show now.
  CTabGeneralForm GetForm() const;
  // What the controls showed after the last editable load.
  const CTabGeneralForm& GetLoadedForm() const { return m_loaded; }

 protected:
  void CreateControls() override;

 private:
  bool IsAdministrator() const;
  // Shows or hides the Linux-only controls and the Show button.
  void ShowTerminalKind(bool isLinux);
  void ShowControls(const std::vector<int>& ids, bool show);
  void EnableControl(int id, bool enable);
  // Lays the area out again after controls were shown or hidden.
  void Relayout();

  void ShowValues(CConfigurationTerminal& terminal);
  void StoreValues(CConfigurationTerminal& terminal);
  // Puts a form on the controls without raising change events; `fillLists`
  // false leaves the three lists empty.
  void FormToControls(const CTabGeneralForm& form, bool fillLists);
  void SetEditText(int id, const std::string& text);

  void OnEditText(wxCommandEvent& event);
  void OnShowPassword(wxCommandEvent& event);

  wxScrolledWindow* m_area = nullptr;
  CComboBoxKeymap* m_keymap = nullptr;
  CComboBoxTermLang* m_language = nullptr;
  CComboBoxTimeZones* m_timeZones = nullptr;
  // Checked when no kiosk radio button is: a radio group always holds one
  // checked button. Never shown.
  wxRadioButton* m_kioskNone = nullptr;

  CTabGeneralFacts m_facts;
  CTabGeneralForm m_loaded;
  // Each edit's text before the change being handled: the filters act on
  // what was typed only.
  std::map<int, std::wstring> m_editTexts;
  bool m_isLinux = true;
  MessageFunction m_message;
};
