#include "console/app/mainwindow.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindownotices.h"
#include "console/app/mainwindowrules.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/model/terminalhelpers.h"
#include "console/operations/operationshost.h"
#include "console/operations/restsessionsettings.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/fleetrenameserver.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/staticex.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/toolkitlanguage.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/tabs/tabwelcome.h"
#include "console/ui/treectrldragdrop.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"
#include "logging/loglevel.h"
#include "net/proxyparameters.h"

namespace {

constexpr char kMainWindowLoggerName[] = "net.trevalo.Harbix.Client.MainFrame";
constexpr char kPositionKey[] = "Software\\Trevalo\\Harbix\\HarbixClient";
constexpr int kTimerPeriodMs = 500;
// The window's size at its first start, frame of the window manager
// excepted.
const wxSize kMainWindowSize(1100, 720);
// How long the exit waits for the fleet server's requests still running,
// as long as it waits for the log-out's answer.
constexpr std::chrono::seconds kRequestsAtExitWait{15};

using label_text::Label;

// A toolbar image for a command: the theme's icon where one fits, else a
// small drawn tile with the command's initial.
wxBitmap ToolImage(int command) {
  struct Art {
    int command;
    const char* id;
  };
  static const Art arts[] = {
      {kCmdLoadConfig, wxART_GO_DOWN},
      {kCmdSendConfig, wxART_GO_UP},
      {kCmdRestart, wxART_REDO},
      {kCmdShutdown, wxART_QUIT},
      {kCmdWakeUp, wxART_GO_FORWARD},
      {kCmdSendMessage, wxART_INFORMATION},
      {kCmdRemoveTerminal, wxART_DELETE},
      {kCmdRenameTerminal, wxART_EDIT},
      {kCmdTakeControl, wxART_GO_TO_PARENT},
      {kCmdSshConnection, wxART_EXECUTABLE_FILE},
      {kCmdRdpConnection, wxART_NEW_DIR},
      {kCmdDisplayConfig, wxART_REPORT_VIEW},
      {kCmdEditConfig, wxART_NORMAL_FILE},
      {kCmdOpenWorkDir, wxART_FOLDER_OPEN},
      {kCmdSignatures, wxART_LIST_VIEW},
      {kCmdAdminToken, wxART_WARNING},
      {kCmdScan, wxART_FIND},
      {kCmdCancelScan, wxART_CROSS_MARK},
      {kCmdStatistics, wxART_HELP_BOOK},
      {kCmdQuit, wxART_CLOSE},
  };
  const wxSize size(24, 24);
  for (const Art& art : arts) {
    if (art.command != command) continue;
    wxBitmap bitmap = wxArtProvider::GetBitmap(art.id, wxART_TOOLBAR, size);
    if (bitmap.IsOk()) return bitmap;
  }
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetBrush(wxBrush(wxColour(0, 0, 128)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRoundedRectangle(1, 1, 22, 22, 4);
  dc.SetTextForeground(*wxWHITE);
  const std::string text = GetCommandLabel(command);
  std::string initial = "?";
  for (char c : text) {
    if (c != '&' && c != ' ') {
      initial = std::string(1, c);
      break;
    }
  }
  const wxSize extent = dc.GetTextExtent(initial);
  dc.DrawText(initial, (24 - extent.x) / 2, (24 - extent.y) / 2);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// A menu-item command back from a toolbar or menu id.
int CommandOf(int id) { return CommandOfMenuItemId(id); }

}  // namespace

CHarbixDlg::CHarbixDlg(Options options)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(options.title), wxDefaultPosition, kMainWindowSize),
      m_options(std::move(options)),
      m_startTime(std::chrono::steady_clock::now()),
      m_nextResourceLog(std::chrono::steady_clock::now()),
      m_timer(this, 1),
      m_workerTimer(this, 2) {
  m_log = g_LogFactory.GetLogger(kMainWindowLoggerName);
  Bind(wxEVT_CLOSE_WINDOW, &CHarbixDlg::OnClose, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
    if (event.GetId() == m_timer.GetId()) OnTimerTick();
    if (event.GetId() == m_workerTimer.GetId()) WaitForWorkers();
  });
}

void CHarbixDlg::DetachNotices() {
  // The receiver may go with the run once the window ended: it is let go
  // of before.
  if (m_options.notices != nullptr && m_noticeSink != nullptr &&
      m_options.notices->Window() == static_cast<IOperationNotices*>(m_noticeSink.get()))
    m_options.notices->SetWindow(nullptr);
  m_options.notices = nullptr;
}

CHarbixDlg::~CHarbixDlg() {
  *m_alive = false;
  DetachNotices();
  m_timer.Stop();
  m_workerTimer.Stop();
  // Whatever way the window goes, the ping thread ends before the tree.
  m_pingList.SetTreeAlive(false);
  if (m_pingThread) m_pingThread->Stop();
  m_pingList.Clear();
}

void CHarbixDlg::BringToFront() {
  if (IsIconized()) Iconize(false);
  Show(true);
  Raise();
}

int CHarbixDlg::ShowMessage(const std::string& text, const std::string& caption, long style) {
  if (m_waitingForWorkers) {
    // While the close waits for the operations no box opens: the window
    // ends as soon as they have ended, which must never happen under a
    // box's own loop. The log keeps the text; a question gets No.
    if (m_log->IsEnabledFor(LOG_LEVEL_WARN))
      m_log->WarnFormat("Not shown while the window closes: %s: %s", caption.c_str(), text.c_str());
    return (style & wxYES_NO) != 0 ? wxNO : (style & wxCANCEL) != 0 ? wxCANCEL : wxOK;
  }
  if (m_options.messageBox) return m_options.messageBox(text, caption, style);
  return ShowToolkitMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style, this);
}

