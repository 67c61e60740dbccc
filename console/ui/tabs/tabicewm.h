// The Display page: the terminal's screens, sleep times and IceWM desktop.
// What the controls show and what a store writes are the rules of
// console/ui/rules/tabicewmrules.h; this class puts them on the controls.
// Serves Linux and Windows terminals: a Windows terminal keeps the desktop
// keys in "basic" and has no virtual desktops, task bar or sleep times
// (those controls are hidden).
//
// Two controls act at once: the "..." button copies a chosen background
// image into the terminal's configuration folder (the next send puts it on
// the terminal) and the colour swatch opens a colour chooser. Both check
// first that the page is editable and still shows the selected terminal.
#pragma once

#include <wx/scrolwin.h>

#include <cstdint>
#include <functional>
#include <string>

#include "console/ui/rules/tabicewmrules.h"
#include "console/ui/staticex.h"
#include "console/ui/tabs/tabformpage.h"
#include "console/ui/valuecomboboxes.h"

class wxRadioButton;

class CTabIceWM : public CTabFormPage<CTabIceWMForm, CTabIceWMRules> {
 public:
  // The file the user picks for the background image; empty when cancelled.
  using ChooseFileFunction = std::function<std::string(wxWindow* parent, const std::string& filter)>;
  // The colour the user picks, starting from `initial`; false when cancelled.
  using ChooseColourFunction = std::function<bool(wxWindow* parent, ColorRef initial, ColorRef* chosen)>;
  // Shows an error text.
  using MessageFunction = std::function<void(const std::string& text, const std::string& caption)>;

  CTabIceWM();
  ~CTabIceWM() override;

  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabIceWM"; }

  void SetChooseFileFunction(ChooseFileFunction choose) { m_chooseFile = std::move(choose); }
  void SetChooseColourFunction(ChooseColourFunction choose) { m_chooseColour = std::move(choose); }
  void SetMessageFunction(MessageFunction show) { m_message = std::move(show); }

  CTabIceWMForm GetForm() const override;
  const CTabIceWMLists& Lists() const { return GetRules().Lists(); }

  // The handlers of the two buttons and the swatch (tests call them as the
  // clicks do).
  void OnBrowseBackgroundImage();
  void OnRemoveBackgroundImage();
  void OnBackgroundColour();

 protected:
  void CreateControls() override;

 private:
  // Both entries show and store values (a Windows terminal keeps the
  // desktop keys in "basic").
  bool LoadsWindowsValues() const override { return true; }
  void BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) override;
  bool HasControls() const override { return m_colour != nullptr; }
  void FormToControls(const CTabIceWMForm& form) override;
  void AfterFormShown(const CTabIceWMForm& form, const CConfigurationTerminal& terminal) override;
  void UpdateControlStates() override;
  void ShowTerminalKind(bool isLinux, bool intel);
  bool IsAdministrator() const;
  void ShowMessage(const std::string& text, UINT captionLabel);
  void Relayout();

  wxScrolledWindow* m_area = nullptr;
  CComboBoxScreenResolution* m_resolution[2] = {};
  CComboBoxRefresh* m_rate[2] = {};
  CComboBoxScreenRotation* m_rotation[2] = {};
  CComboBoxScreenPosition* m_position = nullptr;
  CComboBoxColorDepthMonitor* m_depth = nullptr;
  CComboBoxIdleTime* m_screenIdle = nullptr;
  CComboBoxIdleTime* m_systemIdle = nullptr;
  CStaticColor* m_colour = nullptr;
  // Checked when no count radio is (a radio group always holds one).
  wxRadioButton* m_noDesktopCount = nullptr;

  CScreenOutputs m_outputs;
  ChooseFileFunction m_chooseFile;
  ChooseColourFunction m_chooseColour;
  MessageFunction m_message;
};
