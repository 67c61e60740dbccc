// Removing the desktop menu entries of a configuration before the menus page
// writes its own back, in both layouts: the older icewm one (one "icewm"
// variable per entry; a program's value starts with the word "prog", a
// menu's lists the names of its entries) and the newer one (the namespaces
// "menu" and "apps"). Only the object's tree changes.
#pragma once

#include <string>

class CConfigurationObject;

// Every program entry ("apps" whole in the newer layout); menus, separators
// and other settings stay. Always 1.
int RemoveAllPrograms(CConfigurationObject& object, int newLayout);
// The menu variable and, below it, every sub-menu it lists (separators and
// program entries stay); "menu" whole in the newer layout. A menu met twice
// (one that lists itself or an ancestor) is visited once. Always 1.
int RemoveMenu(CConfigurationObject& object, int newLayout, const std::string& name);
// True when a variable was removed (names compared with case).
bool RemoveConfigVariable(CConfigurationObject& object, const std::string& ns, const std::string& name);
// True when one word of icewm/startup is exactly "numlock".
bool HasNumLockAtStartup(const CConfigurationObject& object);