// ---- set-up ----

void CHarbixDlg::CreateControls() {
  auto* panel = new wxPanel(this);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);

  // Left: the tree's caption, the tree, the buttons under it.
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* caption = new wxStaticText(panel, kIdTreeCaption, wxString::FromUTF8(PanelCaptionText(Label(242), false)));
  left->Add(caption, 0, wxLEFT | wxTOP | wxRIGHT, 6);
  m_tree = new CTreeCtrlGroupTerm(panel, kIdFleetTree, wxDefaultPosition, wxSize(330, 400));
  left->Add(m_tree, 1, wxEXPAND | wxALL, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_sendButton = new wxButton(panel, kIdSendButton, wxString::FromUTF8(PanelCaptionText(Label(241), false)));
  m_refreshButton = new wxButton(panel, kIdRefreshButton, wxString::FromUTF8(PanelCaptionText(Label(243), false)));
  buttons->Add(m_sendButton, 0, wxRIGHT, 6);
  buttons->Add(m_refreshButton, 0);
  left->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  columns->Add(left, 0, wxEXPAND);

  // Right: the tab container, the information panel, the proxy lines.
  auto* right = new wxBoxSizer(wxVERTICAL);
  m_tabs = new CTabCtrlConf(panel, kIdTabContainer);
  right->Add(m_tabs, 1, wxEXPAND | wxALL, 6);

  auto* info = new wxFlexGridSizer(4, wxSize(8, 4));
  info->AddGrowableCol(1, 1);
  info->AddGrowableCol(3, 1);
  auto addCaption = [&](int id, UINT label) {
    info->Add(new wxStaticText(panel, id, wxString::FromUTF8(PanelCaptionText(Label(label), true))), 0,
              wxALIGN_CENTER_VERTICAL);
  };
  auto addEdit = [&](int id) {
    auto* edit = new CEditEx(panel, id, std::string(), wxDefaultPosition, wxSize(180, -1), wxTE_READONLY);
    info->Add(edit, 1, wxEXPAND);
    return edit;
  };
  auto addStatic = [&](int id) {
    auto* text = new CStaticEx(panel, id, std::string(), wxDefaultPosition, wxSize(180, -1));
    info->Add(text, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    return text;
  };
  addCaption(1769, 379);
  m_model = addStatic(kIdModelStatic);
  addCaption(1644, 376);
  m_serial = addEdit(kIdSerialEdit);
  addCaption(1553, 373);
  m_mac = addEdit(kIdMacEdit);
  addCaption(1299, 370);
  m_ip = addEdit(kIdIpEdit);
  addCaption(1766, 377);
  m_userNameEdit = addEdit(kIdUserNameEdit);
  addCaption(1768, 366);
  m_upTime = addStatic(kIdUpTimeStatic);
  addCaption(1767, 378);
  m_termInfo = addEdit(kIdTermInfoEdit);
  addCaption(1765, 374);
  m_heartbeat = addStatic(kIdHeartbeatStatic);
  right->Add(info, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  m_sshProxyLine = new wxStaticText(panel, kIdSshProxyLine, "");
  m_vncProxyLine = new wxStaticText(panel, kIdVncProxyLine, "");
  right->Add(m_sshProxyLine, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
  right->Add(m_vncProxyLine, 0, wxEXPAND | wxALL, 6);
  columns->Add(right, 1, wxEXPAND);
  panel->SetSizer(columns);

  m_sendButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PostCommand(kCmdSendConfig); });
  m_refreshButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PostCommand(kIdRefreshButton); });
}

void CHarbixDlg::CreateToolbarAndStatusBar() {
  m_toolbar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
  if (m_toolbar == nullptr) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error("Unable to create the toolbar");
    return;
  }
  m_toolbar->SetToolBitmapSize(wxSize(24, 24));
  for (int command : MainToolbarCommands()) {
    if (command == 0) {
      m_toolbar->AddSeparator();
      continue;
    }
    // A tip taken from the menu's label shows no mnemonic mark.
    const wxString tip = wxControl::RemoveMnemonics(wxString::FromUTF8(GetCommandTip(command)));
    m_toolbar->AddTool(MenuItemIdOf(command), wxString::FromUTF8(GetCommandLabel(command)), ToolImage(command), tip);
  }
  m_toolbar->Realize();

  wxStatusBar* bar = CreateStatusBar(6, wxSTB_DEFAULT_STYLE, kIdStatusBar);
  // The parts end at the listed right edges; the last one takes the rest.
  const std::vector<int> widths = MainStatusBarWidths(0);
  bar->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
  bar->SetMinHeight(kMainStatusBarHeight);
}

