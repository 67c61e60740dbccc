// Reads the keys of the stored-value encodings from the console's settings.
#pragma once

#include <string>

#include "crypto/storedvaluekeys.h"

// Installs the provider that takes each key from its setting (a hex text;
// the user's value over the machine's over the built-in default). A setting
// that is not valid hex of the key's size falls back to the built-in key; a
// setting a store refuses or fails to read is the provider's failure, whose
// text names the setting (settingsread.h).
void UseStoredValueKeySettings();

// The key of one setting's hex text, or nothing when it is not hex of the
// key's size.
std::optional<std::vector<BYTE>> StoredValueKeyFromSettingText(StoredValueKeyId id, const std::string& hex);
