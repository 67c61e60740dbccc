/*
 * Moves the login dialog's server settings between the registry settings and the values the dialog
 * holds. StoreServerParamsSettings passes one CSettingsWrite through all its writes, the proxy
 * block's included, so the final Ok answers for them together.
 */
#include "console/ui/rules/serverparamsdlgrules.h"

#include "console/settings/registrysettings.h"

std::vector<DialogItemLabel> CServerParamsRules::CaptionRows() {
  return {{1, 238, 0},
          {2, 239, 0},
          {IDC_SERVERPARAMS_SERVER_LABEL, 828, 0},
          {IDC_SERVERPARAMS_PROXY, 830, 0},
          {IDC_SERVERPARAMS_SSL_UNSECURE, 831, 0}};
}

std::string ConfiguredServerHostName() { return CRegistrySettings::GetServerHostName(); }

void LoadServerParamsSettings(CServerParamsValues& values) {
  values.m_strServerHost = ConfiguredServerHostName();
  // As its check box gives it back (see LoadPreferenceSettings).
  values.m_bSSLEnableUnsecure = CRegistrySettings::GetSSLEnableUnsecure() != 0;
  LoadProxySettings(values.ProxyBlock());
}

BOOL StoreServerParamsSettings(const CServerParamsValues& before, const CServerParamsValues& after,
                               bool* serverStored) {
  CSettingsWrite write;
  const bool serverChanged =
      write.Put(before.m_strServerHost, after.m_strServerHost, &CRegistrySettings::SetUserServerHostName);
  // Set before the other writes, so that a failure there cannot change what is reported about the
  // server name. An unchanged name gives false.
  if (serverStored != nullptr) *serverStored = serverChanged && write.Ok();
  write.Put(before.m_bSSLEnableUnsecure, after.m_bSSLEnableUnsecure, &CRegistrySettings::SetUserSSLEnableUnsecure);
  StoreProxySettings(before.ProxyBlock(), after.ProxyBlock(), write);
  return write.Ok();
}
