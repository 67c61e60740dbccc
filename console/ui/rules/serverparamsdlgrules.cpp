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
  values.m_bSSLEnableUnsecure = CRegistrySettings::GetSSLEnableUnsecure();
  LoadProxySettings(values.ProxyBlock());
}

BOOL StoreServerParamsSettings(const CServerParamsValues& before, const CServerParamsValues& after) {
  BOOL ok = TRUE;
  if (after.m_strServerHost != before.m_strServerHost &&
      !CRegistrySettings::SetUserServerHostName(after.m_strServerHost))
    ok = FALSE;
  if (after.m_bSSLEnableUnsecure != before.m_bSSLEnableUnsecure &&
      !CRegistrySettings::SetUserSSLEnableUnsecure(after.m_bSSLEnableUnsecure))
    ok = FALSE;
  if (!(after.ProxyBlock() == before.ProxyBlock()) && !StoreProxySettings(after.ProxyBlock())) ok = FALSE;
  return ok;
}
