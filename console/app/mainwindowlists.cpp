// The main window's terminals list and log files: the fleet's Linux
// terminals written to a list file and the fleet rebuilt from one
// (standalone mode), and the console's log files opened in a viewer. The
// file format lives in console/operations/terminallist.*.
#include <wx/utils.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/process.h"
#include "console/app/appglobals.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/operations/terminallist.h"
#include "console/ui/filedialogs.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }
std::string LabelFormat(UINT id, const std::string& first, const std::string& second = std::string()) {
  return FormatLabelText(GetInterfaceLanguage(), 0, id, first.c_str(), second.c_str());
}

constexpr const char kListExtension[] = "csv";
constexpr const char kNotInClientServerMode[] = "Fonctionality not implemented in C/S mode.";
// The proposed file name is cut to this length.
constexpr std::size_t kProposedNameMax = 260;

// Runs the given step when it goes out of scope, on every way out.
class CScopeExit {
 public:
  explicit CScopeExit(std::function<void()> step) : m_step(std::move(step)) {}
  ~CScopeExit() {
    if (m_step) m_step();
  }
  CScopeExit(const CScopeExit&) = delete;
  CScopeExit& operator=(const CScopeExit&) = delete;

 private:
  std::function<void()> m_step;
};

}  // namespace

bool CHarbixDlg::RunListCommand(int command, const wxTreeItemId& /*node*/) {
  switch (command) {
    case kCmdExportList: ExportTerminalsList(); return true;
    case kCmdImportList: ImportTerminalsList(); return true;
    case kCmdShowLogs: OpenLogFiles(); return true;
    default: return false;
  }
}

// ---- export ----

void CHarbixDlg::ExportTerminalsList() {
  if (m_tree == nullptr) return;
  // The Home name may hold what a file name cannot.
  std::string proposed = StrFormat("list_terms_%s.csv", m_tree->GetHomeName().c_str());
  for (char& c : proposed)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (proposed.size() > kProposedNameMax) proposed.resize(kProposedNameMax);
  const std::string filter = Label(151);
  CMyFileDialog dialog(this, false, filter.c_str(), kListExtension, nullptr, 0);
  dialog.m_initialFolder = GetModuleFolder();
  dialog.m_fileName = proposed;
  std::string path;
  if (RunFileDialog(dialog, path) != wxID_OK || path.empty()) return;

  // Every Linux terminal in a depth-first walk of the whole tree, with the
  // name of its parent item's object.
  std::vector<std::string> lines;
  std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_tree->GetNextChild(parent, cookie)) {
      if (m_tree->IsTerminalLinux(child)) {
        const auto* terminal = dynamic_cast<const CConfigurationTerminal*>(m_tree->GetItemObject(child));
        if (terminal != nullptr) {
          const CConfigurationObject* owner = m_tree->GetItemObject(parent);
          std::vector<std::string> replaced;
          lines.push_back(
              TerminalListLine(TerminalListEntryOf(*terminal, owner ? owner->GetName() : std::string()), &replaced));
          // A field cannot hold the separator: what was changed is logged.
          for (const std::string& field : replaced) {
            if (m_log->IsEnabledFor(LOG_LEVEL_WARN))
              m_log->WarnFormat("Terminal '%s': ';' or a line end in its field '%s' written as ',' or a blank",
                                terminal->GetName().c_str(), field.c_str());
          }
        }
      }
      if (m_tree->ItemHasChildren(child)) walk(child);
    }
  };
  walk(m_tree->GetRootItem());

  std::string error;
  if (!WriteTerminalListFile(path, TerminalListText(lines), &error)) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to create file '%s' (%s)", path.c_str(), error.c_str());
    ShowMessage(LabelFormat(32, path, error), Label(120), wxOK | wxICON_ERROR);
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("%zu terminals exported to '%s'", lines.size(), path.c_str());
  ShowMessage(LabelFormat(228, path), GetExeFileName(), wxOK | wxICON_INFORMATION);
}

// ---- import ----

