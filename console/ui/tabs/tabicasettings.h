// The Citrix page: the ICA client of a Linux terminal (store URL and logo,
// client drives, USB redirection rules, COM port mappings, [WFClient]
// parameters, desktop appliance mode, HDX RealTime Optimization Pack, full
// screen desktops, action at logoff). What it reads and writes is
// CTabICASettingsRules (console/ui/rules/tabicasettingsrules.h); a store
// writes only the values whose controls the administrator changed.
//
// The "..." button acts at once: it copies the chosen logo into the
// terminal's local mirror, and the next send puts it on the terminal as
// /config/logo_store.<ext>. It checks first that the page is editable and
// still shows the selected terminal. A Windows terminal has no Citrix
// settings here: the page shows nothing for it and stays greyed.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "console/ui/icalists.h"
#include "console/ui/rules/dialogmessage.h"
#include "console/ui/rules/tabicasettingsrules.h"
#include "console/ui/tabs/tabformpage.h"

class wxRadioButton;
class wxScrolledWindow;

class CTabICASettings : public CTabFormPage<CTabICASettingsForm, CTabICASettingsRules> {
 public:
  // The file the user picks for the store logo; empty when cancelled.
  using ChooseFileFunction = std::function<std::string(wxWindow* parent, const std::string& filter)>;
  // Shows a message box; the button pressed (IDOK, IDYES or IDNO).
  using MessageFunction = std::function<int(wxWindow* parent, const CDialogMessage& message)>;

  CTabICASettings();
  ~CTabICASettings() override;

  // The form's entry, then the warning of a USB rule list read in part (the
  // enabling follows from the end of the load).
  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) override;
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabICASettings"; }

  void SetChooseFileFunction(ChooseFileFunction choose) { m_chooseFile = std::move(choose); }
  // Also used by the dialogs the page opens.
  void SetMessageFunction(MessageFunction show) { m_message = std::move(show); }

  // What the controls show now.
  CTabICASettingsForm GetForm() const override;
  CTabICASelection GetSelection() const;

  CListCtrlClientDrives* Drives() const { return m_drives; }
  CListCtrlICAUsb* UsbRules() const { return m_usb; }
  CListCtrlComPorts* ComPorts() const { return m_ports; }
  CListCtrlClientParameters* Parameters() const { return m_parameters; }

  // The handlers of the buttons (tests call them as the clicks do).
  void OnBrowseLogo();
  void OnAddDrive();
  void OnEditDrive();
  void OnDeleteDrives();
  void OnAddRule();
  void OnEditRule();
  void OnDeleteRules();
  void OnMoveRule(int delta);
  void OnAddPort();
  void OnEditPort();
  void OnDeletePorts();
  void OnAddParameter();
  void OnEditParameter();
  void OnDeleteParameters();

 protected:
  void CreateControls() override;

 private:
  bool HasControls() const override { return m_drives != nullptr; }
  void FormToControls(const CTabICASettingsForm& form) override;
  void AfterFormShown(const CTabICASettingsForm& form, const CConfigurationTerminal& terminal) override;
  // The enabling rules alone (a selection in a list changes no value).
  void UpdateControlStates() override;
  bool CanEdit() const;
  int ShowMessage(const CDialogMessage& message);
  // Asks before rows go; true on Yes.
  bool ConfirmDelete(UINT textLabel);
  void OnStoreUrlText();
  void Relayout();

  wxScrolledWindow* m_area = nullptr;
  CListCtrlClientDrives* m_drives = nullptr;
  CListCtrlICAUsb* m_usb = nullptr;
  bool m_usbTruncated = false;  // the terminal holds more USB rules than the page reads
  CListCtrlComPorts* m_ports = nullptr;
  CListCtrlClientParameters* m_parameters = nullptr;
  // Checked when no logoff button is (a stored value none of them shows).
  wxRadioButton* m_noLogoff = nullptr;
  // The warning of the last shown form's USB rules; empty when none.
  std::string m_tooManyRules;
  std::wstring m_storeUrlText;  // the URL edit's text after its last change
  ChooseFileFunction m_chooseFile;
  MessageFunction m_message;
};
