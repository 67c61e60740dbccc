// The name of a start-menu folder: one text, checked at OK (letters,
// digits, blank, '-' and '_'); a bad name keeps the dialog open.
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"

class CGroupPropertiesDlg : public CHarbixDialog {
 public:
  explicit CGroupPropertiesDlg(wxWindow* parent);
  // Puts the caption and the name on the dialog (DoModal does it first).
  void Prepare();
  int DoModal() override;

  std::string m_strName;
  std::string m_strCaption;

 private:
  void OnOK() override;
};
