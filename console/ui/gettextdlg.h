// Asks for one line of text, with a caption and a prompt the caller gives.
// m_strText holds the initial text in and the typed text out; OK needs a
// text unless m_bAllowEmpty is set.
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"

class wxStaticText;
class wxTextCtrl;

class CGetTextDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_GETTEXT_PROMPT = 1460,
    IDC_GETTEXT_TEXT = 1461,
  };

  explicit CGetTextDlg(wxWindow* parent);

  std::string m_strCaption;
  std::string m_strPrompt;
  std::string m_strText;
  int m_bAllowEmpty = 0;

 private:
  void OnInitDialog();
  void UpdateOkButton();
  void OnOK() override;

  wxStaticText* m_prompt = nullptr;
  wxTextCtrl* m_text = nullptr;
};
