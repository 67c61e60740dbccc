// Edits a multi-line text (a configuration file, an ICA file). OK is
// enabled by the first change of the text, so a text confirmed untouched is
// never written back; OK gives the edited text.
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/textentryrules.h"

class wxTextCtrl;

class CEditFileDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_EDITFILE_RESET_CARET = 1038,
    IDC_EDITFILE_TEXT = 1384,
  };

  explicit CEditFileDlg(wxWindow* parent);

  std::string m_strCaption;
  std::string m_strText;

  wxTextCtrl* Text() const { return m_text; }

 private:
  void OnInitDialog();
  void ResetCaret();
  void OnOK() override;

  wxTextCtrl* m_text = nullptr;
  CEditFileRules m_rules;
  // The text came in as 8-bit text (not UTF-8) and goes back so.
  bool m_latin1 = false;
};
