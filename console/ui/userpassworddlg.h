// The login dialog of client-server mode (dialog 229): the user name and
// the password for the fleet server, OK only when both hold text, and the
// button that opens the server parameters. Its title names the configured
// server (rules in console/ui/rules/userpassworddlgrules.h).
#pragma once

#include <functional>
#include <string>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/userpassworddlgrules.h"

class CPasswordField;
class CServerParamsDlg;
class wxTextCtrl;

class CUserPasswordDlg : public CHarbixDialog {
 public:
  explicit CUserPasswordDlg(wxWindow* parent);

  // Set by the caller before the dialog runs; after OK what was typed.
  std::string m_strUserName;
  std::string m_strPassword;
  // The server the login goes to, as the login read it when it started (by
  // default the configured one, read when the dialog is made): the title
  // and the parameters show it; after the parameters' OK, the new one.
  std::string m_strServerHost;

  // Runs the server parameters dialog; by default modally.
  std::function<int(CServerParamsDlg&)> m_runServerParams;

  // The title for the login's server.
  void UpdateTitle();
  // Command 1744: the server parameters of the current user, with the
  // login's server, written back after OK; then the title names the new
  // server.
  void OnParameters();

  wxTextCtrl* UserEdit() const { return m_user; }
  CPasswordField* PasswordEdit() const { return m_password; }

 private:
  void OnInitDialog();
  // A change in either field.
  void OnFieldChanged();
  void OnOK() override;

  wxTextCtrl* m_user = nullptr;
  CPasswordField* m_password = nullptr;
};
