// The window-frame main window: a ribbon, the docking "Terminals" pane with
// the fleet tree, a tabbed document area holding the welcome child and one
// child per opened terminal, and a status bar with five panes. It is an
// alternative to the console's main window; the console builds it but
// never opens it.
//
// The panes dock through a wxAuiManager; the document area is its centre
// pane (a wxAuiNotebook whose pages are the child frames). The scanner's
// threads only queue what they find: the GUI thread places it in the tree.
#pragma once

#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/app/scanresults.h"
#include "console/frame/hxterminalframe.h"
#include "console/operations/operationnotices.h"
#include "console/operations/termscanner.h"

class CConfigurationObject;
class CConfigurationTerminal;
class CHarbixDialog;
class CHxGroupTermView;
class CHxViewTree;
class CHxWelcomeFrame;
class ICommandWindow;
class CLogger;
class COperationsHost;
class CFleetServer;
class CRestSession;
class CScanPropertiesDlg;
class wxRibbonBar;
class wxRibbonButtonBar;
class wxRibbonPage;

// Command ids of the frame and its ribbon.
enum HxMainFrameId {
  ID_VIEW_APPLOOK_WIN_2000 = 802,
  ID_VIEW_APPLOOK_OFF_XP = 803,
  ID_VIEW_APPLOOK_WIN_XP = 804,
  ID_VIEW_APPLOOK_OFF_2003 = 805,
  ID_VIEW_APPLOOK_VS_2005 = 806,
  ID_VIEW_APPLOOK_VS_2008 = 807,
  ID_VIEW_APPLOOK_OFF_2007_BLUE = 808,
  ID_VIEW_APPLOOK_OFF_2007_BLACK = 809,
  ID_VIEW_APPLOOK_OFF_2007_SILVER = 810,
  ID_VIEW_APPLOOK_OFF_2007_AQUA = 811,
  ID_VIEW_APPLOOK_WINDOWS_7 = 812,
  ID_VIEW_CAPTION_BAR = 813,
  ID_STATUSBAR_PANE_STATUS = 815,
  ID_STATUSBAR_PANE_MODE = 816,
  ID_STATUSBAR_PANE_SERVER = 818,
  ID_STATUSBAR_PANE_VERSION = 819,
  ID_STATUSBAR_PANE_EXTENDED = 100,
  ID_CONTEXT_TERMINAL = 843,
  ID_CONTEXT_GROUP = 844,
  ID_CONTEXT_TEMPLATE = 845,
  IDC_BUTTON_SEARCH = 1280,
  IDC_GROUP_EDIT = 30777,
  IDC_GROUP_REMOVE = 30778,
  IDC_TEMPLATE_DISPLAY = 30772,
  IDC_TEMPLATE_OPEN = 30780,
  IDC_TEMPLATE_DELETE = 30781,
  IDC_TEMPLATE_RENAME = 30782,
  IDC_TEMPLATE_EXPORT = 30783,
  IDC_OPTION_AUTO_EXPAND = 30786,
  IDC_OPTION_SUB_GROUP_TOTALIZATION = 30787,
  ID_RECENT_TERMINALS = 30788,  // the "Recent Terminals" list of the File panel
  ID_FILE_MRU_FILE1 = 30790,    // its entries, the latest first (menu ids stay below 32767)
  IDC_TERM_REMOVE = 32772,
  IDC_TERM_LOAD_CONFIG = 32773,
  IDC_TERM_REMOTE_CONTROL = 32775,
  IDC_TERM_REBOOT = 32777,
  IDC_TERM_SEND_CONFIG = 32778,
  IDC_TERM_RENAME = 32791,
  IDC_TERM_SEND_WOL = 32793,
  IDC_TERM_SSH_CONNECTION = 32821,
  IDC_PREFERENCES = 32822,
  IDC_TERM_SHUTDOWN = 32824,
  IDC_TERM_PERMANENT_PING = 32828,
  IDC_TERM_SET_DATE_TIME = 32850,
  IDC_TERM_CONFIG_READ_FAILED = 32852,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_VIEW_STATUS_BAR = 59393,
  IDC_RIBBON_BAR = 59398,  // beyond the toolkit's window ids: the bar takes its own
};

class CHxMainFrame : public wxFrame, public IHxTerminalFrameOwner {
 public:
  // How a message box is shown: returns wxYES, wxNO or wxOK. Tests answer
  // without a click.
  using MessageBoxFunction = std::function<int(const std::string& text, const std::string& caption, long style)>;

  struct Options {
    MessageBoxFunction messageBox;  // empty: wxMessageBox
    // The scan dialog and the preferences dialog: IDOK or IDCANCEL; empty:
    // their DoModal.
    std::function<int(CScanPropertiesDlg& dialog)> scanDialog;
    std::function<int(CHarbixDialog& dialog)> dialog;
    // Why the TLS layer could not be set up at start (empty: it was).
    std::string tlsInitError;
    // The host that runs the terminals' operations (not owned; none: the
    // terminals keep the workers they were given).
    COperationsHost* operationsHost = nullptr;
  };

  explicit CHxMainFrame(Options options);
  ~CHxMainFrame() override;

  // The ribbon, the panes, the welcome child, the settings and the timer.
  // False when the Terminals pane could not be made.
  bool Create();

