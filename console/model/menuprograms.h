// The desktop menus of a Linux terminal as its configuration holds them: the
// older icewm layout (namespace "icewm", one variable per entry whose value
// is a line of words) and the newer "apps" layout (one namespace per
// application with its command in "exec"). The programs of a menu, the launch
// files (Citrix ".ica", Remmina ".remmina") they use, the encoding of display
// names into configuration names, and the conversion of icewm entry names
// between the terminal's form and the console's form.
#pragma once

#include <string>
#include <string_view>

#include "commonlib/stringlist.h"

class CConfigurationObject;
class CConfigurationTerminal;

// encode non-zero: "_" -> "_uscore_", then "-" -> "_dash_", then blank ->
// "_space_". encode zero: "_space_" -> blank, then "_uscore_" -> "_", then
// "_dash_" -> "-".
std::string EncodeConfigName(std::string_view text, int encode);

// The "apps" layout: OS major 5 or more, or dev/newmenu "true" (any case).
// Objects that are not terminals count as OS major 0.
bool UsesAppsMenuLayout(const CConfigurationObject& object);

// Empties the list and fills it in tree order: with appsLayout non-zero the
// names of the children of "apps"; otherwise the icewm entries whose own
// value starts with the word "prog". Returns 1.
int GetMenuPrograms(const CConfigurationObject& object, int appsLayout, CStringArray& programs);

// Appends the terminal paths of the launch files that the menu programs of
// the object's layout use: the ICA file of a "wfica" command, the Remmina file
// of a "remmina" command ("/config/" and its file name in the apps layout, the
// word unchanged in the icewm layout). Returns 1.
int GetRemoteConnectionFiles(const CConfigurationObject& object, CStringArray& files);

// Alias forms of icewm entry names. To the terminal form: '-' -> '_' and
// '_' -> "__". From the terminal form: "__" -> '_', any other '_' -> '-'.
// False (the name untouched) when the name holds none of the characters that
// direction changes.
bool AliasToTerminalForm(std::string& name);
bool AliasFromTerminalForm(std::string& name);

// Converts the entry names listed in the icewm folder `folder` (fromTerminal
// non-zero: terminal form to console form), descending into sub-folders when
// recursive is non-zero, then the folder's own name. A folder met again
// below itself is not converted twice.
void ConvertMenuAliases(CConfigurationTerminal& terminal, const std::string& folder, int recursive, int fromTerminal);
// Renames the icewm program entries (appsLayout zero) into the other form;
// the "apps" layout is left as it is.
void ConvertProgramAliases(CConfigurationTerminal& terminal, int appsLayout, int fromTerminal);
