// The main window's outside tools and look-ups: the remote desktop and SSH
// sessions of a terminal, the administration token, the agent deployment
// onto a Windows machine with the scan that follows it, and the search for
// a terminal in the fleet tree. Everything runs on the GUI thread; the
// programs started run on their own and are not waited for.
#include <arpa/inet.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/admintoken.h"
#include "console/operations/agentinstall.h"
#include "console/operations/puttysession.h"
#include "console/settings/registrysettings.h"
#include "console/ui/chooseterminaldlg.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/qeltermagentparameters.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/textdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }

// What the agent deployment proposes.
constexpr char kProposedAgentHost[] = "192.168.1.10";
constexpr char kProposedAgentFolder[] = "C:\\Program Files\\Trevalo\\QelTerm";
constexpr char kProposedAgentUser[] = "Administrator";
// The port the new agent is looked for on.
constexpr char kAgentScanPorts[] = "443";

wxTreeItemId ItemOf(std::uintptr_t value) { return wxTreeItemId(reinterpret_cast<void*>(value)); }
std::uintptr_t ValueOf(const wxTreeItemId& item) { return reinterpret_cast<std::uintptr_t>(item.GetID()); }

// A message box shows plain line feeds.
std::string WithLineFeeds(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

}  // namespace

bool CHarbixDlg::IsKeyDown(int keyCode) const {
  if (m_options.keyDown) return m_options.keyDown(keyCode);
  return wxGetKeyState(static_cast<wxKeyCode>(keyCode));
}

bool CHarbixDlg::RunTerminalToolCommand(int command, const wxTreeItemId& node) {
  if (command != kCmdAdminToken && command != kCmdSshConnection && command != kCmdRdpConnection &&
      command != kCmdSpecialInfo)
    return false;
  const DispatchNode kind = NodeKind(node);
  auto* terminal = IsTerminalNode(kind) ? dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(node)) : nullptr;
  if (terminal == nullptr) return true;
  if (command == kCmdSpecialInfo) {
    if (kind == DispatchNode::TerminalLinux) ShowTerminalInfo(*terminal);
    return true;
  }
  const bool wanted = command == kCmdAdminToken ||
                      (command == kCmdSshConnection && kind == DispatchNode::TerminalLinux) ||
                      (command == kCmdRdpConnection && kind == DispatchNode::TerminalWindows);
  if (!wanted) return true;
  if (command == kCmdAdminToken) {
    ShowAdminToken(terminal->GetMACAddress());
    return true;
  }
  if (!terminal->m_virtualFolder.empty()) {
    // A virtual terminal: its folder's configuration.
    std::string error;
    if (!Launch({"xdg-open", terminal->m_virtualFolder + "/config"}, &error) && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to open '%s' (%s)", terminal->m_virtualFolder.c_str(), error.c_str());
    return true;
  }
  if (command == kCmdSshConnection)
    OpenSshSession(node);
  else
    OpenRdpSession(node);
  return true;
}

bool CHarbixDlg::RunApplicationToolCommand(int command, const wxTreeItemId& node) {
  switch (command) {
    case kCmdDeployAgent: DeployWindowsAgent(); return true;
    case kCmdSearchTree: SearchTerminal(node); return true;
    case kCmdTokenOtherTerminal: {
      CGetTextDlg dialog(this);
      dialog.m_strCaption = Label(39);
      dialog.m_strPrompt = Label(40);
      const int answer = m_options.textDialog ? m_options.textDialog(dialog) : dialog.DoModal();
      if (answer == IDOK) ShowAdminToken(dialog.m_strText);
      return true;
    }
    default: return false;
  }
}

// ---- the administration token ----