  // ---- parts ----
  wxRibbonBar* GetRibbon() const { return m_ribbon; }
  wxAuiManager& GetManager() { return m_manager; }
  wxAuiNotebook* GetDocuments() const { return m_documents; }
  CHxGroupTermView* GetTerminalsPane() const { return m_terminalsPane; }
  CHxViewTree* GetTree() const;
  CHxWelcomeFrame* GetWelcomeFrame() const { return m_welcome; }
  CTerminalScanner& Scanner() { return m_scanner; }
  // The open frame of the terminal (null: none).
  CHxTerminalFrame* FindTerminalFrame(const CConfigurationTerminal* terminal) const;
  // The text of a status pane by its id (815, 816, 819, 818, 100).
  std::string GetStatusPaneText(int pane) const;
  // Whether a context category (843, 844, 845) shows now.
  bool IsContextShown(int context) const;
  // Whether the ribbon button of the command is enabled.
  bool IsCommandEnabled(int command) const;
  wxRibbonButtonBar* FindButtonBar(int command) const;
  int GetApplicationLook() const { return m_appLook; }
  int GetAutoSaveMinutes() const { return m_autoSaveMinutes; }
  // How many answers of the frame's fleet-server requests are still to
  // come.
  int GetPendingAnswers() const { return m_answersDue->load(); }
  // The names in the "Recent Terminals" list, the latest opened first.
  std::vector<std::string> GetRecentTerminalNames() const;
  // The list as its button shows it (entry ids from ID_FILE_MRU_FILE1).
  std::unique_ptr<wxMenu> BuildRecentTerminalsMenu() const;
  static constexpr size_t kRecentTerminalsMax = 4;

  // ---- commands ----
  void OnCommand(int command);
  // Opens (or brings forward) the terminal's frame, then reads or sends
  // through the console's commands.
  void OpenTerminalFrame(const wxTreeItemId& item, bool send, bool restart);
  void OfferToSend(CConfigurationTerminal& terminal) override;
  void CloseChildFrame(wxWindow* child) override;
  // Command 1280: the scan dialog, then the scan.
  void ScanTerminals();
  // A range scan; false when one runs already.
  bool StartScan(std::uint32_t firstAddress, unsigned count, const std::string& ports);

  // ---- notifications ----
  void OnTreeSelectionChanged();
  void OnTreeDoubleClick();
  void OnTimerTick();
  // "QelTerm Configuration - <active child's title>".
  void UpdateFrameTitle();

 private:
  void CreateRibbon();
  void CreateStatusPanes();
  void SetStatusPaneText(int pane, const std::string& text);
  void SetApplicationLook(int look);
  void UpdateButtonStates();
  void ShowContext(int context, bool show);
  int ContextPageIndex(int context) const;
  int ShowMessage(const std::string& text, const std::string& caption, long style);
  void AttachToHost(CConfigurationTerminal& terminal);
  CConfigurationTerminal* TerminalOf(const wxTreeItemId& item) const;
  // Opens (or brings forward) the terminal's frame: its terminal, or null
  // for an item that holds none.
  CConfigurationTerminal* ShowTerminalFrame(const wxTreeItemId& item);
  // A console command of the ribbon, through the console's handler table on
  // the node (framecommands.h).
  void RunConsoleCommand(int command, const wxTreeItemId& node);
  // The node of the command running (the handlers' selected node), and the
  // terminal whose frame is closing (its frame is not opened again).
  wxTreeItemId m_commandItem;
  const CConfigurationTerminal* m_closingTerminal = nullptr;
  // The handlers' view of the frame (hxframecommands.cpp).
  class CommandWindow;
  ICommandWindow& CommandView();
  std::shared_ptr<CommandWindow> m_commandWindow;
  void EditPreferences();
  void OnScanResults();
  // Frames of terminals that left the tree let go of them and close.
  void ForgetTerminals(const std::vector<CConfigurationObject*>& removed);
  void OnClose(wxCloseEvent& event);
  // The terminal goes to the head of the recent list.
  void NoteRecentTerminal(const CConfigurationTerminal& terminal);
  // Entry `index` of the recent list opened as a double click opens it; an
  // entry whose terminal left the tree is dropped.
  void OpenRecentTerminal(size_t index);
  // Runs `body` later on the GUI thread while the frame still stands.
  void RunOnGuiThread(std::function<void()> body);
  // The frame's own fleet server session (made at first use) and the typed
  // calls over it.
  CRestSession& RestSession();
  CFleetServer FleetServer();

  Options m_options;
  CLogger* m_log = nullptr;
  std::shared_ptr<CRestSession> m_restSession;
  OperationWindowId m_windowId;
  wxAuiManager m_manager;
  wxRibbonBar* m_ribbon = nullptr;
  std::map<int, wxRibbonPage*> m_contexts;
  std::map<int, wxRibbonButtonBar*> m_buttonBars;
  std::map<int, bool> m_enabled;
  wxAuiNotebook* m_documents = nullptr;
  CHxGroupTermView* m_terminalsPane = nullptr;
  CHxWelcomeFrame* m_welcome = nullptr;
  std::map<const CConfigurationTerminal*, CHxTerminalFrame*> m_terminalFrames;
  // Before the scanner: its threads push into the queue until it is gone.
  CScanResultQueue m_scanResults;
  CTerminalScanner m_scanner;
  CScanReport m_scanReport;
  wxTimer m_timer;
  int m_appLook = ID_VIEW_APPLOOK_VS_2008;
  int m_ping = 0;
  int m_autoExpand = 1;
  unsigned m_queryServerInterval = 300;
  int m_autoSaveMinutes = 0;
  std::string m_remoteControlWarning;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::shared_ptr<std::atomic<int>> m_answersDue = std::make_shared<std::atomic<int>>(0);
  // A terminal of the recent list, found again by its id and type.
  struct CRecentTerminal {
    DWORD id = 0;
    DWORD type = 0;
    std::string name;
  };
  std::vector<CRecentTerminal> m_recentTerminals;
};
