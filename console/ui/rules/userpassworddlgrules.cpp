#include "console/ui/rules/userpassworddlgrules.h"

#include "console/operations/fleetserver.h"

std::string CUserPasswordRules::Title(const std::string& caption, const std::string& server) {
  return caption + " [" + server + "]";
}

std::string CUserPasswordRules::TitleForSettings() {
  return Title(GetLabelText(GetInterfaceLanguage(), 0, 340), ConfiguredServerHostName());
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

void LoadLoginServerParams(CServerParamsValues& values) { LoadServerParamsSettings(values); }

BOOL StoreLoginServerParams(const CServerParamsValues& before, const CServerParamsValues& after) {
  const BOOL ok = StoreServerParamsSettings(before, after);
  // The login goes where the caption says: the address as now configured
  // (the one typed, unless the store refused it).
  SetFleetServerAddress(ConfiguredServerHostName());
  return ok;
}
