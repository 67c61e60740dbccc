// Asks for a password, with a caption the caller gives. A password the
// caller presets is never shown: the field holds a placeholder until it
// takes the focus; untouched, OK gives the preset back.
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"

class CPasswordField;

class CGetPasswordDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_GETPASSWORD_PASSWORD = 1189,
    IDC_GETPASSWORD_LABEL = 1366,
  };

  explicit CGetPasswordDlg(wxWindow* parent);

  std::string m_strCaption;
  std::string m_strPassword;

  CPasswordField* Field() const { return m_password; }

 private:
  void OnInitDialog();
  void OnOK() override;

  CPasswordField* m_password = nullptr;
};
