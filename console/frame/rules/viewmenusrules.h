// What the menus view of a terminal frame does with a Linux terminal,
// without its window: it reads the terminal's menus into the Menus page's
// rules, over lists of its own. The view only shows them; nothing is stored
// back, and reading never marks the terminal (an application the start
// menu names but the terminal lacks is logged, not made the terminal's
// error, since merely showing a terminal must not change it).
#pragma once

#include <string>

#include "console/ui/rules/tabmenusrules.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CLogger;

// Empties every list of the rules and reads the terminal into them; a
// start-menu entry that names no application goes to the log (warning
// level) with the terminal's name. True when the terminal uses the newer
// menu layout.
bool LoadViewMenus(CTabMenusRules& rules, CConfigurationTerminal& terminal, WORD language, CLogger* log);