bool CHarbixDlg::OnInitDialog() {
  const bool clientServer = g_bClientServerMode != 0;
  CreateControls();
  m_sshProxyLine->SetLabel("");
  m_vncProxyLine->SetLabel("");
  m_sendButton->Enable(false);
  m_refreshButton->Show(clientServer);

  SetTitle(wxString::FromUTF8(m_options.title));

  // The user's switch of the terminal operations, the fleet tree's log
  // level and, standalone, the proxies were taken at the start of the run
  // (ApplyUserRunSettings), for a batch command as for the window. The
  // fleet server session of client-server mode takes the user's proxy.
  if (clientServer) LoadRestSessionSettings();

  CreateToolbarAndStatusBar();
  SetMenuBar(BuildMenuBar(&m_popups).release());
  // The size, now that the bars are in, is set as that of the inside: the
  // window manager adds its frame around it. Under a window manager, a size
  // set for the whole window makes the toolkit hold the window back until
  // the manager has told the size of its frame, and then lay the menu and
  // tool bars out in a window 2 pixels wide (a critical and a warning of
  // the toolkit on standard error at every start).
  // On a screen smaller than the default size, the screen's working area:
  // the pages then scroll instead of running off the screen's edge.
  int screen = wxDisplay::GetFromWindow(this);
  if (screen == wxNOT_FOUND) screen = 0;
  wxSize size = kMainWindowSize;
  size.DecTo(wxDisplay(static_cast<unsigned>(screen)).GetClientArea().GetSize());
  SetClientSize(WindowToClientSize(size));
  RouteMenuItemCommands(this);
  UpdateMainMenuOnOpen(this, [this] { return SelectionMenuEntries(); });
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnCommand(CommandOf(event.GetId()), event.GetExtraLong()); });

  m_model->SetTextColor(0x00800000);  // dark blue (0x00BBGGRR)
  m_upTime->SetTextColor(0x00800000);
  m_heartbeat->SetTextColor(0x00800000);
  m_model->SetText("");
  m_upTime->SetText("");
  m_heartbeat->SetText("");
  for (CEditEx* edit : {m_mac, m_ip, m_userNameEdit, m_termInfo, m_serial}) edit->SetTextColor(0x00FF0000);  // blue
  m_serial->SetText("");

  m_ping = CRegistrySettings::GetUserTerminalsPing();
  m_autoExpand = CRegistrySettings::GetUserListGroupTermAutoExpand();
  m_pollInterval = CRegistrySettings::GetUserQueryServerInterval();
  if (m_options.queryServerInterval >= 0) m_pollInterval = static_cast<unsigned>(m_options.queryServerInterval);
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) {
    m_log->InfoFormat("QueryServerInterval : %u sec.", m_pollInterval);
    m_log->InfoFormat("Group filter : '%s'", m_options.groupFilter.c_str());
  }

  m_tree->Init(m_options.runLoadScript, m_autoExpand, m_options.virtualTermRoots, Label(7), Label(24));
  m_tree->SetMainWindow(this);
  // The loads of client-server mode use the window's fleet server session.
  m_tree->SetServerSession(&RestSession());
  // Renames in client-server mode go to the server away from the GUI
  // thread; the tree takes the name on the answer.
  m_tree->SetRenameServer(std::make_shared<CRestFleetRenameServer>(FleetServer()));
  m_tree->SetAdministrator(g_bQelTermAdmin != 0);
  m_tree->SetMessageBox(
      [this](const std::string& text, const std::string& caption, long style) { ShowMessage(text, caption, style); });
  // Terminals leaving the tree (a reload, a removal): the ping thread and the
  // pages let go of them before they are freed.
  m_tree->SetObjectsRemovedHook([this, alive = m_alive](const std::vector<CConfigurationObject*>& removed) {
    if (!*alive) return;
    if (std::find(removed.begin(), removed.end(), m_tabsTerminal) != removed.end()) m_tabsTerminal = nullptr;
    UpdatePingList();
  });
  m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
    event.Skip();
    OnSelectionChanged();
  });
  m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent&) { OnTreeDoubleClick(wxGetKeyState(WXK_SHIFT)); });
  // The context menu: on an item, and on the empty space around them.
  m_tree->Bind(wxEVT_TREE_ITEM_MENU, [this](wxTreeEvent& event) { BuildTreeContextMenu(event.GetItem()); });
  m_tree->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    // Where the click was: this event comes after the item's own menu has
    // run (on the button press), and the pointer may have left the item
    // for a sub-menu meanwhile. The keyboard's menu key gives no position.
    const wxPoint at = event.GetPosition() == wxDefaultPosition ? wxGetMousePosition() : event.GetPosition();
    int flags = 0;
    const wxTreeItemId item = m_tree->HitTest(m_tree->ScreenToClient(at), flags);
    if (item.IsOk() && (flags & (wxTREE_HITTEST_ONITEM | wxTREE_HITTEST_ONITEMRIGHT | wxTREE_HITTEST_ONITEMINDENT)))
      event.Skip();  // the item's own menu event has it
    else
      BuildTreeContextMenu(wxTreeItemId());
  });
  m_tree->Bind(wxEVT_TREE_KEY_DOWN, [this](wxTreeEvent& event) {
    event.Skip();
    if (event.GetKeyCode() == WXK_DELETE) OnTreeDeleteKey();
  });
  m_tree->Bind(wxEVT_TVN_DD_DROP,
               [this](CTreeDDEvent& event) { OnTreeItemDropped(event.GetItem(), event.GetTarget()); });
  m_tree->Bind(wxEVT_TVN_DD_ENDLABELEDIT,
               [this](CTreeDDEvent& event) { OnTreeItemRenamed(event.GetItem(), event.GetText()); });
  m_tabs->CreatePages(m_tree, m_options.tabPages);
  if (CTabWelcome* welcome = WelcomePage()) {
    welcome->SetClientServerMode(g_bClientServerMode != 0);
    SetSearchResultsTree(welcome->GetSearchTree());
  }

  // The operations' notices come to this window while it stands.
  if (m_options.operationsHost != nullptr) m_windowId = m_options.operationsHost->NewWindowId();
  if (m_options.notices != nullptr) m_options.notices->SetWindow(&Notices());

  // The tree's loads: the timer leaves the tree alone while one runs, and
  // an exit waiting for one is asked for again when it ends.
  m_tree->SetNotifyWindowNumber(m_windowId.value);
  m_tree->SetLoadStateHook([this](bool running) {
    if (running) {
      m_treeLoading = true;
      return;
    }
    // A standalone tree comes from the fleet map once a load of it has
    // filled the tree, not before: only then may an exit write it back.
    if (g_bClientServerMode == 0 && m_tree->LastLoadEnded()) m_treeLoadedFromMap = true;
    TreeLoadEnded();
  });
  if (!m_saveTreeState) m_saveTreeState = [this] { SaveTreeStateShowingProgress(); };
  // Standalone: the fleet saved at the last exit (the fleet map) and the
  // virtual terminals of the command line, loaded once here.
  if (!clientServer) {
    int initialLoad = 1;
    m_tree->ReloadTree(&initialLoad);
  }

  UpdateVersionStatus();
  UpdateStatusPartZero();
  m_timer.Start(kTimerPeriodMs);
  SetExpertStatus(g_bQelTermAdmin != 0);
  if (clientServer) SetStatusPartText(3, GetServerUrl());
  const wxTreeItemId defaultGroup = m_tree->GetDefaultGroupItemHandle();
  if (defaultGroup.IsOk()) m_tree->SelectItem(defaultGroup);

  UpdatePingList();
  CPingThread::Options ping;
  ping.testGetConfig = CRegistrySettings::GetUserTestGetConfigEnabled() != 0;
  ping.testGetConfigInterval = CRegistrySettings::GetUserTestGetConfigInterval();
  ping.startConfigRead = [this](CConfigurationTerminal& terminal, std::uintptr_t item) {
    StartDueConfigRead(terminal, item);
  };
  m_pingThread = std::make_unique<CPingThread>(m_pingList, std::move(ping));
  m_pingThread->SetPingEnabled(m_ping != 0);
  if (!m_pingThread->Start() && m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error("Unable to start the ping thread");

  StartLoginOrDiscovery();
  RestorePosition();
  Layout();
  UpdateToolStates();
  return true;
}

