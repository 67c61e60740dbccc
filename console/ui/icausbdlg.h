// One USB redirection rule of the ICA client: allow or deny, and the
// device's class, subclass, protocol, vendor, product and release as
// hexadecimal digits (any of them empty). The caller passes the rule to
// show (action "ALLOW" and empty fields for a new one) and reads it back
// after IDOK, its digits in lower case.
#pragma once

#include <map>
#include <string>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/icadeviceredirrules.h"

class CICAUsbDlg : public CHarbixDialog {
 public:
  explicit CICAUsbDlg(wxWindow* parent);

  CICAUsbRule m_rule;

 private:
  void OnInit(wxInitDialogEvent& event);
  void OnEditText(int id);
  void OnOK() override;

  // Each edit's text after its last change.
  std::map<int, std::wstring> m_texts;
};
