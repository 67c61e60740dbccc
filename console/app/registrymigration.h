// The settings of older installations: the former key
// "Software\ULDEM\Harbix" of the current user is copied once, whole, under
// "Software\Trevalo\Harbix\HarbixClient" when that key does not exist yet.
// The former key stays.
#pragma once

#include "platform/wintypes.h"

class CLogger;

inline constexpr const char kFormerSettingsKey[] = "Software\\ULDEM\\Harbix";
inline constexpr const char kClientSettingsKey[] = "Software\\Trevalo\\Harbix\\HarbixClient";

// Always TRUE; a failed copy is logged.
BOOL MigrateRegistryKey(CLogger* logger);
