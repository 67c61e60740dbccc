#include "console/app/commands/applicationcommands.h"

bool RunWindowDialog(ICommandWindow& window, int command, CommandNode /*node*/) {
  switch (command) {
    case kCmdPreferences: window.OpenWindowDialog(WindowDialog::Preferences); return true;
    case kCmdProxyInfo: window.OpenWindowDialog(WindowDialog::ProxyInfo); return true;
    case kCmdAbout: window.OpenWindowDialog(WindowDialog::About); return true;
    case kCmdHelp: window.OpenWindowDialog(WindowDialog::Help); return true;
    default: return false;
  }
}
