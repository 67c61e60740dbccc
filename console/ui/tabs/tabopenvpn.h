// The VPN page of a Linux terminal: the OpenVPN client and the console
// gateway; what it reads and writes is CTabOpenVPNRules
// (console/ui/rules/tabopenvpnrules.h). Windows terminals keep the base
// behaviour (the tab is greyed).
//
// The three "..." buttons choose a CA certificate, a client certificate or
// a client key and put the file on the terminal at once (in
// "/config/cert/vpn" on the newer generations, "/config" on the others);
// its name goes into the page, and into the configuration with the next
// store. A button acts only on the terminal the page was loaded from, while
// the page may be edited. The gateway key is a password field.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "console/ui/rules/tabopenvpnrules.h"
#include "console/ui/tabs/tabformpage.h"
#include "console/ui/valuecomboboxes.h"

class CConfigurationTerminalLinux;
class wxCommandEvent;
class wxScrolledWindow;

class CTabOpenVPN : public CTabFormPage<CTabOpenVPNForm, CTabOpenVPNRules> {
 public:
  CTabOpenVPN();
  ~CTabOpenVPN() override;

  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabOpenVPN"; }
  std::string CheckValues(int* controlId) const override;

  // The form the controls show now (tests read the page through it).
  CTabOpenVPNForm GetForm() const override;

  // How a file is chosen: (filter, chosen path) -> false when cancelled.
  // CMyFileDialog by default; tests choose here.
  using ChooseFileFunction = std::function<bool(const std::string& filter, std::string* path)>;
  void SetChooseFileFunction(ChooseFileFunction choose) { m_chooseFile = std::move(choose); }
  // Where an error message goes (a message box by default).
  using MessageFunction = std::function<void(const std::string& text, const std::string& caption)>;
  void SetMessageFunction(MessageFunction show) { m_message = std::move(show); }

 protected:
  void CreateControls() override;

 private:
  bool HasControls() const override { return m_cipher != nullptr; }
  void FormToControls(const CTabOpenVPNForm& form) override;
  void AfterFormShown(const CTabOpenVPNForm& /*form*/, const CConfigurationTerminal& /*terminal*/) override {}
  // Windows terminals have no VPN settings: the page stays greyed.
  void UpdateControlStates() override;
  void OnEditText(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);
  // The terminal the page edits when it may act on it now: the page is
  // editable, the selected object is the terminal it was loaded from, and
  // that terminal is not busy. Null otherwise.
  CConfigurationTerminalLinux* ActionTerminal() const;
  void Error(const std::string& text);

  wxScrolledWindow* m_area = nullptr;
  CComboBoxOpenVPNCipher* m_cipher = nullptr;
  CComboBoxOpenVPNProtocol* m_protocol = nullptr;
  CComboBoxOpenVPNDevice* m_device = nullptr;
  std::map<int, std::wstring> m_editTexts;
  ChooseFileFunction m_chooseFile;
  MessageFunction m_message;
};
