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
#include "console/ui/tabs/tabformpage.h"
#include "console/ui/valuecomboboxes.h"

class CTabGeneral : public CTabFormPage<CTabGeneralForm, CTabGeneralRules> {
 public:
  // Shows a text to the user (the Show button's box); the default is a
  // message box captioned with the application's name.
  using MessageFunction = std::function<void(const std::string& text, const std::string& caption)>;

  CTabGeneral();
  ~CTabGeneral() override;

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

  // What the controls show now (GetLoadedForm: after the last editable
  // load).
  CTabGeneralForm GetForm() const override;

 protected:
  void CreateControls() override;

 private:
  // Both entries show values; the Linux-only controls follow the entry.
  bool LoadsWindowsValues() const override { return true; }
  void BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) override;
  bool HasControls() const override { return m_keymap != nullptr; }
  // Puts a form on the controls without raising change events; the three
  // lists get their rows only when the form says they hold them.
  void FormToControls(const CTabGeneralForm& form) override;
  void AfterFormShown(const CTabGeneralForm& form, const CConfigurationTerminal& terminal) override;
  void UpdateControlStates() override;

  bool IsAdministrator() const;
  // Shows or hides the Linux-only controls and the Show button.
  void ShowTerminalKind(bool isLinux);
  void ShowControls(const std::vector<int>& ids, bool show);
  // Lays the area out again after controls were shown or hidden.
  void Relayout();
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
  // Each edit's text before the change being handled: the filters act on
  // what was typed only.
  std::map<int, std::wstring> m_editTexts;
  MessageFunction m_message;
};
