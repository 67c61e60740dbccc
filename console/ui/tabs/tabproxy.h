// The Proxy page: how the terminal reaches the Internet through a proxy
// (namespace "network"). The page holds two sets of mode controls at the
// same places, radio buttons for Linux terminals and check boxes for
// Windows terminals, and shows the set that fits the terminal; what it
// reads and writes is CTabProxyRules (console/ui/rules/tabproxyrules.h).
// A store raises the terminal's proxy-changed flag when a proxy value really
// changed, so that the next send regenerates the browser preferences.
//
// The proxy password is a password field (its characters are hidden); it
// is kept in the configuration as it always was, and never written to the
// log.
#pragma once

#include "console/ui/rules/tabproxyrules.h"
#include "console/ui/tabs/tabformpage.h"

class wxRadioButton;
class wxScrolledWindow;

class CTabProxy : public CTabFormPage<CTabProxyForm, CTabProxyRules> {
 public:
  CTabProxy() = default;

  // The Windows check boxes keep their states.
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabProxy"; }
  std::string CheckValues(int* controlId) const override;

  // The form the controls show now (tests read the page through it).
  CTabProxyForm GetForm() const override;

 protected:
  void CreateControls() override;

 private:
  // Both entries show values: the mode of a Linux terminal, the check
  // boxes of a Windows one.
  bool LoadsWindowsValues() const override { return true; }
  void BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) override;
  bool HasControls() const override { return m_area != nullptr; }
  void FormToControls(const CTabProxyForm& form) override;
  void AfterFormShown(const CTabProxyForm& /*form*/, const CConfigurationTerminal& /*terminal*/) override {}
  void UpdateControlStates() override;
  bool IsLinuxPage() const;
  void ShowControlsFor(bool linuxTerminal);
  void OnHttpChanged();
  void OnSameForAllClicked();

  // Checked when the stored mode is none the page knows: GTK radio groups
  // always have one button on, and "direct" would not be what is stored.
  wxRadioButton* m_noMode = nullptr;
  wxScrolledWindow* m_area = nullptr;
};
