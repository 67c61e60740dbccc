// The login dialog's rules without a window: its control ids, its title,
// the captions of its controls, when OK is enabled and where the focus
// goes, and the server parameters it reads from and writes back to the
// current user's settings. GUI-free.
#pragma once

#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/serverparamsdlgrules.h"
#include "platform/wintypes.h"

enum UserPasswordDlgId {
  IDD_USERPASSWORD = 229,
  IDC_USERPASSWORD_USER_LABEL = 1345,
  IDC_USERPASSWORD_PASSWORD_LABEL = 1263,
  IDC_USERPASSWORD_USER = 1699,
  IDC_USERPASSWORD_PASSWORD = 1189,
  IDC_USERPASSWORD_PARAMETERS = 1744,
};

class CUserPasswordRules {
 public:
  // "<caption> [<server>]".
  static std::string Title(const std::string& caption, const std::string& server);
  // The title in the interface language for the server the login goes to.
  static std::string TitleFor(const std::string& server);
  // OK, Cancel, the two captions and the parameters button, without colons.
  static std::vector<DialogItemLabel> CaptionRows();
  // The parameters button's text: its label followed by "...".
  static std::string ParametersButtonText(const std::string& label);
  // OK is enabled exactly when both fields hold text.
  static bool OkEnabled(const std::string& user, const std::string& password);
  // With a user name given, the dialog opens with the focus in the password
  // field; otherwise in the user name field.
  static bool FocusOnPassword(const std::string& user);
};

// The server parameters as the login uses them (LoadServerParamsSettings):
// the certificate check and the proxy block (its user name and password
// decoded from their stored form), and `server`, the address the login
// read when it started (not read again).
void LoadLoginServerParams(CServerParamsValues& values, const std::string& server);
// After OK: what changed from `before`, in this order: ServerHostName,
// SSLEnableUnsecure, then the proxy block (ProxyType,
// ProxyHttpConnectionType, ProxyHostName, ProxyPassword, ProxyPort,
// ProxyUserName, ProxyDomainName, VNCRepeaterHostName, VNCRepeaterPort);
// the proxy user name and password are written in their stored (encoded)
// form only. Nothing is written when nothing changed. `server`, the
// address the login goes to, becomes the new one once it was stored, and
// the fleet server's address is set from it (parsed into its scheme, host
// and port). FALSE when a write failed (the others are still written).
BOOL StoreLoginServerParams(const CServerParamsValues& before, const CServerParamsValues& after, std::string& server);
