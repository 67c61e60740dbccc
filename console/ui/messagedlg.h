// Asks for the text of a message to show on terminals; OK gives it back as
// typed (also empty).
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"

class wxTextCtrl;

class CMessageDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_MESSAGE_TEXT = 1397,
    IDC_MESSAGE_LABEL = 1643,
  };

  explicit CMessageDlg(wxWindow* parent);

  std::string m_strMessage;

 private:
  void OnInitDialog();
  void OnOK() override;

  wxTextCtrl* m_text = nullptr;
};