void CHarbixDlg::ImportTerminalsList() {
  if (m_tree == nullptr) return;
  // Client-server mode has no import: the server holds the fleet, and
  // nothing of it is touched.
  if (g_bClientServerMode != 0) {
    ShowMessage(kNotInClientServerMode, "Harbix", wxOK);
    return;
  }
  const std::string filter = Label(151);
  CMyFileDialog dialog(this, true, filter.c_str(), kListExtension, nullptr, 0);
  dialog.m_initialFolder = GetModuleFolder();
  std::string path;
  if (RunFileDialog(dialog, path) != wxID_OK || path.empty()) return;

  // The whole file is read before the fleet is emptied: a file that cannot
  // be read, or a line that is no terminal, leaves the fleet as it was.
  CTerminalList list;
  std::string error;
  if (!ReadTerminalListFile(path, list, &error)) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to open file '%s' (%s)", path.c_str(), error.c_str());
    ShowMessage(LabelFormat(33, path, error), Label(120), wxOK | wxICON_ERROR);
    return;
  }
  if (list.badLine != 0) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Bad file format for file '%s' (line %zu: %s)", path.c_str(), list.badLine,
                         list.badReason.c_str());
    ShowMessage(LabelFormat(34, path) + StrFormat("\n(line %zu: %s)", list.badLine, list.badReason.c_str()), Label(120),
                wxOK | wxICON_ERROR);
    return;
  }
  if (ShowMessage(Label(153), Label(122), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES) return;

  // The ping passes stop while the fleet is replaced: a running pass lets
  // go of its terminals at once, and the switch is as it was afterwards,
  // on every way out.
  const bool pinging = m_pingThread && m_pingThread->IsPingEnabled();
  if (m_pingThread) m_pingThread->SetPingEnabled(false);
  m_pingList.Clear();
  m_pingTerminals.clear();
  CScopeExit resume([this, pinging] {
    UpdatePingList();
    if (m_pingThread) m_pingThread->SetPingEnabled(pinging);
  });

  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Importing %zu terminals from '%s'...", list.entries.size(), path.c_str());
  for (const std::string& note : list.notes) {
    if (m_log->IsEnabledFor(LOG_LEVEL_WARN)) m_log->WarnFormat("'%s' %s", path.c_str(), note.c_str());
  }
  // The pages are stored into the terminal shown so far before it goes.
  if (m_tree->GetHomeItem().IsOk()) m_tree->SelectItem(m_tree->GetHomeItem());
  m_tree->ClearTree();

  for (const CTerminalListEntry& entry : list.entries) {
    wxTreeItemId parent = m_tree->FindGroupByName(entry.group);
    if (!parent.IsOk()) {
      // A group that the fleet does not know: the tree places groups on
      // its default-group item, and the object is not kept.
      auto group = std::make_unique<CConfigurationGroup>(NextLocalObjectId(), entry.group, "", 0, 0, "", "", 0);
      parent = m_tree->GetDefaultGroupItem(0, 0, group.get(), m_tree->GetHomeItem(), nullptr);
    }
    if (!parent.IsOk()) parent = m_tree->GetHomeItem();
    m_tree->AddTerminalLinux(0, 0, MakeListedTerminal(entry, NextLocalObjectId()), parent, nullptr);
  }
  // The new fleet in order and in view.
  const wxTreeItemId home = m_tree->GetHomeItem();
  if (home.IsOk()) {
    m_tree->SortChildren(home, 0);
    if (m_tree->ItemHasChildren(home)) m_tree->Expand(home);
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("%zu terminals imported from '%s'", list.entries.size(), path.c_str());
  ShowMessage(Label(152), Label(121), wxOK | wxICON_INFORMATION);
}

// ---- log files ----

bool CHarbixDlg::OpenLogFile(const std::string& path, bool tail) {
  std::string error;
  if (!tail && (m_options.viewerRun || !m_options.launcher)) {
    // The default viewer ends only once it has handed the file to a
    // program, or found none: its end is awaited away from the window,
    // and a failure is shown then.
    auto run = m_options.viewerRun;
    if (!run && !FindProgram("xdg-open", &error)) {
      error = StrFormat("Unable to open log file '%s' (%s)", path.c_str(), error.c_str());
      if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
      ShowMessage(error, GetExeFileName(), wxOK | wxICON_ERROR);
      return false;
    }
    if (!run) {
      run = [](const std::vector<std::string>& argv) {
        DWORD status = 0;
        return RunProgram(argv, nullptr, TRUE, &status) ? static_cast<int>(status) : -1;
      };
    }
    std::thread([run, path, alive = m_alive, this] {
      const int status = run(BuildLogViewerCommand(path, false));
      if (status == 0 || wxTheApp == nullptr) return;
      wxTheApp->CallAfter([alive, path, status, this] {
        if (!*alive || m_shuttingDown) return;
        const std::string text = LogViewerFailureText(path, status);
        if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(text.c_str());
        ShowMessage(text, GetExeFileName(), wxOK | wxICON_ERROR);
      });
    }).detach();
    return true;
  }
  if (OpenLogFileWith(path, tail, m_options.launcher, &error)) return true;
  if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
  ShowMessage(error, GetExeFileName(), wxOK | wxICON_ERROR);
  return false;
}

void CHarbixDlg::OpenLogFiles() {
  const bool tail = wxGetKeyState(WXK_ALT) || wxGetKeyState(WXK_SHIFT);
  for (const std::string& file : CollectLogFilesToOpen(g_LogFactory)) OpenLogFile(file, tail);
}
