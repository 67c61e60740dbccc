// The console's main window: the fleet tree on the left with the send
// button under it, the configuration tab container on the right with the
// information panel under it, the toolbar on top, the six-part status bar
// at the bottom and the menu bar from the command tables. It owns the ping
// thread, runs the 500 ms timer and ends the run through its exit command.
//
// A frame rather than a dialog: the toolkit's dialogs cannot hold a menu
// bar.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "commonlib/stringlist.h"
#include "console/app/commandhelpers.h"
#include "console/app/commands/commanddialogs.h"
#include "console/app/dispatchrules.h"
#include "console/app/mainwindowrules.h"
#include "console/app/scanresults.h"
#include "console/operations/fleetserver.h"
#include "console/operations/operationnotices.h"
#include "console/operations/pingthread.h"
#include "console/operations/termscanner.h"
#include "console/ui/commandmenus.h"
#include "console/ui/rules/choosegroupsrules.h"
#include "console/ui/tabs/tabpages.h"
#include "platform/wintypes.h"

class CAppOperationNotices;
struct CAgentInstallRequest;
class CConfigurationObject;
class CConfigTreeItem;
class CConfigurationTemplate;
class IGroupActionReporter;
class ICommandWindow;
enum class WindowDialog;
struct CChosenGroup;
struct CGroupProperties;
class CGroupActionProgress;
struct CPackageFilter;
struct CTerminalList;
class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class COperationsHost;
class CEditEx;
class CHarbixDialog;
class CScanPropertiesDlg;
class CLogger;
class CRestSession;
class CStaticEx;
class CTabCtrlConf;
class CTabWelcome;
class CTreeCtrlGroupTerm;
struct CStatisticsPageResult;
class CTreeCtrlTermSearch;
class CUserPasswordDlg;
class CWndTip;
class wxButton;
class wxStaticText;
class wxDialog;
class wxToolBar;

// Control ids of the window.
enum : int {
  kIdTreeCaption = 1407,
  kIdFleetTree = 1000,
  kIdTabContainer = 1001,
  kIdSendButton = 1409,
  kIdRefreshButton = 1599,
  kIdSshProxyLine = 1509,
  kIdVncProxyLine = 1511,
  kIdMacEdit = 1009,
  kIdIpEdit = 1010,
  kIdUserNameEdit = 1345,
  kIdTermInfoEdit = 1019,
  kIdSerialEdit = 1020,
  kIdModelStatic = 1022,
  kIdUpTimeStatic = 1027,
  kIdHeartbeatStatic = 1346,
  kIdStatusBar = 12345,
  kCmdWindowTitle = 1764,
  // The first login after the start (client-server mode).
  kCmdFirstLogin = 1760,
};

class CHarbixDlg : public wxFrame {
 public:
  // How a message box is shown: returns wxYES, wxNO or wxOK. Tests replace
  // it so that nothing waits for a click.
  using MessageBoxFunction = std::function<int(const std::string& text, const std::string& caption, long style)>;

