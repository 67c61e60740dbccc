/*
 * Carries out the commands that concern the console as a whole, reaching the program through the
 * ICommandWindow it is given. Questions and messages go through the dialog helpers, and a handler
 * returns true once the command was its own, even when the user cancels or the work fails. The
 * expert mode switch changes this window in place, while the other mode is a second program
 * started beside it. The reassignment passes two dialogs, then sends the fleet server a request
 * whose result is dealt with in a separate callback.
 */
#include "console/app/commands/applicationcommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/grouprules.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"

using namespace handler_support;

// False tells the caller that the command is none of these four. The dialog's own answer is
// dropped, so closing it in any way counts as handled.
bool RunWindowDialog(ICommandWindow& window, int command, CommandNode /*node*/) {
  switch (command) {
    case kCmdPreferences: OpenWindowDialog(window, WindowDialog::Preferences); return true;
    case kCmdProxyInfo: OpenWindowDialog(window, WindowDialog::ProxyInfo); return true;
    case kCmdAbout: OpenWindowDialog(window, WindowDialog::About); return true;
    case kCmdHelp: OpenWindowDialog(window, WindowDialog::Help); return true;
    default: return false;
  }
}

bool RunSwitchExpertMode(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  // Read once, so that the pages saved before the switch and those reloaded after it belong to the
  // same node, even if the selection changes while a dialog is open.
  const CommandNode selected = window.SelectedNode();
  const bool linuxSelected = window.KindOf(selected) == CommandNodeKind::TerminalLinux;
  if (linuxSelected) window.SaveTabs(selected);
  bool admin = window.IsAdministrator();
  if (admin) {
    admin = false;
  } else if (window.IsClientServer()) {
    // The right comes with an administrator's login on the fleet server,
    // never from a password typed here.
    Tell(window, "In client-server mode the expert mode comes with an administrator's login on the Harbix server.",
         Label(121), CommandBoxIcon::Warning);
  } else {
    // A password the user may not read is said before one is asked for:
    // no entry could match it.
    std::string expected;
    std::string unreadable;
    if (!ReadExpertModePassword(expected, &unreadable)) {
      if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->Error(unreadable.c_str());
      Tell(window, unreadable, Label(1), CommandBoxIcon::Error);
    } else {
      std::string password;
      if (AskPassword(window, Label(158), password)) {
        if (ExpertPasswordMatches(password, expected))
          admin = true;
        else
          Tell(window, Label(119), Label(1), CommandBoxIcon::Error);
      }
      std::fill(password.begin(), password.end(), '\0');
    }
    std::fill(expected.begin(), expected.end(), '\0');
  }
  // Every path comes here: after a refusal, a cancel or a wrong password admin is still false, so
  // the mode is set to off again and a Linux terminal's pages are still reloaded.
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Expert mode %s", admin ? "on" : "off");
  window.SetExpertMode(admin);
  if (linuxSelected) window.ReloadTabs(selected);
  return true;
}

bool RunOtherMode(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  const bool clientServer = window.IsClientServer();
  const std::string program = window.ProgramFile();
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Starting '%s' in %s", program.c_str(), OtherModeName(clientServer));
  std::string error;
  if (!window.StartProgram(OtherModeCommand(clientServer, program), &error))
    Tell(window, StrFormat("Unable to execute the new instance of Harbix (%s)", error.c_str()), Label(1),
         CommandBoxIcon::Error);
  return true;
}

namespace {

// Carries the outcome and the login state together from the request step to the answer step, which
// is given no server to ask.
struct CReassignment {
  CFleetServerResult result;
  bool loggedIn = false;
};

}  // namespace

bool RunReassignFromAddresses(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  std::vector<CChosenGroup> chosen;
  // Cancel ends the command here; OK with no group chosen goes on with empty lists.
  if (!ChooseGroups(window, chosen)) return true;
  std::vector<std::string> names;
  std::vector<int> ids;
  for (const CChosenGroup& group : chosen) {
    // The group's own name while it stands in the tree, else the last name
    // of its path.
    std::string name = group.path.substr(group.path.rfind('/') + 1);
    // HasNode comes first because the node may no longer be in the tree. The fallback turns
    // "Site/Paris" into "Paris"; without a slash, npos + 1 wraps to 0 and the whole path is the
    // name.
    if (window.HasNode(group.node) && IsGroupNode(window, group.node)) name = NameOf(window, group.node);
    if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Group:'%s'", name.c_str());
    names.push_back(name);
    ids.push_back(group.id);
  }
  const WORD language = GetInterfaceLanguage();
  const std::string list = ReassignGroupsListText(names, language);
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Groups list: %s", list.c_str());
  if (!AskHtmlQuestion(window, ReassignConfirmationHtml(list, language), Label(122))) return true;
  // The ids are captured by copy, so the request does not lean on this function's locals; the
  // window is captured by reference and must still exist when the answer is handled.
  StartServerRequest<CReassignment>(
      window,
      [ids](const CFleetServer& server) {
        CReassignment reassigned;
        reassigned.result = server.ReassignGroupsFromAddresses(ids);
        // Asked after the call, so that a login lost during it is seen by the answer step.
        reassigned.loggedIn = server.IsLoggedIn();
        return reassigned;
      },
      [&window](const CReassignment& reassigned) {
        if (reassigned.result.ok) {
          Tell(window, Label(96), Label(121), CommandBoxIcon::Information);
          return;
        }
        const std::string text = FormatLabelText(GetInterfaceLanguage(), 0, 95, reassigned.result.error.c_str());
        // Without its login the session asks for a new one.
        if (!reassigned.loggedIn) {
          window.ReportServerFailure(text);
          return;
        }
        if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->Error(text.c_str());
        Tell(window, text, Label(120), CommandBoxIcon::Error);
      });
  return true;
}
