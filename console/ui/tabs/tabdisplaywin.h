// The display page of a Windows terminal: resolution, refresh rate and
// colour depth of the screen, and a second screen with its position,
// resolution and refresh rate. It binds no configuration value and the
// container does not create it: it fills its lists, resets them and
// enables the second screen's controls (console/ui/rules/tabdisplaywinrules.h).
#pragma once

#include "console/ui/rules/tabdisplaywinrules.h"
#include "console/ui/tabs/tabformpage.h"
#include "console/ui/valuecomboboxes.h"

class CTabDisplayWin : public CTabFormPage<CTabDisplayWinForm, CTabDisplayWinRules> {
 public:
  CTabDisplayWin() = default;

  // A Linux terminal has no such settings: the page is disabled and reset,
  // as for a group and a template (the base's entries).
  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) override {
    CTabDialog::LoadConfigTerminalLinux(terminal, direction);
  }

  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabDisplayWin"; }
  CTabDisplayWinForm GetForm() const override;

 protected:
  void CreateControls() override;

 private:
  bool HasControls() const override { return m_depth != nullptr; }
  void FormToControls(const CTabDisplayWinForm& form) override;
  void AfterFormShown(const CTabDisplayWinForm& /*form*/, const CConfigurationTerminal& /*terminal*/) override {}
  void UpdateControlStates() override;

  CComboBoxRefresh* m_rate[2] = {};
  CComboBoxScreenResolution* m_resolution[2] = {};
  CComboBoxScreenPosition* m_position = nullptr;
  CComboBoxColorDepthMonitor* m_depth = nullptr;
};
