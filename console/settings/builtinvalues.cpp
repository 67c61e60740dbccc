/*
 * Installs the callback that fetches the default root password from its setting and hands back a
 * failed read's text.
 */
#include "console/settings/builtinvalues.h"

#include "commonlib/termmodels.h"
#include "console/settings/settingsread.h"

void UseSettingsForBuiltInValues() {
  SetDefaultRootPasswordReader([](std::string& password, std::string& error) {
    SettingReadError failure;
    if (ReadSettingText("TerminalDefaultRootPassword", password, &failure)) return true;
    error = failure.text;
    return false;
  });
}
