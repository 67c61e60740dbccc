// The softphone account dialog: user name, password and context of one
// Zoiper account. The caller presets the members to edit an account and
// reads them back after IDOK.
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"

class CPasswordField;
class wxTextCtrl;

class CZoiperParametersDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_ZOIPER_PASSWORD = 1189,
    IDC_ZOIPER_PASSWORD_LABEL = 1263,
    IDC_ZOIPER_USER_LABEL = 1345,
    IDC_ZOIPER_USER = 1699,
    IDC_ZOIPER_CONTEXT_LABEL = 1716,
    IDC_ZOIPER_CONTEXT = 1717,
  };

  explicit CZoiperParametersDlg(wxWindow* parent);

  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strContext;

  void UpdateOkButton();

 private:
  void OnInitDialog();
  void OnOK() override;

  wxTextCtrl* m_user = nullptr;
  CPasswordField* m_password = nullptr;
  wxTextCtrl* m_context = nullptr;
};
