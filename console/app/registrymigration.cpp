/*
 * Copies the former settings key to the current one when only the former exists, and logs how it
 * went.
 */
#include "console/app/registrymigration.h"

#include "commonlib/registry.h"
#include "logging/logfactory.h"

BOOL MigrateRegistryKey(CLogger* logger) {
  // A null logger silences the messages; the copy is made all the same.
  const bool enabled = logger != nullptr;
  // An existing current key is left untouched, so a start after a successful copy does not undo
  // newer settings.
  if (!RegistryKeyExists(HKEY_CURRENT_USER, kClientSettingsKey) &&
      RegistryKeyExists(HKEY_CURRENT_USER, kFormerSettingsKey)) {
    if (enabled && logger->IsEnabledFor(LOG_LEVEL_INFO))
      logger->InfoFormat("Migrating reg entry 'HKCU\\%s' to 'HKCU\\%s'...", kFormerSettingsKey, kClientSettingsKey);
    if (CopyRegistryKey(HKEY_CURRENT_USER, kClientSettingsKey, HKEY_CURRENT_USER, kFormerSettingsKey)) {
      if (enabled && logger->IsEnabledFor(LOG_LEVEL_INFO))
        logger->InfoFormat("'HKCU\\%s' to 'HKCU\\%s' has been successfully migrated.", kFormerSettingsKey,
                           kClientSettingsKey);
    } else if (enabled && logger->IsEnabledFor(LOG_LEVEL_ERROR)) {
      // Read before the message is built, as later calls may replace the last error.
      const DWORD reason = GetLastError();
      logger->ErrorFormat("Error while migrating 'HKCU\\%s' to 'HKCU\\%s' (%s).", kFormerSettingsKey,
                          kClientSettingsKey, RegistryErrorText(HKEY_CURRENT_USER, static_cast<LONG>(reason)).c_str());
    }
  } else if (enabled && logger->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    logger->Debug("No reg entry migration needed.");
  }
  return TRUE;
}
