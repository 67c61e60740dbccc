/*
 * Carries out the tool commands through the ICommandWindow it is handed, which resolves the node,
 * shows the dialogs and does the remote work. Each handler returns true whatever happened, also
 * after a cancelled dialog or a failure, so the result says that the command was taken and not
 * that it worked. Both token commands end in ShowAdminToken and differ only in where the MAC
 * address comes from. Nothing is kept here between calls: the last search text lives in the
 * registry settings.
 */
#include "console/app/commands/toolcommands.h"

#include <arpa/inet.h>

#include <algorithm>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/operations/admintoken.h"
#include "console/operations/agentinstall.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingswrite.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

// What the agent deployment proposes.
constexpr char kProposedAgentHost[] = "192.168.1.10";
constexpr char kProposedAgentFolder[] = "C:\\Program Files\\Trevalo\\QelTerm";
constexpr char kProposedAgentUser[] = "Administrator";
// The port the new agent is looked for on.
constexpr char kAgentScanPorts[] = "443";

// A message box shows plain line feeds.
std::string WithLineFeeds(std::string text) {
  // Each CR goes and nothing takes its place: "a\r\nb" becomes "a\nb", while a lone CR would join
  // its two neighbours.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

void ShowAdminToken(ICommandWindow& window, const std::string& mac) {
  const WORD language = GetInterfaceLanguage();
  std::string token, detail, error;
  // On failure only the error text is used, in the log and in the box; the token and the detail
  // are read on success alone.
  if (!GenerateAdminToken(nullptr, language, mac, token, detail, error)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->ErrorFormat("Admin token not generated: %s", error.c_str());
    Tell(window, FormatLabelText(language, 0, 89, error.c_str()), Label(120), CommandBoxIcon::Error);
    return;
  }
  // The detail holds the key text: the administrator's only.
  const bool withDetail = window.IsKeyDown(CommandKey::Shift) && window.IsAdministrator();
  // Shift held by someone who is not the administrator is not refused: the plain token text is
  // shown as if Shift were up.
  Tell(window, withDetail ? WithLineFeeds(detail) : FormatLabelText(language, 0, 90, token.c_str()), Label(121),
       CommandBoxIcon::Information);
}

}  // namespace

bool RunAdminToken(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (CConfigurationTerminal* terminal = TerminalOf(window, node)) ShowAdminToken(window, terminal->GetMACAddress());
  return true;
}

bool RunTokenOfOtherTerminal(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  std::string mac;
  // The typed text goes on unchecked, so a refusal by GenerateAdminToken shows up in its error
  // box. A cancelled dialog ends the command silently.
  if (AskText(window, Label(39), Label(40), mac)) ShowAdminToken(window, mac);
  return true;
}

bool RunTerminalInformation(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (window.KindOf(node) != CommandNodeKind::TerminalLinux) return true;
  const CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  // The aligned form: labels and values in columns (tabs, fixed font).
  ShowText(window, terminal->GetDisplayLabel(), std::string(),
           terminal->GetTerminalInfoHTML(window.IsAdministrator() ? 1 : 0, 0));
  return true;
}