  struct Options {
    std::string title;             // the title of the start-up
    std::string groupFilter;       // the command line's GroupFilter
    int queryServerInterval = -1;  // the command line's value; -1: the setting's
    CStringArray virtualTermRoots;
    int runLoadScript = 0;
    MessageBoxFunction messageBox;  // empty: wxMessageBox
    // Answers a command's question or dialog (commands/commanddialogs.h) in
    // place of the user: true (OK, Yes) or false (Cancel, No) with the
    // answer in the request, or nothing, and the real box or dialog opens.
    // The request holds what the window fills the dialog with. Tests answer
    // without a click.
    std::function<std::optional<bool>(CommandDialogRequest& request)> dialogRequest;
    // Shows the scan parameters dialog and returns IDOK or IDCANCEL; empty:
    // the dialog's DoModal. Tests answer without a click.
    std::function<int(CScanPropertiesDlg& dialog)> scanDialog;
    // Shows a context menu and returns the chosen command (0: none); empty:
    // the pop-up menu at the cursor. Tests choose without a click.
    std::function<int(const std::vector<MenuEntry>& entries)> contextMenu;
    // Why the TLS layer could not be set up at start (empty: it was).
    std::string tlsInitError;
    // How long the exit waits for the terminal operations still running
    // before it frees the tree.
    std::chrono::milliseconds workerWait{std::chrono::seconds(60)};
    // Called once the window has ended (after its tree was freed).
    std::function<void()> ended;
    // Page objects of other classes for the tab container (tests).
    TabPageMaker tabPages;
    // The operations host that runs the terminals' operations (not owned;
    // none: the terminals keep the workers they were given).
    COperationsHost* operationsHost = nullptr;
    // The application's receiver of the host's notices: the window takes
    // them over while it stands (not owned; may be null).
    CAppOperationNotices* notices = nullptr;
    // Starts external programs (ping, viewers); empty: LaunchProgram.
    ProgramLauncher launcher;
    // Tests of client-server commands that log the window's session in
    // themselves and build their own fleet: no login at start and no poll
    // of the fleet server (so no tree load replaces their fleet).
    bool noServerSessionWork = false;
    // What a template command's tree reload does; empty: the tree's
    // ReloadTree. Tests whose fleet the server does not hold count them.
    std::function<void()> treeReload;
    // Shows the window's own dialogs (preferences, proxy information, about,
    // help and the USB device list) and returns IDOK or IDCANCEL; empty:
    // their DoModal. The commands' dialogs go through dialogRequest. Tests
    // answer without a click.
    std::function<int(CHarbixDialog& dialog)> dialog;
    // Shows the login dialog (filled with the user name, and after a
    // refusal with the password too) and returns IDOK with the fields set,
    // or IDCANCEL; empty: its DoModal. Tests answer without a click.
    std::function<int(CUserPasswordDlg& dialog)> loginDialog;
    // The wall clock of the automatic save; empty: the system's. Tests move
    // it on instead of waiting.
    std::function<std::chrono::system_clock::time_point()> wallClock;
    // Called with the tip shown while a template's files are fetched from
    // its terminal (tests look at it).
    std::function<void(CWndTip& tip)> fetchTip;
    // ---- external tools (mainwindowtools.cpp) ----
    // Whether a key (WXK_SHIFT, WXK_CONTROL) is held; empty: the keyboard's
    // state. Tests hold keys without a keyboard.
    std::function<bool(int keyCode)> keyDown;
    // Installs the agent on a machine without an agent; empty:
    // InstallAgentWithoutAgent. Tests put stand-in tools in the request.
    std::function<bool(const CAgentInstallRequest& request, const std::string& password, std::string* errorText)>
        agentInstaller;
    // Called with every command that reached the handler table, and
    // whether a handler took it (tests check that none is left out).
    std::function<void(int command, bool handled)> dispatched;
  };

  explicit CHarbixDlg(Options options);
  ~CHarbixDlg() override;

  // The set-up: controls, bars, menus, tree, timer and ping thread.
  bool OnInitDialog();
  // Shows the window in front of the others (a later start asked for it).
  void BringToFront();

  // ---- parts ----
  CTreeCtrlGroupTerm* Tree() const { return m_tree; }
  CTabCtrlConf* Tabs() const { return m_tabs; }
  // Null when a test put a page of another class there.
  CTabWelcome* WelcomePage() const;
  wxToolBar* Toolbar() const { return m_toolbar; }
  wxButton* SendButton() const { return m_sendButton; }
  CTerminalScanner& Scanner() { return m_scanner; }
  const CMenuPopupList& MenuPopups() const { return m_popups; }

  // ---- the tree load (client-server mode) ----
  void SetTreeLoadRunning(bool running) { m_treeLoading = running; }
  bool IsTreeLoadRunning() const { return m_treeLoading; }
  bool IsTreeLoadCancelled() const { return m_treeLoadCancel; }
  // A tree load ended; one cancelled by a pending exit asks for the exit
  // again.
  void TreeLoadEnded();
  bool IsExitPending() const { return m_exitPending; }
  // Whether the tree came from the fleet map (only such a tree is written
  // back to it at exit).
  void SetTreeLoadedFromMap(bool loaded) { m_treeLoadedFromMap = loaded; }
  // Writes the tree's folder state into the fleet map.
  void SetTreeStateSaver(std::function<void()> save) { m_saveTreeState = std::move(save); }