void CHarbixDlg::ShowAdminToken(const std::string& mac) {
  const WORD language = GetInterfaceLanguage();
  std::string token, detail, error;
  if (!GenerateAdminToken(nullptr, language, mac, token, detail, error)) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->ErrorFormat("Admin token not generated: %s", error.c_str());
    ShowMessage(FormatLabelText(language, 0, 89, error.c_str()), Label(120), wxOK | wxICON_ERROR);
    return;
  }
  // The detail holds the key text: the administrator's only.
  const bool withDetail = IsKeyDown(WXK_SHIFT) && g_bQelTermAdmin != 0;
  ShowMessage(withDetail ? WithLineFeeds(detail) : FormatLabelText(language, 0, 90, token.c_str()), Label(121),
              wxOK | wxICON_INFORMATION);
}

// ---- sessions ----

void CHarbixDlg::OpenRdpSession(const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  // The session window is sized and centred on the work area of the
  // display the main window stands on.
  CRdpGeometry geometry;
  const int displayIndex = wxDisplay::GetFromWindow(this);
  const wxDisplay display(displayIndex == wxNOT_FOUND ? 0u : static_cast<unsigned>(displayIndex));
  const wxRect work = display.GetClientArea();
  const wxRect screen = display.GetGeometry();
  geometry.workWidth = work.GetWidth();
  geometry.workHeight = work.GetHeight();
  geometry.frameWidth = 2 * std::max(0, wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_X, this));
  geometry.frameHeight = 2 * std::max(0, wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_Y, this)) +
                         std::max(0, wxSystemSettings::GetMetric(wxSYS_CAPTION_Y, this));
  geometry.screenWidth = screen.GetWidth();
  geometry.screenHeight = screen.GetHeight();
  std::string error;
  const std::string file = WriteRdpFile(terminal->GetActiveIPAddress(), "", "", geometry, &error);
  if (file.empty()) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
    ShowMessage(error, Label(120), wxOK | wxICON_ERROR);
    return;
  }
  if (!Launch(BuildRdpLaunchCommand(file), &error))
    ShowMessage(StrFormat("Unable to load RDP client (%s)", error.c_str()), "Error", wxOK | wxICON_ERROR);
}

void CHarbixDlg::OpenSshSession(const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  const std::string caption = m_tree->GetItemText(item).utf8_string();
  auto failed = [this](const std::string& error) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->ErrorFormat("Unable to load SSH Emulator (%s)", error.c_str());
    ShowMessage(StrFormat("Unable to load SSH Emulator (%s)", error.c_str()), "Error", wxOK | wxICON_ERROR);
  };
  std::string error;
  if (!IsKeyDown(WXK_CONTROL)) {
    // PuTTY with the terminal's saved session.
    std::string session;
    if (!SaveSSHSession(*terminal, session, caption.c_str(), "", &error)) {
      failed(error);
      return;
    }
    if (!Launch(BuildPuttyLaunchCommand(session), &error)) failed(error);
    return;
  }
  // The program registered for "ssh" links, with the link as one argument.
  CSshLinkHandler handler;
  if (!FindSshLinkHandler(handler, &error)) {
    failed(error);
    return;
  }
  if (!handler.registered) {
    ShowMessage("SSH protocol not registered", "Error", wxOK | wxICON_ERROR);
    return;
  }
  const std::string address = terminal->GetActiveIPAddress();
  const std::string link = BuildSshLink(address, terminal->GetConfiguredPort(),
                                        SshLinkSessionName(terminal->GetMACForPath(), address, caption));
  if (link.empty()) {
    failed(StrFormat("'%s' is not an address", address.c_str()));
    return;
  }
  const std::vector<std::string> argv = BuildSshHandlerCommand(handler.execLine, link);
  if (argv.empty()) {
    failed(StrFormat("the command of '%s' cannot be used", handler.desktopFile.c_str()));
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("SSH link of '%s' handed to '%s'", caption.c_str(), argv[0].c_str());
  if (!Launch(argv, &error)) failed(error);
}

// ---- agent deployment ----