// ---- position ----

void CHarbixDlg::RestorePosition() {
  CRegistry key(HKEY_CURRENT_USER, kPositionKey, nullptr, KEY_READ);
  if (!key.Open(FALSE)) return;
  int left = 0;
  int top = 0;
  if (key.QueryValue("Left", left) && key.QueryValue("Top", top)) {
    // Only a position that still lies on a display.
    const wxRect screen = wxGetClientDisplayRect();
    if (screen.Contains(wxPoint(left + 20, top + 20))) Move(left, top);
  }
}

void CHarbixDlg::SavePosition() {
  const wxPoint position = GetPosition();
  CRegistry key(HKEY_CURRENT_USER, kPositionKey);
  if (!key.Open(TRUE) || !key.SetValue("Left", static_cast<int>(position.x)) ||
      !key.SetValue("Top", static_cast<int>(position.y)))
    ShowMessage("Enregistrement de la configuration impossible.", "Erreur", wxOK | wxICON_ERROR);
}

// ---- commands ----

void CHarbixDlg::UpdateTitle() {
  std::string title = MainWindowUserTitle(g_bClientServerMode, m_userName, g_bQelTermAdmin != 0);
  // A run without the server's certificate check keeps saying so.
  if (IsRunInsecureSSL()) title += " [insecure SSL]";
  SetTitle(wxString::FromUTF8(title));
}

std::vector<MenuEntry> CHarbixDlg::SelectionMenuEntries() const {
  const CommandContext context = CurrentCommandContext();
  // The selected item's names, as its context menu gives them.
  CommandNames names;
  const wxTreeItemId selected = m_tree != nullptr ? m_tree->GetSelection() : wxTreeItemId();
  if (selected.IsOk()) {
    const CConfigurationObject* object = m_tree->GetItemObject(selected);
    names = MenuNamesFor(context.node, m_tree->GetItemNamingText(selected),
                         object != nullptr ? object->GetName() : std::string());
  }
  return BuildMainMenuEntries(context, names);
}

CommandContext CHarbixDlg::CurrentCommandContext() const {
  return ContextForNode(m_tree != nullptr ? m_tree->GetSelection() : wxTreeItemId());
}

void CHarbixDlg::UpdateToolStates() {
  if (m_toolbar == nullptr) return;
  const CommandContext context = CurrentCommandContext();
  for (int command : MainToolbarCommands()) {
    if (command != 0) m_toolbar->EnableTool(MenuItemIdOf(command), GetCommandState(command, context));
  }
}

void CHarbixDlg::UpdateCommandStates() {
  if (wxMenuBar* bar = GetMenuBar()) UpdateMainMenu(bar, SelectionMenuEntries());
  UpdateToolStates();
}

