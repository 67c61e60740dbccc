// The VMware page: how a Linux terminal's Horizon View client connects and
// what the terminal does at log-off. What it reads and writes is
// CTabVMwareRules (console/ui/rules/tabvmwarerules.h); a store writes only
// the values whose controls the administrator changed, so a stored value no
// radio button shows (a "Blast" protocol) stays as stored. A Windows
// terminal has no such settings: the page stays greyed.
#pragma once

#include <string>

#include "console/ui/rules/tabvmwarerules.h"
#include "console/ui/tabs/tabformpage.h"
#include "console/ui/valuecomboboxes.h"

class wxRadioButton;

class CTabVMWare : public CTabFormPage<CTabVMwareForm, CTabVMwareRules> {
 public:
  CTabVMWare();
  ~CTabVMWare() override;

  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabVMware"; }

  CTabVMwareForm GetForm() const override;
  CComboBoxSSLVerificationMode* SslCombo() const { return m_ssl; }

 protected:
  void CreateControls() override;

 private:
  bool HasControls() const override { return m_area != nullptr; }
  void FormToControls(const CTabVMwareForm& form) override;
  void AfterFormShown(const CTabVMwareForm& form, const CConfigurationTerminal& terminal) override;
  void UpdateControlStates() override;
  void OnBrokerText();

  wxScrolledWindow* m_area = nullptr;
  CComboBoxSSLVerificationMode* m_ssl = nullptr;
  // Checked when no button of their group is (a stored value none shows).
  wxRadioButton* m_noProtocol = nullptr;
  wxRadioButton* m_noNetwork = nullptr;
  wxRadioButton* m_noLogoff = nullptr;
  std::wstring m_brokerText;
};