void CHarbixDlg::DeployWindowsAgent() {
  CQelTermAgentParameters dialog(this);
  dialog.m_strIPAddress = kProposedAgentHost;
  dialog.m_strInstallDir = kProposedAgentFolder;
  dialog.m_strUser = kProposedAgentUser;
  if (RunDialog(dialog) != IDOK) return;
  const WORD language = GetInterfaceLanguage();
  if (!FileExists(dialog.m_strAgentFile)) {
    ShowMessage(FormatLabelText(language, 0, 35, dialog.m_strAgentFile.c_str()), Label(120), wxOK | wxICON_ERROR);
    return;
  }
  CAgentInstallRequest request;
  request.address = dialog.m_strIPAddress;
  request.folder = dialog.m_strInstallDir;
  request.user = dialog.m_strUser;
  request.localAgentPath = dialog.m_strAgentFile;
  std::string password = dialog.m_strPassword;
  std::fill(dialog.m_strPassword.begin(), dialog.m_strPassword.end(), '\0');
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Deploying the agent on '%s' as '%s'...", request.address.c_str(), request.user.c_str());
  std::string error;
  bool installed = false;
  {
    wxBusyCursor busy;
    installed = m_options.agentInstaller ? m_options.agentInstaller(request, password, &error)
                                         : InstallAgentWithoutAgent(request, password, &error);
  }
  std::fill(password.begin(), password.end(), '\0');
  if (!installed) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->ErrorFormat("Agent deployment failed: %s", error.c_str());
    ShowMessage(error, Label(120), wxOK | wxICON_ERROR);
    return;
  }
  ShowMessage(StrFormat("QelTerm agent succesfully deployed on '%s'.", request.address.c_str()), Label(121),
              wxOK | wxICON_INFORMATION);
  // The new agent is looked for at once, so that it enters the tree.
  in_addr address{};
  if (inet_pton(AF_INET, request.address.c_str(), &address) == 1) StartScan(0, address.s_addr, 1, kAgentScanPorts);
}

// ---- terminal search ----

void CHarbixDlg::SearchTerminal(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  const WORD language = GetInterfaceLanguage();
  std::string place;
  if (m_tree->IsHomeItem(item)) {
    place = m_tree->GetHomeName();
  } else if (m_tree->IsGroup(item)) {
    if (CConfigurationObject* group = m_tree->GetItemObject(item)) place = group->GetName();
  }
  CGetTextDlg dialog(this);
  dialog.m_strCaption = FormatLabelText(language, 0, 224, place.c_str());
  dialog.m_strPrompt = Label(225);
  dialog.m_strText = CRegistrySettings::GetTermNavSearchLast();
  const int answer = m_options.textDialog ? m_options.textDialog(dialog) : dialog.DoModal();
  if (answer != IDOK) return;
  const std::string text = dialog.m_strText;
  CRegistrySettings::SetUserTermNavSearchLast(text);
  std::vector<wxTreeItemId> found;
  m_tree->SearchTerminals(text, found);
  if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
    m_log->DebugFormat("Search for '%s': %u terminal(s)", text.c_str(), static_cast<unsigned>(found.size()));
  if (found.empty()) {
    ShowMessage(FormatLabelText(language, 0, 226, text.c_str(), place.c_str()), Label(227), wxOK | wxICON_WARNING);
    return;
  }
  if (found.size() == 1) {
    m_tree->SelectAndShow(found.front());
    return;
  }
  CChooseTerminalDlg chooser(this);
  chooser.m_terminalOf = [this](std::uintptr_t value) -> const CConfigurationTerminal* {
    return dynamic_cast<const CConfigurationTerminal*>(m_tree->GetItemObject(ItemOf(value)));
  };
  for (const wxTreeItemId& each : found) chooser.m_aItems.push_back(ValueOf(each));
  if (RunDialog(chooser) != IDOK || chooser.m_hSelItem == 0) return;
  m_tree->SelectAndShow(ItemOf(chooser.m_hSelItem));
}

void CHarbixDlg::ShowTerminalInfo(const CConfigurationTerminal& terminal) {
  CTextDlg dialog(this);
  dialog.m_strCaption = terminal.GetDisplayLabel();
  // The aligned form: labels and values in columns (tabs, fixed font).
  dialog.m_strText = terminal.GetTerminalInfoHTML(g_bQelTermAdmin.load(), 3);
  dialog.m_bFixedFont = 1;
  RunDialog(dialog);
}