void CHarbixDlg::OnSelectionChanged() {
  if (m_shuttingDown) return;
  UpdateCommandStates();
  // The pages are stored into the terminal that loses the selection (while
  // it is still in the fleet), then loaded from the new selection.
  if (m_tabsTerminal != nullptr && m_tree->Objects().Contains(m_tabsTerminal)) {
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Saving tabs...");
    if (m_tabsTerminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX)
      m_tabs->LoadConfigTerminalLinux(m_tabsTerminal, CTabCtrlConf::ControlsToConfig);
    else
      m_tabs->LoadConfigTerminalWindows(m_tabsTerminal, CTabCtrlConf::ControlsToConfig);
  }
  m_tabsTerminal = nullptr;
  const wxTreeItemId selected = m_tree->GetSelection();
  CConfigurationObject* object = m_tree->GetItemObject(selected);
  if (!m_tree->IsTerminal(selected)) ClearTerminalInfoPanel();
  if (m_tree->IsTerminal(selected)) {
    if (auto* terminal = dynamic_cast<CConfigurationTerminal*>(object)) {
      FillTerminalInfoPanel(*terminal);
      ReloadTabs(selected);
    }
  } else if (m_tree->IsHomeItem(selected) || !selected.IsOk()) {
    m_tabs->DisableAllTabs();
  } else if (m_tree->IsTemplate(selected)) {
    m_tabs->LoadConfigTemplate(dynamic_cast<CConfigurationTemplate*>(object), CTabCtrlConf::ConfigToControls);
  } else if (m_tree->IsGroup(selected)) {
    m_tabs->LoadConfigGroup(dynamic_cast<CConfigurationGroup*>(object), CTabCtrlConf::ConfigToControls);
  } else {
    m_tabs->DisableAllTabs();
  }
  ShowSelectionInformation(selected);
}

void CHarbixDlg::OnTabConfigChanged() {
  const wxTreeItemId selected = m_tree->GetSelection();
  auto* terminal =
      m_tree->IsTerminal(selected) ? dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(selected)) : nullptr;
  if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
    m_log->DebugFormat("--------- Terminal Conf has changed. %s -------------",
                       terminal != nullptr ? terminal->GetDisplayLabel().c_str() : "");
  if (terminal == nullptr) return;
  if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
    m_log->DebugFormat("%s OldStatus:%08lX", terminal->GetDisplayLabel().c_str(),
                       static_cast<unsigned long>(terminal->GetStatus()));
  terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
    m_log->DebugFormat("%s NewStatus:%08lX", terminal->GetDisplayLabel().c_str(),
                       static_cast<unsigned long>(terminal->GetStatus()));
}

// ---- timer ----

void CHarbixDlg::OnTimerTick() {
  if (m_shuttingDown) return;
  ++m_timerTicks;
  const auto now = std::chrono::steady_clock::now();
  // 1. Resource usage.
  if (CRegistrySettings::GetUserDumpResourcesEnabled() != 0 && now >= m_nextResourceLog) {
    const DWORD interval = CRegistrySettings::GetUserDumpResourcesInterval();
    if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->DebugFormat("Dumping resources (interval:%u secs)...", interval);
    m_nextResourceLog = now + std::chrono::seconds(interval);
    const auto upTime = std::chrono::duration_cast<std::chrono::seconds>(now - m_startTime).count();
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
      m_log->Info(ResourceUsageLine(CountOpenDescriptors(), static_cast<unsigned>(upTime)).c_str());
  }
  // 2. The fleet server's poll, in client-server mode, once the first login
  // has been asked for and while no login runs: before the login ends there
  // is no session, and the poll's answer would tell the user of a session
  // lost (a start slow enough for a tick to come before the window is
  // shown), or, reaching the server once the login has ended, load the tree
  // a second time beside the load the login's own poll starts. An exit
  // waiting for the tree load is asked for again on each tick instead.
  if (g_bClientServerMode != 0 && m_exitPending) {
    PostCommand(kCmdQuit, kResumeDeferredExit);
  } else if (g_bClientServerMode != 0 && !m_options.noServerSessionWork && m_loginRequests > 0 && !IsLoginRunning() &&
             (now >= m_nextPoll || m_forcePoll)) {
    // A tick that comes while the poll's request or box is open.
    if (IsPollRunning()) return;
    PollServer(now);
    if (m_shuttingDown) return;
    if (m_forcedClosePending && m_serverDialogs == 0) {
      m_forcedClosePending = false;
      Exit(false);
      return;
    }
  }
  m_forcePoll = false;

  // 3. Status bar, icons, the selected terminal, the send button.
  UpdateStatusPartZero();
  if (!m_treeLoading) {
    m_tree->RefreshStatusIcons(m_tree->GetHomeItem());
    UpdatePingList();
  }
  const wxTreeItemId selected = m_tree->GetSelection();
  if (m_tree->IsTerminal(selected)) {
    if (auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(selected))) {
      const DWORD status = terminal->GetStatus();
      const CShownTerminalStatus::Tick tick = m_shownStatus.Seen(status);
      if (tick.reloadsPages) {
        if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
          m_log->InfoFormat(
              "Terminal status '%s' has just been loaded or busy status changed ('%s' --> '%s') --> refreshing tabs",
              terminal->GetDisplayLabel().c_str(), StatusFlagsToText(tick.shown, FALSE).c_str(),
              StatusFlagsToText(status, FALSE).c_str());
        // Only pages left greyed are reloaded with a change waiting: one
        // typed since on a page the fill left editable is stored first
        // (a greyed page stores nothing).
        if ((status & STATUS_CONFIG_CHANGED) != 0) SaveTabs(selected);
        ReloadTabs(selected);
        FillTerminalInfoPanel(*terminal);
      }
      if (tick.changed || tick.reloadsPages) {
        m_sendButton->Enable(SendButtonEnabledFromStatus(status));
        UpdateToolStates();
      }
    }
  }
  UpdateWelcomeSearchButtons();
}

