#include "console/operations/restsessionsettings.h"

#include "console/settings/registrysettings.h"

CRestTlsOptions RestTlsOptionsFromSettings() {
  CRestTlsOptions options;
  options.caFile = CRegistrySettings::GetRootCertPath();
  options.insecure = CRegistrySettings::GetSSLEnableUnsecure() != 0;
  return options;
}
