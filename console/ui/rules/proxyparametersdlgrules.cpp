/*
 * Translates proxy settings between their stored form, the block the dialog works on and the
 * dialog's radio buttons. Loading fills the block from the shared proxy reader and keeps the
 * errors met on the way; the note for the user is built from those errors. Storing compares the
 * block as loaded with the edited one and encodes the user name and password on their way out.
 * After an edit, the read errors are carried over only while the values they belong to are
 * unchanged.
 */
#include "console/ui/rules/proxyparametersdlgrules.h"

#include "console/operations/userproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingsread.h"
#include "console/ui/labels/labeltable.h"
#include "crypto/storedvalue.h"

// An HTTP type with an authentication that is neither of the two known ones, or an unknown type,
// ends up at IDC_PROXY_NONE.
int CProxyParametersRules::RadioForMembers(int type, int authentication) {
  if (type == kProxyTypeHttp && authentication == kProxyHttpBasic) return IDC_PROXY_HTTP_BASIC;
  if (type == kProxyTypeHttp && authentication == kProxyHttpNtlm2) return IDC_PROXY_HTTP_NTLM2;
  if (type == kProxyTypeSocks4) return IDC_PROXY_SOCKS4;
  if (type == kProxyTypeSocks5) return IDC_PROXY_SOCKS5;
  return IDC_PROXY_NONE;
}

// The reverse of RadioForMembers. The authentication is set only for the two HTTP choices; for the
// others the caller's former value stays, so a switch to SOCKS and back does not depend on a reset
// value.
void CProxyParametersRules::MembersForRadio(int radio, int& type, int& authentication) {
  switch (radio) {
    case IDC_PROXY_HTTP_BASIC:
      type = kProxyTypeHttp;
      authentication = kProxyHttpBasic;
      break;
    case IDC_PROXY_HTTP_NTLM2:
      type = kProxyTypeHttp;
      authentication = kProxyHttpNtlm2;
      break;
    case IDC_PROXY_SOCKS4: type = kProxyTypeSocks4; break;
    case IDC_PROXY_SOCKS5: type = kProxyTypeSocks5; break;
    // An unknown radio id, or none checked, counts as no proxy.
    default: type = kProxyTypeNone; break;
  }
}

CProxyParametersRules::Enabling CProxyParametersRules::Enable(int checkedRadio, const std::string& hostText) {
  Enabling e;
  const bool none = checkedRadio == IDC_PROXY_NONE;
  e.hostAndPort = !none;
  e.user = !none;
  // The password is open for both HTTP choices and SOCKS5, but not for SOCKS4; the domain below
  // belongs to NTLM2 alone.
  e.password = !none && checkedRadio != IDC_PROXY_SOCKS4;
  e.domain = !none && checkedRadio == IDC_PROXY_HTTP_NTLM2;
  // Without a proxy, OK needs nothing; with one it needs a host text. The port is not looked at.
  e.ok = none || !hostText.empty();
  return e;
}

// Labels 854 and 855 serve twice, for the host and port of the proxy and of the VNC repeater.
std::vector<DialogItemLabel> CProxyParametersRules::CaptionRows() {
  return {{1, 238, 0},
          {2, 239, 0},
          {IDC_PROXY_TYPE_GROUP, 848, 0},
          {IDC_PROXY_NONE, 849, 0},
          {IDC_PROXY_HTTP_BASIC, 850, 0},
          {IDC_PROXY_HTTP_NTLM2, 851, 0},
          {IDC_PROXY_SOCKS4, 852, 0},
          {IDC_PROXY_SOCKS5, 853, 0},
          {IDC_PROXY_HOST_LABEL, 854, 0},
          {IDC_PROXY_PORT_LABEL, 855, 0},
          {IDC_PROXY_AUTH_GROUP, 856, 0},
          {IDC_PROXY_USER_LABEL, 857, 0},
          {IDC_PROXY_PASSWORD_LABEL, 643, 0},
          {IDC_PROXY_DOMAIN_LABEL, 858, 0},
          {IDC_PROXY_VNC_GROUP, 911, 0},
          {IDC_PROXY_VNC_HOST_LABEL, 854, 0},
          {IDC_PROXY_VNC_PORT_LABEL, 855, 0}};
}

namespace {

// Always encoded, also a text that happens to start with the form's prefix;
// FALSE, with nothing written, when the key cannot be read.
BOOL WriteEncoded(const std::string& clear, BOOL (*write)(const std::string&)) {
  std::string out;
  // An empty text is written as empty, without encoding, so clearing a value works even when the
  // key cannot be read. A failed encoding returns before the write, which leaves the stored value
  // as it was.
  if (!clear.empty() && !EncodeCryptedValue(clear, out, nullptr)) return FALSE;
  return write(out);
}

}  // namespace