  // ---- commands ----
  // Every command of the menus, the toolbar and posted notifications; the
  // parameter is the tree item of the notifications that carry one.
  void OnCommand(int command, std::int64_t parameter = 0);
  // Queues a command to the window.
  void PostCommand(int command, std::int64_t parameter = 0);
  // The node commands act on instead of the selection (0: none).
  void SetCommandItem(const wxTreeItemId& item);
  std::uintptr_t GetCommandItem() const { return m_commandItem; }
  // The window's id with the operations host (unset without a host).
  OperationWindowId WindowId() const { return m_windowId; }
  // The receiver of the operations' notices on the GUI thread.
  IOperationNotices& Notices();

  // Shows a failure box on the GUI thread later (any thread).
  void ShowFailureLater(const std::string& text, const std::string& caption, long style);

  // ---- command helpers (mainwindowhelpers.cpp) ----
  BOOL CheckTemplateNamespaces(const CConfigTreeItem& tree, std::string& errorText);

  // ---- tree notifications ----
  void OnTreeDoubleClick(bool shift);
  // The context menu of a fleet-tree node (none: the empty space); the
  // node becomes the command item, and the chosen command runs after the
  // menu has closed. Returns the chosen command, or 0.
  int BuildTreeContextMenu(const wxTreeItemId& node);
  void OnTreeDeleteKey();
  void OnTreeItemDropped(const wxTreeItemId& item, const wxTreeItemId& target);
  void OnTreeItemRenamed(const wxTreeItemId& item, const std::string& text);

  // ---- timer (the periodic work) ----
  void OnTimerTick();
  void FillTerminalInfoPanel(const CConfigurationTerminal& terminal);
  // The terminal information field and its tooltip.
  void ShowTerminalInfo(const std::string& info);
  // A selection that is no terminal: the information fields empty, the send
  // button off (mainwindowterminalinfo.cpp).
  void ClearTerminalInfoPanel();
  void ReloadTabs(const wxTreeItemId& item);
  void SaveTabs(const wxTreeItemId& item);
  void UpdateVersionStatus();
  // Status bar part 0: the tree load or the scanner.
  void UpdateStatusPartZero();
  void SetStatusPartText(int part, const std::string& text);
  std::string GetStatusPartText(int part) const;
  void SetExpertStatus(bool admin);
  // The window title for the logged-in user (command 1764).
  void UpdateTitle();
  void SetLoggedInUser(const std::string& user) { m_userName = user; }

  // The current selection as the command tables see it.
  CommandContext CurrentCommandContext() const;

  // ---- scans ----
  // Starts the scanner (the first address in network byte order) with the
  // found-terminal handlers and adds the search entry; false when a scan
  // still runs or its thread could not start.
  bool StartScan(int broadcast, std::uint32_t firstAddress, unsigned count, const std::string& ports);
  // kCmdScan: the scan parameters dialog, then the scan.
  void ScanNetwork();
  // kCmdCancelScan: a running range scan stops at its next address.
  void CancelScan();
  // The search page's results tree (not owned; none: nothing is listed).
  void SetSearchResultsTree(CTreeCtrlTermSearch* tree) { m_searchTree = tree; }

  // ---- fleet server ----
  // The fleet server session (made at first use).
  CRestSession& RestSession();
  // The typed fleet server calls over the window's session.
  CFleetServer FleetServer();
  // kCmdStatistics: the terminal statistics page.
  void OpenStatisticsPage();
  void StatisticsPageOpened(const CStatisticsPageResult& result);
  // How often the login was asked for (commands 1752 and 1760, including
  // those ignored while a login ran).
  int GetLoginRequestCount() const { return m_loginRequests; }
  // How many answers of the handlers' fleet-server requests (and other
  // bodies their workers post) are still to come and run.
  int GetPendingAnswers() const { return m_answersDue->load(); }
  // Client-server mode: asks for the user name and the password until the
  // fleet server accepts them (with the lost-session notice first when
  // `notifyFirst`). The request runs away from the window, whose status
  // bar says that the login is under way; the answer comes back on the GUI
  // thread. Cancel, or leaving the window while the login waits, ends the
  // window through its stop sequence.
  void LoginToServer(bool notifyFirst);
  // Whether a login runs now (in any window of the process).
  static bool IsLoginRunning();
  // Whether this window's login request waits for the server's answer.
  bool IsLoginWaiting() const { return m_loginWaiting; }
  // Whether a poll of the fleet server runs now (in any window).
  static bool IsPollRunning();
  // Whether this window's poll request waits for the fleet server's answer.
  bool IsPollRequestWaiting() const { return m_pollRequest; }
  // The fleet server's stamp that the last tree reload was asked for.
  const std::string& GetServerStamp() const { return m_serverStamp; }
  const std::string& GetLoggedInUser() const { return m_userName; }
  // The timer's ticks so far (it keeps running while a request waits).
  int GetTimerTickCount() const { return m_timerTicks; }

