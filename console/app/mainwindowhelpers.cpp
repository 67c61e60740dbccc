// Small operations of the main window's commands that need the window: the
// template namespaces' check, the agent update
// of a Windows terminal with its file dialog, the agent log opened in its
// viewer, and the wake-up of a virtual terminal through its hook script.
#include <wx/msgdlg.h>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/hookscript.h"
#include "console/operations/operationshost.h"
#include "console/ui/filedialogs.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

using label_text::Label;

std::int64_t ParameterOf(const wxTreeItemId& item) { return static_cast<std::int64_t>(TreeItemValue(item)); }

}  // namespace

// ---- templates ----

BOOL CHarbixDlg::CheckTemplateNamespaces(const CConfigTreeItem& tree, std::string& errorText) {
  return ::CheckTemplateNamespaces(tree, errorText);
}

// ---- the agent of a Windows terminal ----

void CHarbixDlg::UpdateWindowsAgent(const wxTreeItemId& item) {
  if (m_tree == nullptr || !m_tree->IsTerminalWindows(item)) return;
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  // An open dialog: hide-read-only and overwrite-prompt have no meaning
  // for it here.
  CMyFileDialog dialog(this, true, kAgentFileFilter, kAgentFileExtension, nullptr, 0);
  dialog.m_initialFolder = GetModuleFolder();
  std::string path;
  const int answer = RunFileDialog(dialog, path);
  if (answer != wxID_OK || path.empty()) return;
  AttachToHost(*terminal);
  std::string error;
  if (!StartWindowsAgentUpdate(*terminal, path, m_windowId, ParameterOf(item), &error)) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Agent update of '%s' not started: %s", terminal->GetDisplayLabel().c_str(), error.c_str());
    ShowMessage(StrFormat("Error while executing command on terminal '%s' (%s)",
                          m_tree->GetItemText(item).utf8_string().c_str(), error.c_str()),
                Label(121), wxOK | wxICON_WARNING);
  }
}

void CHarbixDlg::OpenAgentLog(CConfigurationTerminal& terminal) {
  std::string error;
  const std::string file = WriteAgentLogFile(terminal, &error);
  if (file.empty()) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
    ShowMessage(error, Label(1), wxOK | wxICON_ERROR);
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Agent log of '%s' written to '%s'", terminal.GetDisplayLabel().c_str(), file.c_str());
  if (!Launch(BuildLogViewerCommand(file, false), &error))
    ShowMessage(StrFormat(kAgentLogViewerFailure, error.c_str()), Label(1), wxOK | wxICON_ERROR);
}

// ---- virtual terminals ----

void CHarbixDlg::WakeUpVirtualTerminal(const wxTreeItemId& node, CConfigurationTerminal& terminal) {
  const CommandMessageBox show = [this](const std::string& text, const std::string& caption, long style) {
    return ShowMessage(text, caption, style);
  };
  if (!RunVirtualTerminalWakeUpScript(terminal, show, m_log)) return;
  if (m_tree->IsTerminalLinux(node)) {
    AttachToHost(terminal);
    if (!terminal.StartGetConfigNotify(m_windowId, kCmdConfigReadFailed, ParameterOf(node)))
      ShowMessage("An error has occured while loading terminal configuration", Label(120), wxOK | wxICON_ERROR);
  }
}

int CHarbixDlg::RunFileDialog(CMyFileDialog& dialog, std::string& path) {
  if (m_options.fileDialog) return m_options.fileDialog(dialog, path);
  const int answer = dialog.DoModal();
  path = dialog.GetPathName();
  return answer;
}
