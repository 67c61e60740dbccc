// The Network page: the terminal's wired and Wi-Fi addressing, DNS servers,
// LAN switches, access point and Wi-Fi authentication, for Linux and
// Windows terminals (a Windows terminal, and a Linux terminal that reported
// no Wi-Fi interface, shows no Wi-Fi controls). What it reads and writes is
// CTabNetworkRules (console/ui/rules/tabnetworkrules.h); a store writes only
// the values whose controls the administrator changed.
//
// The WEP keys and the passphrase are password fields; the passphrase's
// Show button is offered to administrators only. Keys are never logged.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "console/ui/rules/tabnetworkrules.h"
#include "console/ui/tabs/tabformpage.h"
#include "console/ui/valuecomboboxes.h"

class wxCommandEvent;
class wxFocusEvent;
class wxRadioButton;
class wxScrolledWindow;
class wxSizer;

class CTabNetwork : public CTabFormPage<CTabNetworkForm, CTabNetworkRules> {
 public:
  CTabNetwork();
  ~CTabNetwork() override;

  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabNetwork"; }

  // The form the controls show now (tests read the page through it).
  CTabNetworkForm GetForm() const override;
  int IsWifiSupported() const { return m_wifiSupported; }

  // Where the Show button and the passphrase warning put their text (a
  // message box by default); tests catch it here.
  using MessageFunction = std::function<void(const std::string& text, const std::string& caption)>;
  void SetMessageFunction(MessageFunction show) { m_message = std::move(show); }

 protected:
  void CreateControls() override;

 private:
  // Both entries show values: a Windows terminal's addressing and DNS.
  bool LoadsWindowsValues() const override { return true; }
  void BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) override;
  bool HasControls() const override { return m_auth != nullptr; }
  void FormToControls(const CTabNetworkForm& form) override;
  void AfterFormShown(const CTabNetworkForm& form, const CConfigurationTerminal& terminal) override;
  void UpdateControlStates() override;
  void OnEditText(wxCommandEvent& event);
  void OnShowPassphrase(wxCommandEvent& event);
  void OnPassphraseLeft(wxFocusEvent& event);
  bool IsAdministrator() const;
  void Message(const std::string& text);
  void Relayout();

  wxScrolledWindow* m_area = nullptr;
  // The row of the two columns, the columns and the advanced switches'
  // group, which moves to the right column when the Wi-Fi block is hidden.
  wxSizer* m_columns = nullptr;
  wxSizer* m_left = nullptr;
  wxSizer* m_right = nullptr;
  wxSizer* m_advanced = nullptr;
  CComboBoxWifiChannel* m_channel = nullptr;
  CComboBoxWifiMode* m_mode = nullptr;
  CComboBoxWifiAuthenticationMode* m_auth = nullptr;
  // Checked when no default key is: GTK radio groups always have one on.
  wxRadioButton* m_noTxKey = nullptr;
  int m_wifiSupported = 0;
  // Each filtered edit's text after its last change.
  std::map<int, std::wstring> m_editTexts;
  MessageFunction m_message;
};
