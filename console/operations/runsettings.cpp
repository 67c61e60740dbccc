/*
 * Copies the user's settings into process-wide switches, the fleet tree's logger and the SSH proxy
 * state before connections are made.
 */
#include "console/operations/runsettings.h"

#include <cstdlib>
#include <string>

#include "console/model/consoleglobals.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "logging/logfactory.h"
#include "logging/loglevel.h"

void ApplyUserRunSettings(bool clientServer) {
  SetForceLoadTerminalConfigOnError(static_cast<int>(CRegistrySettings::GetUserForceLoadTerminalConfigOnError()));
  const std::string level = CRegistrySettings::GetUserLogLevelHTTPClient();
  if (!level.empty()) {
    int value = LogLevelFromName(level.c_str());
    // A text that is no level name is read as a number; atoi gives 0 for one without leading
    // digits.
    if (value == LOG_LEVEL_UNDEFINED) value = std::atoi(level.c_str());
    g_LogFactory.SetLevelByPrefix("net.trevalo.Harbix.Client.TreeGroupTerm", value, 0);
  }
  if (clientServer)
    SetSSHProxyFromServerUnknown();
  else
    LoadSSHAndVNCProxiesFromSettings();
}
