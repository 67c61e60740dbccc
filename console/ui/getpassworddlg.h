// Asks for a password, with a caption the caller gives. The field (masked)
// starts with the password the caller presets, so that OK without a change
// gives that password back as it was.
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"

class wxTextCtrl;

class CGetPasswordDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_GETPASSWORD_PASSWORD = 1189,
    IDC_GETPASSWORD_LABEL = 1366,
  };

  explicit CGetPasswordDlg(wxWindow* parent);

  std::string m_strCaption;
  std::string m_strPassword;

  wxTextCtrl* Field() const { return m_password; }

 private:
  void OnInitDialog();
  void OnOK() override;

  wxTextCtrl* m_password = nullptr;
};