bool RunRemoteSession(ICommandWindow& window, int command, CommandNode node) {
  const CommandNodeKind kind = window.KindOf(node);
  // Command and kind of node must agree: SSH asked for on a Windows terminal leaves both flags
  // false, and the test below then ends the command.
  const bool ssh = command == kCmdSshConnection && kind == CommandNodeKind::TerminalLinux;
  const bool rdp = command == kCmdRdpConnection && kind == CommandNodeKind::TerminalWindows;
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr || (!ssh && !rdp)) return true;
  // Tested before any session is opened, so a virtual terminal never reaches OpenRemoteSession.
  if (!terminal->m_virtualFolder.empty()) {
    // A virtual terminal: its folder's configuration.
    std::string error;
    // OpenFolder stands first in the condition so that it runs whatever the log level; a failure
    // is only logged, with no box.
    if (!window.OpenFolder(terminal->m_virtualFolder + "/config", &error) && Log()->IsEnabledFor(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("Unable to open '%s' (%s)", terminal->m_virtualFolder.c_str(), error.c_str());
    return true;
  }
  // Exactly one flag is true here, so "not ssh" means the remote desktop.
  window.OpenRemoteSession(node, ssh ? RemoteSession::Ssh : RemoteSession::Rdp);
  return true;
}

bool RunDeployAgent(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  CAgentInstallRequest request;
  request.address = kProposedAgentHost;
  request.folder = kProposedAgentFolder;
  request.user = kProposedAgentUser;
  std::string password;
  if (!AskAgentParameters(window, request, password)) return true;
  // The local agent file is checked before the installation starts, so a wrong path is reported
  // without contacting the machine.
  if (!FileExists(request.localAgentPath)) {
    // This path returns before the overwrite that follows the installation, so it needs its own.
    std::fill(password.begin(), password.end(), '\0');
    Tell(window, FormatLabelText(GetInterfaceLanguage(), 0, 35, request.localAgentPath.c_str()), Label(120),
         CommandBoxIcon::Error);
    return true;
  }
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Deploying the agent on '%s' as '%s'...", request.address.c_str(), request.user.c_str());
  std::string error;
  const bool installed = window.InstallAgent(request, password, &error);
  // Overwritten before the result is looked at, so that both outcomes are covered and the password
  // does not stay in this string while a box waits for its answer.
  std::fill(password.begin(), password.end(), '\0');
  if (!installed) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->ErrorFormat("Agent deployment failed: %s", error.c_str());
    Tell(window, error, Label(120), CommandBoxIcon::Error);
    return true;
  }
  Tell(window, StrFormat("QelTerm agent succesfully deployed on '%s'.", request.address.c_str()), Label(121),
       CommandBoxIcon::Information);
  // The new agent is looked for at once, so that it enters the tree.
  in_addr address{};
  // inet_pton accepts only a dotted IPv4 address. For a host name it does not return 1, so the
  // scan is left out although the deployment has succeeded. The address is passed on in network
  // byte order.
  if (inet_pton(AF_INET, request.address.c_str(), &address) == 1) window.ScanAddress(address.s_addr, kAgentScanPorts);
  return true;
}

bool RunSearchTerminal(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (node == 0) return true;
  const WORD language = GetInterfaceLanguage();
  const CommandNodeKind kind = window.KindOf(node);
  std::string place;
  if (kind == CommandNodeKind::Home || kind == CommandNodeKind::Group) {
    // A home node without an object gets a fixed name; a group without one, like the other kinds
    // of node, leaves the place empty in the texts below.
    if (CConfigurationObject* object = window.ObjectOf(node))
      place = object->GetName();
    else if (kind == CommandNodeKind::Home)
      place = "[NoHome]";
  }
  // Kept apart from the edited text because the dialog overwrites that one, and Put below takes
  // both the old and the new value.
  const std::string shown = CRegistrySettings::GetTermNavSearchLast();
  std::string text = shown;
  if (!AskText(window, FormatLabelText(language, 0, 224, place.c_str()), Label(225), text)) return true;
  // Stored before the search runs, so a text that finds nothing is proposed again next time.
  CSettingsWrite().Put(shown, text, &CRegistrySettings::SetUserTermNavSearchLast);
  const std::vector<CommandNode> found = window.FindTerminals(text);
  if (Log()->IsEnabledFor(LOG_LEVEL_DEBUG))
    Log()->DebugFormat("Search for '%s': %u terminal(s)", text.c_str(), static_cast<unsigned>(found.size()));
  if (found.empty()) {
    Tell(window, FormatLabelText(language, 0, 226, text.c_str(), place.c_str()), Label(227), CommandBoxIcon::Warning);
    return true;
  }
  CommandNode chosen = found.front();
  // A single match skips the chooser. With several, a cancelled chooser or a chosen node of 0
  // leaves the tree's selection as it was.
  if (found.size() > 1 && (!ChooseTerminal(window, found, chosen) || chosen == 0)) return true;
  window.SelectNode(chosen);
  return true;
}
