// The proxy parameters of the console (the proxy through which it reaches
// the fleet server and the terminals, and the VNC repeater): the nine values
// that the preferences, the server parameters and the proxy dialog carry,
// the proxy dialog's radio buttons and enabling rules, the stored password's
// placeholder, and the registry values they are kept in. GUI-free.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/settings/settingswrite.h"
#include "console/ui/rules/passwordfieldrules.h"
#include "platform/wintypes.h"

// Proxy types and HTTP authentications (the values of CProxyParameters).
constexpr int kProxyTypeNone = 0;
constexpr int kProxyTypeHttp = 1;
constexpr int kProxyTypeSocks4 = 4;
constexpr int kProxyTypeSocks5 = 5;
constexpr int kProxyHttpBasic = 0;
constexpr int kProxyHttpNtlm2 = 12;

// Controls of the proxy dialog.
enum ProxyParametersDlgId {
  IDC_PROXY_TYPE_GROUP = 1263,
  IDC_PROXY_AUTH_GROUP = 1265,
  IDC_PROXY_VNC_GROUP = 1266,  // the "VNC Repeater" group (label 911)
  IDC_PROXY_VNC_HOST_LABEL = 1448,
  IDC_PROXY_VNC_HOST = 1449,
  IDC_PROXY_VNC_PORT_LABEL = 1450,
  IDC_PROXY_VNC_PORT = 1451,
  IDC_PROXY_NONE = 1459,
  IDC_PROXY_HTTP_BASIC = 1460,
  IDC_PROXY_HTTP_NTLM2 = 1461,
  IDC_PROXY_DOMAIN_LABEL = 1463,
  IDC_PROXY_DOMAIN = 1464,
  IDC_PROXY_SOCKS4 = 1465,
  IDC_PROXY_SOCKS5 = 1467,
  IDC_PROXY_SOCKS_NOTE = 1468,  // what SOCKS serves, beside its choices
  IDC_PROXY_HOST_LABEL = 1470,
  IDC_PROXY_HOST = 1471,
  IDC_PROXY_PORT_LABEL = 1472,
  IDC_PROXY_PORT = 1473,
  IDC_PROXY_USER_LABEL = 1474,
  IDC_PROXY_USER = 1475,
  IDC_PROXY_PASSWORD_LABEL = 1497,
  IDC_PROXY_PASSWORD = 1498,
  IDC_PROXY_UNREADABLE = 1500,  // the note naming the values that could not be read
};

// A value a dialog could not read: its catalogue name and why.
struct CUnreadableSetting {
  std::string identifier;
  std::string why;
  bool operator==(const CUnreadableSetting&) const = default;
};

// The label of the note that names the values a dialog could not read.
constexpr UINT kLabelUnreadableShownEmpty = 1148;

// The proxy block, in the order the dialogs hold it.
struct CProxyParametersBlock {
  int m_nProxyType = kProxyTypeNone;
  int m_nProxyHttpConnectionType = kProxyHttpBasic;
  std::string m_strProxyHostName;
  std::string m_strProxyPassword;  // clear text in memory only
  std::string m_strProxyPort;
  std::string m_strProxyUserName;
  std::string m_strProxyDomainName;
  std::string m_strVNCRepeaterHostName;
  std::string m_strVNCRepeaterPort;
  // Why the stored proxy could not be read (ReadUserProxySettings): where
  // a connection goes, and the proxy's account. The server check takes
  // them with the values until the user gives new ones
  // (KeepProxyReadErrors).
  std::string m_strProxySettingsError;
  std::string m_strProxyAccountError;
  // The values that could not be read (the user name and the password that
  // the store refused or that do not decode): shown empty, written only
  // when the user gives a new one.
  std::vector<CUnreadableSetting> m_unreadable;

  CProxyParametersBlock& ProxyBlock() { return *this; }
  const CProxyParametersBlock& ProxyBlock() const { return *this; }
  bool operator==(const CProxyParametersBlock&) const = default;
};

class CProxyParametersRules {
 public:
  // The radio button that shows a type and authentication: HTTP with 0 or
  // 12, SOCKS 4, SOCKS 5; every other combination shows "None".
  static int RadioForMembers(int type, int authentication);
  // The type and authentication of a checked radio button (0 for none
  // checked). With "None" and the SOCKS buttons the authentication keeps
  // its value.
  static void MembersForRadio(int radio, int& type, int& authentication);

  // The enabling of the dialog's controls for the checked radio button and
  // the host text.
  struct Enabling {
    bool hostAndPort = false;  // host and port with their labels, the authentication group
    bool user = false;         // user and its label
    bool password = false;     // password and its label
    bool domain = false;       // domain and its label
    bool ok = false;
  };
  static Enabling Enable(int checkedRadio, const std::string& hostText);

  // Caption rows of the dialog: {control id, label id}.
  static std::vector<DialogItemLabel> CaptionRows();
  // The note that names the values that could not be read, and why
  // (label kLabelUnreadableShownEmpty); empty when every value was read.
  static std::string UnreadableNote(const std::vector<CUnreadableSetting>& unreadable, WORD language);
};

// The proxy values of the current user under "HarbixClient". The user name
// and the password are kept in the crypted-value form (never in clear); a
// value the store refuses or that cannot be decoded reads as empty and is
// listed in `m_unreadable`.
void LoadProxySettings(CProxyParametersBlock& block);
// After the Proxy parameters dialog changed `before` into `after`: the read
// errors stay only for what the user left as it was (the type, host and
// port for where a connection goes; the user name and password for the
// account).
void KeepProxyReadErrors(const CProxyParametersBlock& before, CProxyParametersBlock& after);
// After OK: the values that differ from `before` (as loaded), through
// `write`; the user name and the password encoded (a write fails, and
// nothing is written, when the key cannot be read).
void StoreProxySettings(const CProxyParametersBlock& before, const CProxyParametersBlock& after, CSettingsWrite& write);