  // ---- group and application commands' dialogs (mainwindowgroups.cpp) ----
  // The automatic-save interval (minutes, 0: none) and its deadline (the
  // epoch when none), as the preferences set them.
  int GetAutoSaveMinutes() const { return m_autoSaveMinutes; }
  std::chrono::system_clock::time_point GetAutoSaveDeadline() const { return m_autoSaveDeadline; }

  // ---- external tools, token, agent deployment, search (mainwindowtools.cpp) ----
  // kCmdRdpConnection on a Windows terminal: the launch file, then the
  // remote desktop client.
  void OpenRdpSession(const wxTreeItemId& item);
  // kCmdSshConnection on a Linux terminal, and the double click with Shift:
  // PuTTY with the terminal's saved session, or with Ctrl held the program
  // registered for "ssh" links.
  void OpenSshSession(const wxTreeItemId& item);
  // kCmdPermanentPing: the permanent ping of the terminal's address in a
  // terminal window.
  void OpenPermanentPing(const wxTreeItemId& item);

  // ---- package updates (mainwindowpackages.cpp) ----
  // The last package run of the window ("n of m done"; null before any).
  std::shared_ptr<CGroupActionProgress> LastPackageProgress() const { return m_packageProgress; }

  // ---- terminal information and certificate fetch (mainwindowterminalinfo.cpp) ----
  // Fetches the files of the Linux terminal's get-files list on a worker
  // thread (the fetch waits for an operation slot and copies over SSH, so it
  // never runs on the window's thread). `done` is called on the window's
  // thread with the fetch's finished notice. False, `done` never called,
  // when the terminal is taken or the window has no operations host.
  using CertificateFetchDone = std::function<void(const OperationFinishedNotice&)>;
  bool StartCertificateFetch(CConfigurationTerminalLinux& terminal, CertificateFetchDone done);

  // ---- terminals list and log files (mainwindowlists.cpp) ----
  // kCmdImportList (standalone mode): the fleet rebuilt from a list file,
  // through its handler without the rights check at the entry.
  void ImportTerminalsList();
  // Opens a log file read-only in a terminal window (with `tail`, one that
  // follows it); false after the failure box.
  bool OpenLogFile(const std::string& path, bool tail);
  // The console's own log files (with `tail`, a viewer that follows each).
  void OpenLogFiles(bool tail);
  // Whether the ping passes run now (the switch of the ping thread).
  bool IsTerminalPingOn() const { return m_pingThread && m_pingThread->IsPingEnabled(); }

