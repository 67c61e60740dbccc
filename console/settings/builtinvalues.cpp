#include "console/settings/builtinvalues.h"

#include "commonlib/termmodels.h"
#include "console/settings/registrysettings.h"

void UseSettingsForBuiltInValues() {
  SetDefaultRootPasswordReader([] { return CRegistrySettings::GetTerminalDefaultRootPassword(); });
}
