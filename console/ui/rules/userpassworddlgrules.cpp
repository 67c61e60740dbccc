/*
 * Supplies the login dialog's texts, its enabling and focus decisions, and the passage of server
 * parameters to and from the settings. The server address travels beside the settings: the login's
 * own address is put into the loaded values, and a stored change comes back through the caller's
 * string.
 */
#include "console/ui/rules/userpassworddlgrules.h"

#include "console/operations/fleetserver.h"

std::string CUserPasswordRules::Title(const std::string& caption, const std::string& server) {
  return caption + " [" + server + "]";
}

std::string CUserPasswordRules::TitleFor(const std::string& server) {
  return Title(GetLabelText(GetInterfaceLanguage(), 0, 340), server);
}

std::vector<DialogItemLabel> CUserPasswordRules::CaptionRows() {
  return {{1, 238, 0},
          {2, 239, 0},
          {IDC_USERPASSWORD_USER_LABEL, 445, 0},
          {IDC_USERPASSWORD_PASSWORD_LABEL, 446, 0},
          {IDC_USERPASSWORD_PARAMETERS, 802, 0}};
}

std::string CUserPasswordRules::ParametersButtonText(const std::string& label) { return label + "..."; }

bool CUserPasswordRules::OkEnabled(const std::string& user, const std::string& password) {
  return !user.empty() && !password.empty();
}

bool CUserPasswordRules::FocusOnPassword(const std::string& user) { return !user.empty(); }

void LoadLoginServerParams(CServerParamsValues& values, const std::string& server) {
  LoadServerParamsSettings(values);
  // Set after the load, so the login's address stands whatever the load put there.
  values.m_strServerHost = server;
}

BOOL StoreLoginServerParams(const CServerParamsValues& before, const CServerParamsValues& after, std::string& server) {
  bool serverStored = false;
  // The two results are separate: the new address can be stored while another write fails, and the
  // login then still moves to it.
  const BOOL ok = StoreServerParamsSettings(before, after, &serverStored);
  // The login goes where the caption says: the one typed, unless the store
  // refused it.
  if (serverStored) server = after.m_strServerHost;
  SetFleetServerAddress(server);
  return ok;
}