 private:
  // The save of the fleet at exit; a save that takes more than a moment
  // shows its progress.
  void SaveTreeStateShowingProgress();
  void EditPreferences();
  void ShowProxyInfo();
  // The window's own dialog an application command asked for.
  void OpenWindowDialog(WindowDialog dialog);
  // A fleet-server request of a command failed: a new login when the
  // session is gone, else the text logged and shown.
  void ReportServerFailure(const std::string& text);
  // One of the window's own dialogs, through its tests' answerer when set.
  int RunDialog(CHarbixDialog& dialog);
  // Lets the ping thread and the pages go of the terminals of a branch that
  // is about to be freed.
  void ForgetTerminalsOf(const wxTreeItemId& branch);
  // The real group dialogs of the group and move commands (their requests
  // are answered before, see CommandWindow::Ask).
  bool EditGroupProperties(CGroupProperties& properties);
  bool ChooseGroup(wxTreeItemId& chosen);
  bool ChooseGroups(std::vector<CChosenGroup>& chosen);
  // The expert mode on or off, and every view of it.
  void SetExpertMode(bool on);
  // The branch moved under the destination with its objects (the ping list
  // follows), then selected: its new item.
  wxTreeItemId MoveBranch(const wxTreeItemId& item, const wxTreeItemId& destination);
  // The branch and its objects out of the tree, the ping and the pages
  // letting go of its terminals first.
  void RemoveBranch(const wxTreeItemId& item);
  // The fleet's groups as the group list dialogs take them.
  CFleetGroupArray FleetGroupRecords() const;
  // Standalone: once the deadline has passed and no operation runs, the
  // fleet is written to the fleet map and the deadline moves on.
  std::chrono::system_clock::time_point WallClock() const;
  int m_autoSaveMinutes = 0;
  std::chrono::system_clock::time_point m_autoSaveDeadline{};
  // ---- external tools (mainwindowtools.cpp) ----
  bool IsKeyDown(int keyCode) const;
  // The agent's installation on a machine without one (or the tests'
  // installer), under a busy cursor.
  bool InstallAgent(const CAgentInstallRequest& request, const std::string& password, std::string* errorText);
  // ---- terminals list (mainwindowlists.cpp) ----
  // Standalone: the fleet emptied and rebuilt from the list, the ping
  // passes held meanwhile.
  void ReplaceFleet(const CTerminalList& list);
  // ---- package updates (mainwindowpackages.cpp) ----
  // Shows the run's "n of m done" in the status bar until it ends.
  void FollowPackageRun(std::shared_ptr<CGroupActionProgress> progress, const std::string& what);
  void OnPackageTimer(wxTimerEvent& event);
  // A group command starts: an ended run's text leaves the status bar
  // (one still running stays followed).
  void ClearEndedPackageRun();
  std::shared_ptr<CGroupActionProgress> m_packageProgress;
  std::string m_packageRunText;
  // The run's text as last put in the status bar.
  std::string m_packageShownText;
  wxTimer m_packageTimer;

