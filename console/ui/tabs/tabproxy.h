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
#include "console/ui/tabs/tabdialog.h"

class wxRadioButton;
class wxScrolledWindow;

class CTabProxy : public CTabDialog {
 public:
  CTabProxy() = default;

  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) override;
  void LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction) override;
  void ResetAllValues() override;
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabProxy"; }
  std::string CheckValues(int* controlId) const override;

  // The form the controls show now (tests read the page through it).
  CTabProxyForm ReadForm() const;

 protected:
  void CreateControls() override;

 private:
  void Load(TabEntry entry, CConfigurationTerminal* terminal, int direction);
  bool IsLinuxPage() const;
  void ShowControlsFor(bool linuxTerminal);
  void WriteForm(const CTabProxyForm& form);
  void OnHttpChanged();
  void OnSameForAllClicked();

  // Checked when the stored mode is none the page knows: GTK radio groups
  // always have one button on, and "direct" would not be what is stored.
  wxRadioButton* m_noMode = nullptr;
  wxScrolledWindow* m_area = nullptr;
};
