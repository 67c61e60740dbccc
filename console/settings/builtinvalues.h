// Values that were once built into the console and are now settings.
#pragma once

// Makes the foundation read the terminals' default root password from its
// setting (user over machine over the long-standing default; a store that
// refuses the read is an error naming the setting, see settingsread.h).
// Called once at start, before any terminal operation.
void UseSettingsForBuiltInValues();
