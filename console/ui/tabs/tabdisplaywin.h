// The display page of a Windows terminal: resolution, refresh rate and
// colour depth of the screen, and a second screen with its position,
// resolution and refresh rate. It binds no configuration value and the
// container does not create it: it fills its lists, resets them and
// enables the second screen's controls (console/ui/rules/tabdisplaywinrules.h).
#pragma once

#include "console/ui/rules/tabdisplaywinrules.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/valuecomboboxes.h"

class CTabDisplayWin : public CTabDialog {
 public:
  CTabDisplayWin() = default;

  void ResetAllValues() override;
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabDisplayWin"; }

 protected:
  void CreateControls() override;

 private:
  CComboBoxRefresh* m_rate[2] = {};
  CComboBoxScreenResolution* m_resolution[2] = {};
  CComboBoxScreenPosition* m_position = nullptr;
  CComboBoxColorDepthMonitor* m_depth = nullptr;
};
