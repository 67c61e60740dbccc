// Handlers of the application commands that open one of the window's own
// dialogs: the preferences, the proxy information, the about box and the
// help. The dialogs stay the window's; the handlers only say which.
#pragma once

#include "console/app/commands/commandwindow.h"

// 32822 preferences, 32871 proxy information, 32846 about, 32853 help;
// false for any other command.
bool RunWindowDialog(ICommandWindow& window, int command, CommandNode node);
