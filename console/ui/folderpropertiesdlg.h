// The group ("folder") properties dialog: the group's name and, in
// client-server mode, what the fleet server applies to its terminals:
// update time ranges, the number of terminals updated at once, the
// bandwidth limit, the IP ranges that assign terminals to the group, the
// terminals' root password and whether the group is left out of the
// reassignment by IP address. The caller fills the members (the password
// as the placeholder "[!!PasswordNotChanged!!]", never the real one) and
// reads them back after IDOK; the placeholder coming back means
// "unchanged".
#pragma once

#include <string>

#include "console/ui/harbixdialog.h"

class CPasswordField;
class wxCheckBox;
class wxSizer;
class wxTextCtrl;

class CFolderPropertiesDlg : public CHarbixDialog {
 public:
  enum : int {
    IDC_FOLDER_NAME = 1035,
    IDC_FOLDER_NAME_LABEL = 1180,
    IDC_FOLDER_TIME_LABEL = 1610,
    IDC_FOLDER_TIME = 1611,
    IDC_FOLDER_MAXTERM_LABEL = 1612,
    IDC_FOLDER_MAXTERM = 1613,
    IDC_FOLDER_BANDWIDTH_LABEL = 1614,
    IDC_FOLDER_BANDWIDTH = 1615,
    IDC_FOLDER_OPTIONS = 1616,
    IDC_FOLDER_IPRANGES_LABEL = 1698,
    IDC_FOLDER_IPRANGES = 1699,
    IDC_FOLDER_PASSWORD_LABEL = 1700,
    IDC_FOLDER_PASSWORD = 1702,
    IDC_FOLDER_IGNORE_REASSIGN = 1749,
  };

  explicit CFolderPropertiesDlg(wxWindow* parent);

  std::string m_strName;
  int m_bNameReadOnly = 0;
  std::string m_strTimeRange;
  unsigned m_nMaxTerminals = 0;
  unsigned m_nMaxBandwidth = 0;
  std::string m_strIPRanges;
  std::string m_strRootPassword;
  int m_bIgnoreReassignIP = 0;
  // The server's settings show only in client-server mode (the console's
  // mode by default).
  bool m_bClientServer;

  void UpdateOkButton();
  CPasswordField* PasswordField() const { return m_password; }

 private:
  void OnInitDialog();
  void OnOK() override;

  wxTextCtrl* m_name = nullptr;
  wxCheckBox* m_ignoreReassign = nullptr;
  wxTextCtrl* m_timeRange = nullptr;
  wxTextCtrl* m_maxTerminals = nullptr;
  wxTextCtrl* m_maxBandwidth = nullptr;
  wxTextCtrl* m_ipRanges = nullptr;
  CPasswordField* m_password = nullptr;
  wxSizer* m_serverPart = nullptr;
};
