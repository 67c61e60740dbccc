// The agent deployment dialog: the terminal's IPv4 address, a Windows
// account and its password, the install folder on the terminal and the
// agent program file to copy there. The caller presets the members and
// reads them back after IDOK.
#pragma once

#include <functional>
#include <string>

#include "console/ui/harbixdialog.h"

class CIPv4Field;
class CPasswordField;
class wxTextCtrl;

class CQelTermAgentParameters : public CHarbixDialog {
 public:
  enum : int {
    IDC_AGENT_ADDRESS = 1002,
    IDC_AGENT_INSTALL_DIR = 1243,
    IDC_AGENT_USER = 1244,
    IDC_AGENT_PASSWORD = 1245,
    IDC_AGENT_FILE = 1246,
    IDC_AGENT_BROWSE = 1247,
    IDC_AGENT_GROUP = 1597,
    IDC_AGENT_ADDRESS_LABEL = 1598,
    IDC_AGENT_USER_LABEL = 1599,
    IDC_AGENT_PASSWORD_LABEL = 1600,
    IDC_AGENT_INSTALL_DIR_LABEL = 1601,
    IDC_AGENT_FILE_LABEL = 1602,
  };

  explicit CQelTermAgentParameters(wxWindow* parent);

  // Dotted IPv4 text; after OK always a complete address.
  std::string m_strIPAddress;
  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strInstallDir;
  std::string m_strAgentFile;

  // The agent file chooser: start folder in, chosen path out; false when
  // the user cancelled. CMyFileDialog by default.
  std::function<bool(const std::string& startFolder, std::string* chosen)> m_chooseAgentFile;

  void UpdateOkButton();
  void OnBrowseAgentFile();

 private:
  void OnInitDialog();
  void ReadFields();
  void OnOK() override;

  CIPv4Field* m_address = nullptr;
  wxTextCtrl* m_user = nullptr;
  CPasswordField* m_password = nullptr;
  wxTextCtrl* m_installDir = nullptr;
  wxTextCtrl* m_agentFile = nullptr;
  std::string m_typedUser, m_typedInstallDir, m_typedAgentFile;
};