CTabWelcome* CHarbixDlg::WelcomePage() const {
  return m_tabs != nullptr ? dynamic_cast<CTabWelcome*>(m_tabs->GetPage(TabPage::Welcome)) : nullptr;
}

void CHarbixDlg::UpdateWelcomeSearchButtons() {
  CTabWelcome* welcome = WelcomePage();
  if (welcome == nullptr) return;
  const CommandContext context = CurrentCommandContext();
  welcome->UpdateSearchButtons(GetCommandState(kCmdScan, context) != 0, GetCommandState(kCmdCancelScan, context) != 0);
}

void CHarbixDlg::UpdateStatusPartZero() {
  ScanReportTick(m_scanReport, m_scanner.IsIdle(), m_scanResults.FoundCount(), m_searchTree, GetInterfaceLanguage());
  StatusPartZeroState state;
  state.clientServer = g_bClientServerMode != 0;
  state.treeLoading = m_treeLoading;
  state.scanIdle = m_scanner.IsIdle();
  state.scanRunning = m_scanner.GetRunning();
  state.scanFinished = m_scanner.GetFinished();
  state.scanAddresses = m_scanner.GetAddressCount();
  state.scanPorts = m_scanner.GetPortCount();
  state.scanCancelRequested = m_scanCancel;
  state.lastScanFound = m_scanReport.lastFound;
  state.loginWaiting = m_loginWaiting;
  state.loginServer = m_loginServerUrl;
  state.loginUser = m_loginUser;
  SetStatusPartText(0, StatusPartZeroText(state));
}

void CHarbixDlg::FillTerminalInfoPanel(const CConfigurationTerminal& terminal) {
  m_model->SetText(ModelFieldText(terminal.GetModelName(), terminal.GetOsMajor(), terminal.GetOsMinor()));
  m_mac->SetText(terminal.GetMACAddress());
  m_ip->SetText(terminal.GetActiveIPAddress());
  m_userNameEdit->SetText(terminal.GetUserName());
  const DWORD status = terminal.GetStatus();
  m_shownStatus.PanelShown(status);
  m_upTime->SetText(terminal.GetUpTime());
  ShowTerminalInfo(terminal.GetSSHInfos());
  m_serial->SetText(terminal.GetSerialNumber());
  // In the display form of the other dates the console shows (the
  // terminal information's system date, the Welcome page).
  m_heartbeat->SetText(FormatDateText(terminal.GetLastHeartbeat()));
  m_sendButton->Enable(SendButtonEnabledFromStatus(status));
}

void CHarbixDlg::ShowTerminalInfo(const std::string& info) {
  // One line in the field; all of it, a line each, in its tooltip.
  m_termInfo->SetText(TerminalInfoFieldText(info));
  const std::string tip = TerminalInfoTipText(info);
  if (tip.empty())
    m_termInfo->UnsetToolTip();
  else
    m_termInfo->SetToolTip(wxString::FromUTF8(tip));
}

void CHarbixDlg::ReloadTabs(const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Reloading tabs...");
  // The pages read the status as they load: they show the word they began
  // with, or a later one (the next tick compares with the first). Whether
  // the fill left a page greyed is what the pages did, whatever the word
  // says as they end.
  const DWORD before = terminal->GetStatus();
  if (m_tree->IsTerminalLinux(item)) m_tabs->LoadConfigTerminalLinux(terminal, CTabCtrlConf::ConfigToControls);
  if (m_tree->IsTerminalWindows(item)) m_tabs->LoadConfigTerminalWindows(terminal, CTabCtrlConf::ConfigToControls);
  if (item == m_tree->GetSelection()) {
    m_tabsTerminal = terminal;
    m_shownStatus.PagesLoaded(before, m_tabs->LastTerminalLoadGreyed());
  }
}

void CHarbixDlg::SaveTabs(const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Saving tabs...");
  if (m_tree->IsTerminalLinux(item)) m_tabs->LoadConfigTerminalLinux(terminal, CTabCtrlConf::ControlsToConfig);
  if (m_tree->IsTerminalWindows(item)) m_tabs->LoadConfigTerminalWindows(terminal, CTabCtrlConf::ControlsToConfig);
}

void CHarbixDlg::UpdateVersionStatus() {
  SetStatusPartText(
      4, VersionStatusText(g_bClientServerMode, m_tree != nullptr ? m_tree->m_serverProductVersion : std::string()));
  const CSSHProxySettings proxies = GetSSHProxySettings();
  m_sshProxyLine->SetLabel(wxString::FromUTF8(SshProxyLineText(
      proxies.sshProxyType, proxies.sshProxyHost, proxies.sshProxyPort,
      GetProxyTypeFullName(proxies.sshProxyType, CRegistrySettings::GetUserProxyHttpConnectionType()))));
  m_vncProxyLine->SetLabel(wxString::FromUTF8(VncProxyLineText(proxies.vncProxyHost, proxies.vncProxyPort)));
}