  // The commands of the statistics page, the scans and the login; false
  // for the others.
  bool OnServerOrScanCommand(int command);
  // The end of the set-up: the first login (client-server mode) or the
  // discovery broadcast (standalone mode).
  void StartLoginOrDiscovery();
  // Client-server mode: the proxy and certificate settings of the fleet
  // server session.
  void LoadRestSessionSettings();
  // The GUI thread's part of the found-terminal handlers.
  void OnScanResults();
  void CreateControls();
  void CreateToolbarAndStatusBar();
  void OnClose(wxCloseEvent& event);
  // The exit command; `ask` false for a close the system forces.
  void Exit(bool ask);
  // The stop sequence; `logout` ends the fleet server session first
  // (client-server mode, when there is one).
  void Shutdown(bool logout = true);
  // Client-server mode at exit: the fleet server session ends.
  void LogoutAtExit();
  // Ends the login dialog running now as its Cancel does.
  void CloseLoginDialog();
  // The login's steps: the dialog, then its request started (Cancel ends
  // the console); the request's answer (logged in, or the refusal shown
  // and the dialog again).
  void AskForLogin();
  void LoginAnswered(const CFleetServerResult& login, bool admin);
  // Leaving the window while the login's request waits gives the login
  // up: the request stops and the console ends as Cancel ends it. False
  // when no request waits.
  bool GiveUpWaitingLogin();
  void EndLoginAndConsole(const char* why);
  // The lost-session notice, with the changes that met the ended session
  // and were not made (taken from the tree's list); ShowLostEdits shows
  // those alone in a box, when there are some.
  std::string LostSessionNotice();
  void ShowLostEdits();
  // kCmdLogout: log out, then log in again.
  void LogoutAndLoginAgain();
  // The timer's poll of the fleet server's last update (client-server
  // mode).
  // The request runs away from the window; PollAnswered takes its answer
  // on the GUI thread.
  void PollServer(std::chrono::steady_clock::time_point now);
  void PollAnswered(const CFleetServerResult& result, const std::string& stamp, bool loggedIn, bool forced);
  void WaitForWorkers();
  void FinishShutdown();
  // The notices go back to the application's receiver.
  void DetachNotices();
  // The terminals a worker holds now.
  int RunningOperationCount() const;
  void UpdatePingList();
  void UpdateToolStates();
  // The menu bar's and the toolbar's command states.
  void UpdateCommandStates();
  // The Welcome page's search buttons, kept in step with the scan commands.
  void UpdateWelcomeSearchButtons();
  void OnSelectionChanged();
  // A page changed a value (command 105): the selected terminal is marked
  // changed, so the timer no longer reloads the pages over the edits.
  void OnTabConfigChanged();
  int ShowMessage(const std::string& text, const std::string& caption, long style);
  // ---- the dispatcher (mainwindowcommands.cpp) ----
  // Runs the command's row of the handler table for the node; false (and
  // the unhandled line) when no handler took it.
  bool RunCommandHandler(int command, const wxTreeItemId& node, std::int64_t parameter);
  // The window's own commands (quit, title, a page changed, refresh); the
  // parameter of a quit tells a deferred exit's request to go on.
  bool RunWindowCommand(int command, std::int64_t parameter);
  // A command sent on by another one for the same node: the same rights
  // check at the entry, then its handler.
  void RunSentCommand(int command, const wxTreeItemId& node);
  // A failure box per terminal of a group action.
  std::shared_ptr<IGroupActionReporter> MakeFailureReporter();
  // The handlers' view of the window (mainwindowcommandwindow.cpp).
  class CommandWindow;
  ICommandWindow& CommandView();
  std::shared_ptr<CommandWindow> m_commandWindow;
  std::shared_ptr<std::atomic<int>> m_answersDue = std::make_shared<std::atomic<int>>(0);
  DispatchNode NodeKind(const wxTreeItemId& item) const;
  CommandContext ContextForNode(const wxTreeItemId& node) const;
  // The main menu for the tree's selection, its texts with the selected
  // item's names (MenuNamesFor).
  std::vector<MenuEntry> SelectionMenuEntries() const;
  // The tree item of a notification's parameter, when it still holds a
  // terminal of the fleet.
  wxTreeItemId TerminalItemOf(std::int64_t parameter) const;
  void OnItemNotification(int command, std::int64_t parameter);
  void ConfigReadFailed(const wxTreeItemId& item);
  void ShowUsbDevices(const CStringArray& devices);
  // kCmdAgentLogArrived: the agent log into its file, opened with its viewer.
  void OpenAgentLog(CConfigurationTerminal& terminal);
  // Runs `body` later on the GUI thread while the window still stands.
  void RunOnGuiThread(std::function<void()> body);
  // The same for the fleet server's requests: made on the GUI thread, it
  // may be called from any thread (the window's liveness is taken here).
  CFleetServer::Post GuiPost();
  bool Launch(const std::vector<std::string>& argv, std::string* errorText);
  void AttachToHost(CConfigurationTerminal& terminal);
  // Starts the read of a terminal that the ping thread found due (any
  // thread).
  void StartDueConfigRead(CConfigurationTerminal& terminal, std::uintptr_t item);
  // ---- configuration templates (mainwindowtemplates.cpp) ----
  // The HTML Yes/No box, No by default (the tests' message box when set):
  // wxYES or wxNO.
  int ShowHtmlQuestion(const std::string& html, const std::string& caption);
  void ReloadTreeAfterTemplates();
  // ---- terminal information and certificate fetch (mainwindowterminalinfo.cpp) ----
  // Client-server mode: the Welcome page's information text becomes the
  // selected Linux terminal's information (label 246 for anything else).
  void ShowSelectionInformation(const wxTreeItemId& selected);
  // Hands a fetch's finished notice to its callback; false for any other.
  bool FinishCertificateFetch(const OperationFinishedNotice& notice);
  std::map<std::uint32_t, CertificateFetchDone> m_certificateFetches;
  // ---- the operations' notices (mainwindownotices.cpp) ----
  class NoticeSink;
  void OnOperationProgress(const OperationProgressNotice& notice);
  void OnOperationFinished(const OperationFinishedNotice& notice);
  // A read of this window ended: the selected terminal's pages and
  // information panel show what it read, once the terminal is free.
  void ShowReadConfiguration(const std::string& label);
  void OnOperationQuestion(const std::shared_ptr<COperationQuestion>& question);
  // The tree caption of the terminal that an operation names by its
  // display label; empty when the tree has none such.
  std::string TerminalCaptionFor(const std::string& label) const;
  void OnOperationQuestionClosed(const std::shared_ptr<COperationQuestion>& question);
  void SavePosition();
  void RestorePosition();

