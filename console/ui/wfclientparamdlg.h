// The ICA client parameter dialog: one [WFClient] parameter chosen from a
// fixed catalogue, with its value. The caller gives the name and value
// (both empty for a new parameter) and reads the result back after IDOK.
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/wfclientparamrules.h"

class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CWFClientParamDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_WFPARAM_LIST_LABEL = 1555,
    IDC_WFPARAM_LIST = 1556,
    IDC_WFPARAM_TRUE = 1557,
    IDC_WFPARAM_FALSE = 1558,
    IDC_WFPARAM_VALUE_LABEL = 1559,
    IDC_WFPARAM_VALUE = 1560,
    IDC_WFPARAM_EXPERT = 1561,
    IDC_WFPARAM_ALWAYS = 1571,
    IDC_WFPARAM_NEVER = 1572,
    IDC_WFPARAM_ASK = 1573,
  };

  explicit CWFClientParamDlg(wxWindow* parent);

  std::string m_strName;
  std::string m_strValue;
  std::string m_strExpert;
  // -1: expert mode when Shift is held as the dialog opens; 0 off; 1 on.
  int m_nExpertMode = -1;

  void OnSelChange();
  bool IsExpert() const { return m_expert; }

 private:
  void OnInitDialog();
  void OnOK() override;
  int SelectedRow() const;

  wxChoice* m_list = nullptr;
  wxStaticText* m_valueLabel = nullptr;
  wxTextCtrl* m_value = nullptr;
  wxRadioButton* m_true = nullptr;
  wxRadioButton* m_false = nullptr;
  wxRadioButton* m_always = nullptr;
  wxRadioButton* m_never = nullptr;
  wxRadioButton* m_ask = nullptr;
  wxRadioButton* m_noChoice = nullptr;  // holds the group's check when none of the three is checked
  wxStaticText* m_expertLine = nullptr;
  bool m_expert = false;
  int m_kind = WFPARAM_HEADING;
};