void CHarbixDlg::SetStatusPartText(int part, const std::string& text) {
  if (wxStatusBar* bar = GetStatusBar()) {
    const wxString value = wxString::FromUTF8(text);
    if (bar->GetStatusText(part) == value) return;
    bar->SetStatusText(value, part);
    if (part == 0) {
      // The first part is as wide as its text (with the margins the bar
      // draws it within), so that no count is cut off.
      constexpr int kTextMargins = 16;
      const std::vector<int> widths = MainStatusBarWidths(bar->GetTextExtent(value).x + kTextMargins);
      if (bar->GetStatusWidth(0) != widths[0]) bar->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    }
  }
}

std::string CHarbixDlg::GetStatusPartText(int part) const {
  if (wxStatusBar* bar = GetStatusBar()) return bar->GetStatusText(part).utf8_string();
  return std::string();
}

void CHarbixDlg::SetExpertStatus(bool admin) { SetStatusPartText(1, ExpertStatusText(admin)); }

void CHarbixDlg::UpdatePingList() {
  std::vector<CPingTerminalList::Terminal> terminals;
  for (CConfigurationObject* object : m_tree->Objects().Objects()) {
    auto* terminal = dynamic_cast<CConfigurationTerminal*>(object);
    if (terminal != nullptr && terminal->m_treeItem != 0) terminals.push_back({terminal, terminal->m_treeItem});
  }
  const bool same =
      terminals.size() == m_pingTerminals.size() &&
      std::equal(terminals.begin(), terminals.end(), m_pingTerminals.begin(),
                 [](const auto& a, const auto& b) { return a.terminal == b.terminal && a.item == b.item; });
  if (same) return;
  m_pingList.Set(terminals);
  m_pingTerminals = std::move(terminals);
}

// ---- exit ----

void CHarbixDlg::TreeLoadEnded() {
  m_treeLoading = false;
  if (m_treeLoadCancel) {
    m_treeLoadCancel = false;
    PostCommand(kCmdQuit, kResumeDeferredExit);
  }
}

void CHarbixDlg::OnClose(wxCloseEvent& event) {
  if (m_shuttingDown) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  // The close box asks like the exit command; a close the system forces
  // (the session ends, a close request) does not wait for an answer.
  if (event.CanVeto()) {
    event.Veto();
    Exit(true);
  } else {
    Exit(false);
  }
}

void CHarbixDlg::Exit(bool ask) {
  if (m_shuttingDown) return;
  // Quit, the close box or the system's close while the login waits for
  // the server: the login is given up and the console ends, as the login's
  // Cancel ends it.
  if (GiveUpWaitingLogin()) return;
  ExitState state;
  state.questionOpen = m_questionOpen || m_serverDialogs > 0;
  state.treeLoading = m_treeLoading;
  state.exitPending = m_exitPending;
  state.scanRunning = !m_scanner.IsIdle();
  // The scanner may run another scan since (none of the window's own: those
  // clear the flag); the discovery broadcast is the one without addresses.
  state.startUpDiscovery = m_startUpDiscovery && m_scanner.GetAddressCount() == 0;
  if (!ask && m_serverDialogs > 0) {
    // A close the system forces while the login or a poll box is open: the
    // login is cancelled (which ends the window), a box ends the window when
    // it closes.
    m_forcedClosePending = true;
    CloseLoginDialog();
    return;
  }
  if (!ask && !state.questionOpen) {
    // A forced close: the scan and the tree load are told to stop and the
    // exit goes on.
    m_scanner.Cancel();
    m_treeLoadCancel = true;
    m_tree->m_loadCancel = 1;
    m_exitPending = false;
    Shutdown();
    return;
  }
  switch (DecideExitStep(state)) {
    case ExitStep::Ignore: return;
    case ExitStep::DeferForLoad:
      m_exitPending = true;
      m_treeLoadCancel = true;
      m_tree->m_loadCancel = 1;
      ShowMessage(Label(143), Label(121), wxOK | wxICON_WARNING);
      PostCommand(kCmdQuit, kResumeDeferredExit);
      return;
    case ExitStep::BlockedByScan:
      m_exitPending = false;
      ShowMessage(Label(148), Label(121), wxOK | wxICON_WARNING);
      return;
    case ExitStep::Ask: break;
  }
  // The deferred exit is handled here, whatever the answer.
  const bool deferred = m_exitPending;
  m_exitPending = false;
  m_questionOpen = true;
  // The question says when terminal operations still run: the console
  // ends only once they have ended.
  const int answer =
      ShowMessage(ExitQuestionText(Label(149), RunningOperationCount()), Label(122), wxYES_NO | wxICON_QUESTION);
  m_questionOpen = false;
  if (answer != wxYES) {
    // The console goes on after an exit that waited for a tree load and
    // cut it short: the next tick loads the tree again, whole, as a
    // refresh with Shift does (a standalone load is never cut short).
    if (deferred && g_bClientServerMode != 0) {
      m_forcePoll = true;
      m_initialLoad = 1;
    }
    return;
  }
  Shutdown();
}