  Options m_options;
  CLogger* m_log = nullptr;
  std::chrono::steady_clock::time_point m_startTime;

  CTreeCtrlGroupTerm* m_tree = nullptr;
  CTabCtrlConf* m_tabs = nullptr;
  wxToolBar* m_toolbar = nullptr;
  wxButton* m_sendButton = nullptr;
  wxButton* m_refreshButton = nullptr;
  wxStaticText* m_sshProxyLine = nullptr;
  wxStaticText* m_vncProxyLine = nullptr;
  CEditEx* m_mac = nullptr;
  CEditEx* m_ip = nullptr;
  CEditEx* m_userNameEdit = nullptr;
  CEditEx* m_termInfo = nullptr;
  CEditEx* m_serial = nullptr;
  CStaticEx* m_model = nullptr;
  CStaticEx* m_upTime = nullptr;
  CStaticEx* m_heartbeat = nullptr;
  CMenuPopupList m_popups;
  // Before the scanner: its threads push into the queue until it is gone.
  CScanResultQueue m_scanResults;

  std::string m_userName;
  std::uintptr_t m_commandItem = 0;
  // The selected terminal's status word as the pages and the panel show it.
  CShownTerminalStatus m_shownStatus;
  // The terminal the pages were last loaded from: they are stored into it
  // when the selection leaves it.
  CConfigurationTerminal* m_tabsTerminal = nullptr;
  CTerminalScanner m_scanner;
  bool m_scanCancel = false;
  // The scanner runs the start-up's discovery broadcast (not a scan the
  // user started).
  bool m_startUpDiscovery = false;
  CScanReport m_scanReport;
  bool m_exitPending = false;
  bool m_questionOpen = false;
  // The login dialogs and poll boxes open now (mainwindowlogin.cpp).
  int m_serverDialogs = 0;
  // The login dialog running modally now (none for a test's answerer).
  CUserPasswordDlg* m_loginDialog = nullptr;
  // The login's request waits for the server (the server it went to, for
  // the status bar); the user name and password of the login running.
  bool m_loginWaiting = false;
  std::string m_loginServerUrl;
  std::string m_loginUser;
  std::string m_loginPassword;
  // A close the system forced while a login dialog or poll box was open:
  // the window ends once they are closed.
  bool m_forcedClosePending = false;
  // Client-server mode: the first login waits for the window's first show.
  bool m_firstLoginOnShow = false;
  bool m_shuttingDown = false;
  // The close waits for the operations (and ends the window once they
  // have ended): no message box opens from then on.
  bool m_waitingForWorkers = false;
  bool m_forcePoll = false;
  int m_initialLoad = 0;
  int m_ping = 0;
  int m_autoExpand = 1;
  unsigned m_pollInterval = 300;
  // The next poll of the fleet server; the first tick polls at once.
  std::chrono::steady_clock::time_point m_nextPoll{};
  std::string m_serverStamp;
  std::chrono::steady_clock::time_point m_nextResourceLog;
  bool m_treeLoading = false;
  bool m_treeLoadCancel = false;
  bool m_treeLoadedFromMap = false;
  std::function<void()> m_saveTreeState;

  wxTimer m_timer;
  wxTimer m_workerTimer;
  std::chrono::steady_clock::time_point m_workerDeadline;
  // How long the exit waits for the fleet server's requests still running.
  std::chrono::steady_clock::time_point m_requestDeadline;
  CPingTerminalList m_pingList;
  std::vector<CPingTerminalList::Terminal> m_pingTerminals;
  std::unique_ptr<CPingThread> m_pingThread;

  std::shared_ptr<CRestSession> m_restSession;
  // The poll's request is on its way (the timer asks no second one).
  bool m_pollRequest = false;
  int m_loginRequests = 0;
  CTreeCtrlTermSearch* m_searchTree = nullptr;

  OperationWindowId m_windowId;
  std::unique_ptr<NoticeSink> m_noticeSink;
  // Cleared when the window goes: work handed to the GUI thread later
  // checks it first.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // The question shown now, and its box (null for a test's answerer).
  std::shared_ptr<COperationQuestion> m_question;
  wxDialog* m_questionDialog = nullptr;
  // The box was closed by the window because the question was settled
  // (nobody answered it).
  bool m_questionBoxClosed = false;
  int m_timerTicks = 0;
};
