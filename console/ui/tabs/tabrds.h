// The RDS page: the extra arguments a Linux terminal gives its FreeRDP
// client, shown as options and as the raw argument text (each view follows
// the other as the administrator edits either), and the connection of the
// Systancia AppliDis client. What it reads and writes is CTabRDSRules
// (console/ui/rules/tabrdsrules.h); a store writes only the values whose
// controls the administrator changed.
//
// The raw argument text and "Force insecure SSL" are for administrators
// only; the serial port edit keeps device-name characters, so that a user
// who may not edit the argument text cannot add arguments through it. A
// Windows terminal has no such settings: the page stays greyed.
#pragma once

#include <string>

#include "console/ui/rules/tabrdsrules.h"
#include "console/ui/tabs/tabformpage.h"

class wxRadioButton;

class CTabRDS : public CTabFormPage<CTabRDSForm, CTabRDSRules> {
 public:
  CTabRDS();
  ~CTabRDS() override;

  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabRDS"; }

  // What the controls show now.
  CTabRDSForm GetForm() const override;
  // The AppliDis server port, when given, is a number from 1 to 65535.
  std::string CheckValues(int* controlId) const override;

  // The argument text of the options, and the options set from a text
  // (without change events).
  std::string BuildFreerdpParam() const;
  void ParseFreerdpParam(const std::string& text);

 protected:
  void CreateControls() override;

 private:
  bool HasControls() const override { return m_area != nullptr; }
  void FormToControls(const CTabRDSForm& form) override;
  void AfterFormShown(const CTabRDSForm& form, const CConfigurationTerminal& terminal) override;
  void UpdateControlStates() override;
  bool IsAdministrator() const;
  void OnArgumentsText();
  void OnSerialText();
  void OnSystanciaText(const char* name);

  wxScrolledWindow* m_area = nullptr;
  // Checked when no connection type button is.
  wxRadioButton* m_noConnection = nullptr;
  // The arguments no option shows, in their order.
  std::string m_extra;
  // The argument text as loaded, typed or changed by an option, whole: the
  // edit cannot show every byte (it ends at a NUL), so a switched option
  // changes this text, not what the edit shows.
  std::string m_args;
  std::wstring m_serialText;  // the serial edit's text after its last change
};
