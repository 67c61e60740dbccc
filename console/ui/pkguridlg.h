// Asks for the package update address of a group and whether the update is
// forced.
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"

class wxCheckBox;
class wxTextCtrl;

class CPkgURIDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_PKGURI_FORCE = 1057,
    IDC_PKGURI_LABEL = 1279,
    IDC_PKGURI_URL = 1411,
  };

  explicit CPkgURIDlg(wxWindow* parent);

  std::string m_strURL;
  int m_bForce = 0;

 private:
  void OnInitDialog();
  void OnOK() override;

  wxTextCtrl* m_url = nullptr;
  wxCheckBox* m_force = nullptr;
};
