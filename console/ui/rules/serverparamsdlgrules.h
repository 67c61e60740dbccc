// The server parameters that the login dialog lets the administrator change
// before the console logs in: the fleet server's name, the unsecured-SSL
// option and the proxy block; their captions and registry values. GUI-free.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/ui/rules/proxyparametersdlgrules.h"
#include "platform/wintypes.h"

enum ServerParamsDlgId {
  IDC_SERVERPARAMS_SERVER = 1459,
  IDC_SERVERPARAMS_SERVER_LABEL = 1499,
  IDC_SERVERPARAMS_PROXY = 1510,
  IDC_SERVERPARAMS_SSL_UNSECURE = 1747,
};

// What the dialog shows and hands back; the proxy block comes first.
struct CServerParamsValues : CProxyParametersBlock {
  std::string m_strServerHost;
  int m_bSSLEnableUnsecure = 0;
};

class CServerParamsRules {
 public:
  static std::vector<DialogItemLabel> CaptionRows();
};

// The fleet server's address as the login uses it: the current user's
// ServerHostName, else the machine's, else "Localhost". The login's caption,
// the dialogs that show the server, the status bars and the address the
// login goes to all take it from here.
std::string ConfiguredServerHostName();

// The server's address (ConfiguredServerHostName), the certificate check
// as the login applies it (the user's SSLEnableUnsecure, else the
// machine's) and the proxy block of the current user.
void LoadServerParamsSettings(CServerParamsValues& values);
// After OK: the values the dialog changed from `before` (as loaded), each
// written to the current user's settings (CSettingsWrite); nothing at all
// when nothing changed, so that a value read from the machine or a default
// is never copied into the user's store. FALSE when a write failed;
// `serverStored`, when given, tells whether a changed server name was
// written.
BOOL StoreServerParamsSettings(const CServerParamsValues& before, const CServerParamsValues& after,
                               bool* serverStored = nullptr);
