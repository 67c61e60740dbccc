#include "console/ui/rules/serverparamsdlgrules.h"

#include "console/settings/registrysettings.h"

std::vector<DialogItemLabel> CServerParamsRules::CaptionRows() {
  return {{1, 238, 0},
          {2, 239, 0},
          {IDC_SERVERPARAMS_SERVER_LABEL, 828, 0},
          {IDC_SERVERPARAMS_PROXY, 830, 0},
          {IDC_SERVERPARAMS_SSL_UNSECURE, 831, 0}};
}

void LoadServerParamsSettings(CServerParamsValues& values) {
  values.m_strServerHost = CRegistrySettings::GetServerHostName();
  values.m_bSSLEnableUnsecure = CRegistrySettings::GetSSLEnableUnsecure();
  LoadProxySettings(values.ProxyBlock());
}

BOOL StoreServerParamsSettings(const CServerParamsValues& values) {
  BOOL ok = CRegistrySettings::SetUserServerHostName(values.m_strServerHost);
  if (!CRegistrySettings::SetUserSSLEnableUnsecure(values.m_bSSLEnableUnsecure)) ok = FALSE;
  if (!StoreProxySettings(values.ProxyBlock())) ok = FALSE;
  return ok;
}
