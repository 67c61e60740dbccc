// The main window's outside tools: the remote desktop and SSH sessions of a
// terminal and the agent's installation on a machine without one. The tool
// commands themselves are handlers (commands/toolcommands.h). Everything
// runs on the GUI thread; the programs started run on their own and are
// not waited for.
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/agentinstall.h"
#include "console/operations/puttysession.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

using label_text::Label;

}  // namespace

// A keyDown function in the options answers instead of the keyboard. Otherwise the key's state is
// the one at the moment of the call, so OpenSshSession sees Control as it is when it asks.
bool CHarbixDlg::IsKeyDown(int keyCode) const {
  if (m_options.keyDown) return m_options.keyDown(keyCode);
  return wxGetKeyState(static_cast<wxKeyCode>(keyCode));
}

// ---- sessions ----

void CHarbixDlg::OpenRdpSession(const wxTreeItemId& item) {
  // An item whose object is not a terminal ends the call without a message.
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  // The session window is sized and centred on the work area of the
  // display the main window stands on.
  CRdpGeometry geometry;
  // GetFromWindow gives wxNOT_FOUND, a negative number, when the window is on no display. Display
  // 0 stands in then, as wxDisplay takes an unsigned index.
  const int displayIndex = wxDisplay::GetFromWindow(this);
  const wxDisplay display(displayIndex == wxNOT_FOUND ? 0u : static_cast<unsigned>(displayIndex));
  const wxRect work = display.GetClientArea();
  const wxRect screen = display.GetGeometry();
  geometry.workWidth = work.GetWidth();
  geometry.workHeight = work.GetHeight();
  // GetMetric gives -1 for a metric the platform does not know, and max turns that into 0. The
  // border counts on both sides, the caption once: borders of 4 and a caption of 30 give 8 by 38.
  geometry.frameWidth = 2 * std::max(0, wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_X, this));
  geometry.frameHeight = 2 * std::max(0, wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_Y, this)) +
                         std::max(0, wxSystemSettings::GetMetric(wxSYS_CAPTION_Y, this));
  geometry.screenWidth = screen.GetWidth();
  geometry.screenHeight = screen.GetHeight();
  std::string error;
  // An empty file name means failure, with the reason in `error`. The file is not removed here,
  // because the client is not waited for and may read it after this method has returned.
  const std::string file = WriteRdpFile(terminal->GetActiveIPAddress(), "", "", geometry, &error);
  if (file.empty()) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
    ShowMessage(error, Label(120), wxOK | wxICON_ERROR);
    return;
  }
  if (!Launch(BuildRdpLaunchCommand(file), &error))
    ShowMessage(StrFormat("Unable to load RDP client (%s)", error.c_str()), "Error", wxOK | wxICON_ERROR);
}

// Without Control the terminal is opened in PuTTY, with Control in the desktop's handler for ssh
// links. On either way the first step that fails shows its message and ends the call, so at most
// one program is started.
void CHarbixDlg::OpenSshSession(const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  const std::string caption = m_tree->GetItemNamingText(item);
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
  // False means the lookup itself failed. A lookup that worked but found no handler leaves
  // `registered` false and gets its own message below.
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
  // An empty link means that no link could be made of the terminal's address, so nothing is
  // started.
  if (link.empty()) {
    failed(StrFormat("'%s' is not an address", address.c_str()));
    return;
  }
  // The command is a list of arguments, so the link stays one argument. The check for an empty
  // list must come before argv[0] is logged.
  const std::vector<std::string> argv = BuildSshHandlerCommand(handler.execLine, link);
  if (argv.empty()) {
    failed(StrFormat("the command of '%s' cannot be used", handler.desktopFile.c_str()));
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("SSH link of '%s' handed to '%s'", caption.c_str(), argv[0].c_str());
  if (!Launch(argv, &error)) failed(error);
}

// The ping's program is started through the window's own Launch, handed over as a callback.
void CHarbixDlg::OpenPermanentPing(const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  std::string error;
  const ProgramLauncher launcher = [this](const std::vector<std::string>& argv, std::string* text) {
    return Launch(argv, text);
  };
  if (!StartPermanentPing(terminal->GetActiveIPAddress(), launcher, &error))
    ShowMessage(error, Label(120), wxOK | wxICON_ERROR);
}

// ---- agent deployment ----

bool CHarbixDlg::InstallAgent(const CAgentInstallRequest& request, const std::string& password,
                              std::string* errorText) {
  // The busy cursor lasts until the method returns, whatever the result. The installation runs on
  // the GUI thread, so the window takes no input meanwhile.
  wxBusyCursor busy;
  return m_options.agentInstaller ? m_options.agentInstaller(request, password, errorText)
                                  : InstallAgentWithoutAgent(request, password, errorText);
}