void LoadProxySettings(CProxyParametersBlock& block) {
  // The one read of the proxy settings every connection takes.
  const CUserProxySettings proxy = ReadUserProxySettings();
  // The block may have been loaded before; without this, old entries would be listed again.
  block.m_unreadable.clear();
  // The identifier given here is the name the user sees in the text of UnreadableNote.
  if (!proxy.userError.empty()) block.m_unreadable.push_back({"ProxyUserName", proxy.userError});
  if (!proxy.passwordValueError.empty()) block.m_unreadable.push_back({"ProxyPassword", proxy.passwordValueError});
  block.m_nProxyType = proxy.type;
  block.m_nProxyHttpConnectionType = proxy.httpConnectionType;
  block.m_strProxyHostName = proxy.host;
  block.m_strProxyPassword = proxy.password;
  block.m_strProxyPort = proxy.port;
  block.m_strProxyUserName = proxy.user;
  block.m_strProxyDomainName = proxy.domain;
  block.m_strProxySettingsError = proxy.settingsError;
  block.m_strProxyAccountError = proxy.passwordError;
  // The repeater's values are not part of the proxy reader's result and come straight from the
  // registry settings.
  block.m_strVNCRepeaterHostName = CRegistrySettings::GetUserVNCRepeaterHostName();
  block.m_strVNCRepeaterPort = CRegistrySettings::GetUserVNCRepeaterPort();
}

void StoreProxySettings(const CProxyParametersBlock& before, const CProxyParametersBlock& after,
                        CSettingsWrite& write) {
  write.Put(before.m_nProxyType, after.m_nProxyType, &CRegistrySettings::SetUserProxyType);
  write.Put(before.m_nProxyHttpConnectionType, after.m_nProxyHttpConnectionType,
            &CRegistrySettings::SetUserProxyHttpConnectionType);
  write.Put(before.m_strProxyHostName, after.m_strProxyHostName, &CRegistrySettings::SetUserProxyHostName);
  // Both passwords are handed over in clear and the encoding is left to the writer, so that the
  // comparison is between what was loaded and what was typed, not between encoded forms.
  write.PutWith(before.m_strProxyPassword, after.m_strProxyPassword,
                [](const std::string& clear) { return WriteEncoded(clear, &CRegistrySettings::SetUserProxyPassword); });
  write.Put(before.m_strProxyPort, after.m_strProxyPort, &CRegistrySettings::SetUserProxyPort);
  write.PutWith(before.m_strProxyUserName, after.m_strProxyUserName,
                [](const std::string& clear) { return WriteEncoded(clear, &CRegistrySettings::SetUserProxyUserName); });
  write.Put(before.m_strProxyDomainName, after.m_strProxyDomainName, &CRegistrySettings::SetUserProxyDomainName);
  write.Put(before.m_strVNCRepeaterHostName, after.m_strVNCRepeaterHostName,
            &CRegistrySettings::SetUserVNCRepeaterHostName);
  write.Put(before.m_strVNCRepeaterPort, after.m_strVNCRepeaterPort, &CRegistrySettings::SetUserVNCRepeaterPort);
}

std::string CProxyParametersRules::UnreadableNote(const std::vector<CUnreadableSetting>& unreadable, WORD language) {
  if (unreadable.empty()) return std::string();
  std::string names, reasons;
  for (const CUnreadableSetting& setting : unreadable) {
    names += (names.empty() ? "" : ", ") + setting.identifier;
    // A reason already contained in the text is not repeated: if the user name and the password
    // fail for the same reason, both names are listed but the reason stands once.
    if (reasons.find(setting.why) == std::string::npos) reasons += (reasons.empty() ? "" : "; ") + setting.why;
  }
  return FormatLabelText(language, 0, kLabelUnreadableShownEmpty, names.c_str(), reasons.c_str());
}

// `after` may still carry errors from its own copy of the loaded block, so both are cleared first
// and then put back where they still apply.
void KeepProxyReadErrors(const CProxyParametersBlock& before, CProxyParametersBlock& after) {
  after.m_strProxySettingsError.clear();
  after.m_strProxyAccountError.clear();
  // This error goes with type, host and port together: a change to one of them drops it.
  if (after.m_nProxyType == before.m_nProxyType && after.m_strProxyHostName == before.m_strProxyHostName &&
      after.m_strProxyPort == before.m_strProxyPort)
    after.m_strProxySettingsError = before.m_strProxySettingsError;
  // The account error depends only on user name and password, so a new host leaves it in place,
  // and a new password leaves the settings error in place.
  if (after.m_strProxyUserName == before.m_strProxyUserName && after.m_strProxyPassword == before.m_strProxyPassword)
    after.m_strProxyAccountError = before.m_strProxyAccountError;
}