void CHarbixDlg::Shutdown(bool logout) {
  // Shift and Ctrl are read as the quit is confirmed, before any box of the
  // exit (the position's, the log-out's) can take the keyboard's state away.
  const bool shiftAndCtrl = IsKeyDown(WXK_SHIFT) && IsKeyDown(WXK_CONTROL);
  m_shuttingDown = true;
  m_timer.Stop();
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Main window closing");
  // The tab pages of the terminal selected so far are stored into it.
  const wxTreeItemId selected = m_tree->GetSelection();
  if (selected.IsOk()) SaveTabs(selected);
  const wxTreeItemId home = m_tree->GetHomeItem();
  if (home.IsOk()) m_tree->SelectItem(home);
  if (logout) LogoutAtExit();
  SavePosition();
  if (shiftAndCtrl) {
    // A close that cannot wait (a close request, the end of the session)
    // comes here while a load may still run: a tree whose load has not
    // ended is never written, the map stays as it was.
    if (ShouldSaveTreeState(true, g_bClientServerMode, m_treeLoadedFromMap, m_treeLoading) && m_saveTreeState) {
      m_saveTreeState();
    } else if (g_bClientServerMode == 0 && (m_treeLoading || !m_treeLoadedFromMap)) {
      if (m_log->IsEnabledFor(LOG_LEVEL_WARN))
        m_log->Warn("The fleet map is left as it was: the tree's load from it has not ended");
    } else if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) {
      m_log->Info("The tree was not loaded from the fleet map: its state is not written to it");
    }
  }
  g_bStopThreads = 1;
  // A tree load that has not handed its document over yet gives it up.
  m_tree->StopLoadThread();
  // The ping thread first: it reads the terminals that the tree frees.
  m_pingList.SetTreeAlive(false);
  if (m_pingThread) m_pingThread->Stop();
  m_pingList.Clear();
  m_pingTerminals.clear();
  m_scanner.Cancel();
  const auto now = std::chrono::steady_clock::now();
  m_workerDeadline = now + m_options.workerWait;
  m_requestDeadline = now + kRequestsAtExitWait;
  if (RunningOperationCount() > 0) {
    // The window stays in sight, taking no input, and says what the exit
    // waits for until the operations have ended.
    Disable();
  } else {
    Hide();
  }
  m_waitingForWorkers = true;
  WaitForWorkers();
}

void CHarbixDlg::SaveTreeStateShowingProgress() {
  constexpr auto kMoment = std::chrono::milliseconds(500);
  constexpr UINT kLabelSavingFleet = 1093;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<wxProgressDialog> progress;
  int shown = 0;
  std::string reason;
  const int saved = m_tree->SaveTreeState(
      [&](int written, int total) {
        if (!progress) {
          if (std::chrono::steady_clock::now() - start < kMoment) return;
          progress = std::make_unique<wxProgressDialog>(
              GetTitle(),
              wxString::FromUTF8(FormatLabelText(GetInterfaceLanguage(), 0, kLabelSavingFleet, written, total)), total,
              this, wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
        }
        // A step of a hundredth is enough for the eye.
        if (written != total && written - shown < std::max(1, total / 100)) return;
        shown = written;
        progress->Update(std::min(written, total), wxString::FromUTF8(FormatLabelText(
                                                       GetInterfaceLanguage(), 0, kLabelSavingFleet, written, total)));
      },
      &reason);
  progress.reset();
  // The user asked to keep the fleet: a save that failed is said, with why.
  if (saved == 0) ShowMessage(FleetNotSavedText(reason), Label(120), wxOK | wxICON_ERROR);
}

int CHarbixDlg::RunningOperationCount() const {
  int running = 0;
  for (CConfigurationObject* object : m_tree->Objects().Objects()) {
    auto* terminal = dynamic_cast<CConfigurationTerminal*>(object);
    // A worker that holds the terminal without an operation counts too.
    if (terminal != nullptr && terminal->IsInUse()) ++running;
  }
  return running;
}

void CHarbixDlg::WaitForWorkers() {
  // The workers hand their notices to this thread: the wait runs from the
  // event loop, so they can finish. The fleet server's requests still
  // running are waited for too, at most as long as the log-out.
  const auto now = std::chrono::steady_clock::now();
  const int operations = RunningOperationCount();
  const bool workers = operations > 0 || !m_scanner.IsIdle();
  const bool requests = CFleetServer::RunningRequests() > 0 && now < m_requestDeadline;
  if ((workers && now < m_workerDeadline) || requests) {
    if (IsShown()) {
      const std::string text = ExitWaitStatusText(operations);
      if (operations > 0 && GetStatusPartText(0) != text) SetStatusPartText(0, text);
    }
    if (!m_workerTimer.IsRunning()) m_workerTimer.Start(50);
    return;
  }
  m_workerTimer.Stop();
  Hide();
  if (CFleetServer::RunningRequests() > 0 && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
    m_log->ErrorFormat("Fleet server requests still running at exit: %d", CFleetServer::RunningRequests());
  if (workers) {
    // Terminal objects still in use by a worker must not be freed: the
    // tree stays allocated until the process ends.
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->Error("Terminal operations still running at exit: the fleet tree is left allocated");
    DetachNotices();
    if (m_options.ended) m_options.ended();
    return;
  }
  FinishShutdown();
}

void CHarbixDlg::FinishShutdown() {
  m_scanner.WaitIdle(std::chrono::seconds(5));
  // The items and their objects go now, while the window still stands.
  m_tree->DeleteAllItems();
  // The SSH agent started for the script transport ends with the process's
  // transport, by its process id.
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Main window closed");
  DetachNotices();
  std::function<void()> ended = std::move(m_options.ended);
  Destroy();
  if (ended) ended();
}
