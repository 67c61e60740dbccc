/*
 * Gathers the TLS options of a REST session from the settings and a process-wide atomic switch.
 */
#include "console/operations/restsessionsettings.h"

#include <atomic>

#include "console/settings/registrysettings.h"

namespace {
std::atomic<bool> g_runInsecureSSL{false};
}  // namespace

void SetRunInsecureSSL(bool insecure) { g_runInsecureSSL.store(insecure); }
bool IsRunInsecureSSL() { return g_runInsecureSSL.load(); }

CRestTlsOptions RestTlsOptionsFromSettings() {
  CRestTlsOptions options;
  options.caFile = CRegistrySettings::GetRootCertPath();
  // Either source alone turns the certificate check off; neither can turn it back on.
  options.insecure = IsRunInsecureSSL() || CRegistrySettings::GetSSLEnableUnsecure() != 0;
  return options;
}
