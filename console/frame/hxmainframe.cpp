/*
 * Runs the console's main frame: a ribbon above, the fleet tree at the side, tabs for the welcome
 * page and the terminals in the centre, and a status bar below. The tree's selection decides which
 * ribbon context shows, and a button's id goes through OnCommand, which either changes the frame
 * or runs a console handler on the selected node. m_terminalFrames links each terminal to its open
 * tab and must lose the entry before the terminal is freed. Work that comes from scan threads or
 * has to wait is queued to the GUI thread and dropped once m_alive is false. Create must return
 * true before the frame is used, and OnClose shuts down scan, tabs and docking in that order.
 */
#include "console/frame/hxmainframe.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/panel.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/batchcommands.h"
#include "console/app/commandhelpers.h"
#include "console/app/commandline.h"
#include "console/app/commands/commandhandlers.h"
#include "console/app/mainwindowrules.h"
#include "console/app/preferencesflow.h"
#include "console/frame/hxgrouptermview.h"
#include "console/ui/fleetrenameserver.h"
#include "console/frame/hxviewtree.h"
#include "console/frame/hxwelcomeframe.h"
#include "console/frame/rules/applicationlook.h"
#include "console/frame/rules/framecommands.h"
#include "console/model/configobjects.h"
#include "console/operations/fleetserver.h"
#include "console/operations/operationshost.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/preferencesdlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/rules/serverparamsdlgrules.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/treectrltermsearch.h"
#include "logging/logfactory.h"

namespace {

// This is the longest the status text and the Send button lag behind a change that sends no notice
// of its own, such as scan progress.
constexpr int kMainFrameTimerPeriodMs = 500;
// The status panes from left to right.
constexpr int kStatusPanes[] = {ID_STATUSBAR_PANE_STATUS, ID_STATUSBAR_PANE_MODE, ID_STATUSBAR_PANE_VERSION,
                                ID_STATUSBAR_PANE_SERVER, ID_STATUSBAR_PANE_EXTENDED};

using label_text::Label;
using label_text::LabelWith;

// The part of a "text\ntooltip" label before or after its line feed.
std::string LabelPart(const std::string& text, bool second) {
  // A text without a line feed is returned whole for both parts. "A\nB" gives "A" for the first
  // and "B" for the second.
  const size_t feed = text.find('\n');
  if (feed == std::string::npos) return text;
  return second ? text.substr(feed + 1) : text.substr(0, feed);
}

// Guards the downcast in TerminalOf: null, groups and templates answer false.
bool IsTerminalObject(const CConfigurationObject* object) {
  return object != nullptr &&
         (object->GetType() == CONFIG_TYPE_TERMINAL_LINUX || object->GetType() == CONFIG_TYPE_TERMINAL_WINDOWS);
}

// One ribbon button: command, text, picture.
struct RibbonButton {
  int command;
  const char* text;
  wxArtID art;
};

wxBitmap ButtonBitmap(const wxArtID& art) { return wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(32, 32)); }

}  // namespace

CHxMainFrame::CHxMainFrame(Options options)
    : wxFrame(nullptr, wxID_ANY, "QelTerm Configuration", wxDefaultPosition, wxSize(1024, 768)),
      m_options(std::move(options)),
      m_timer(this) {
  m_log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.MainFrame");
  m_appLook = CHarbixAppCommon::GetInt("Settings", "ApplicationLook", ID_VIEW_APPLOOK_VS_2008);
  // Without an operations host the window id keeps its initial value, and AttachToHost does
  // nothing.
  if (m_options.operationsHost != nullptr) m_windowId = m_options.operationsHost->NewWindowId();
}

// Repeats the main steps of OnClose for a frame that is deleted without a close event, for
// instance after Create returned false. The flag is cleared first because child windows are
// destroyed later and may still send notices; their handlers hold their own reference to the flag,
// so they can read it even when the frame's members are gone.
CHxMainFrame::~CHxMainFrame() {
  *m_alive = false;
  m_timer.Stop();
  m_scanner.Cancel();
  m_manager.UnInit();
}

// Returns false as soon as the terminals pane fails to make its tree. At that point the frame's
// commands are not bound and its timer is not running, so such a frame can only be deleted.
bool CHxMainFrame::Create() {
  SetMinSize(wxSize(1024, 768));
  // The manager needs its window before the first AddPane, which CreateRibbon already makes.
  m_manager.SetManagedWindow(this);
  CreateRibbon();
  CreateStatusPanes();

  // The document area: one tab per child, a close button on the active one.
  m_documents = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS |
                                      wxAUI_NB_CLOSE_ON_ACTIVE_TAB | wxAUI_NB_MIDDLE_CLICK_CLOSE);
  // The centre pane takes the room the docked panes leave.
  m_manager.AddPane(m_documents, wxAuiPaneInfo().CenterPane().Name("documents"));

  // The pane's boxes are routed through the frame's ShowMessage, so a message box function given
  // in the options answers them too.
  m_terminalsPane = new CHxGroupTermView(this, IDC_GROUPTERM_VIEW,
                                         [this](const std::string& text, const std::string& caption, long style) {
                                           return ShowMessage(text, caption, style);
                                         });
  // The pane takes the session by address. RestSession makes it on the first call, and
  // m_restSession has to keep that same object once the tree has it.
  if (!m_terminalsPane->Create(&RestSession())) return false;
  // Renames in client-server mode go to the fleet server over the frame's
  // session, away from the GUI thread.
  m_terminalsPane->GetTree()->SetRenameServer(std::make_shared<CRestFleetRenameServer>(FleetServer()));
  m_manager.AddPane(m_terminalsPane, wxAuiPaneInfo()
                                         .Name("terminals")
                                         .Caption("Terminals")
                                         .Left()
                                         .BestSize(200, 200)
                                         .MinSize(200, 200)
                                         .Gripper(true)
                                         .CloseButton(true));
  CHxViewTree* tree = GetTree();
  tree->SetNotifyWindowNumber(m_windowId.value);
  tree->SetObjectsRemovedHook([this, alive = m_alive](const std::vector<CConfigurationObject*>& removed) {
    if (*alive) ForgetTerminals(removed);
  });
  // The tree and the tabs may still send notices while the frame goes:
  // they are dropped once it is closing.
  tree->Bind(wxEVT_TREE_SEL_CHANGED, [this, alive = m_alive](wxTreeEvent& event) {
    // Skip lets the tree's own handling of the selection go on after this handler.
    event.Skip();
    if (*alive) OnTreeSelectionChanged();
  });
  tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this, alive = m_alive](wxTreeEvent&) {
    if (*alive) OnTreeDoubleClick();
  });
  // A virtual terminal the tree's loader inserted opens at once, read.
  Bind(wxEVT_TREE_VIRTUAL_TERMINAL_INSERTED, [this, alive = m_alive](wxTreeEvent& event) {
    if (*alive && event.GetId() == IDC_VIEW_TREE) OpenTerminalFrame(event.GetItem(), false, false);
  });

  // Has to come after CreateRibbon: it replaces the ribbon's art, and with no ribbon it would set
  // only the docking hint.
  SetApplicationLook(m_appLook);
  {
    wxWindowUpdateLocker lock(this);
    // The welcome page also holds the search tree in which scans are reported; once the user
    // closes it, scans run without that report.
    m_welcome = new CHxWelcomeFrame(m_documents);
    m_documents->AddPage(m_welcome, wxString::FromUTF8(Label(244)), true);
  }

  // These members are what EditPreferences shows in its dialog and takes back from it. The
  // auto-save time starts at 0 here, while the next two are read from the settings.
  m_autoSaveMinutes = 0;
  m_ping = CRegistrySettings::GetUserTerminalsPing();
  m_autoExpand = CRegistrySettings::GetUserListGroupTermAutoExpand();
  m_queryServerInterval = CRegistrySettings::GetUserQueryServerInterval();
  m_remoteControlWarning = tree->GetRemoteControlWarning();
  SetStatusPaneText(ID_STATUSBAR_PANE_MODE, ExpertStatusText(g_bQelTermAdmin != 0));
  // In standalone mode there is no server to name, and the pane stays empty.
  if (g_bClientServerMode != 0) SetStatusPaneText(ID_STATUSBAR_PANE_SERVER, ConfiguredServerHostName());

  Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) { OnCommand(event.GetId()); });
  Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [this](wxRibbonButtonBarEvent& event) {
    if (event.GetId() == ID_RECENT_TERMINALS) {
      // PopupMenu returns only when the menu has closed, so the menu can be freed at the end of
      // this block. The chosen entry arrives as a menu event and ends in OnCommand.
      std::unique_ptr<wxMenu> recent = BuildRecentTerminalsMenu();
      event.PopupMenu(recent.get());
      return;
    }
    // The style menu: the looks, then About.
    wxMenu menu;
    static const std::pair<int, const char*> kLooks[] = {
        {ID_VIEW_APPLOOK_OFF_XP, "Office XP"},
        {ID_VIEW_APPLOOK_OFF_2003, "Office 2003"},
        {ID_VIEW_APPLOOK_OFF_2007_BLUE, "Office 2007 (Blue Style)"},
        {ID_VIEW_APPLOOK_OFF_2007_BLACK, "Office 2007 (Black Style)"},
        {ID_VIEW_APPLOOK_OFF_2007_SILVER, "Office 2007 (Silver Style)"},
        {ID_VIEW_APPLOOK_OFF_2007_AQUA, "Office 2007 (Aqua Style)"},
        {ID_VIEW_APPLOOK_WIN_2000, "Windows 2000"},
        {ID_VIEW_APPLOOK_WIN_XP, "Windows XP"},
        {ID_VIEW_APPLOOK_WINDOWS_7, "Windows 7"},
        {ID_VIEW_APPLOOK_VS_2005, "Visual Studio 2005"},
        {ID_VIEW_APPLOOK_VS_2008, "Visual Studio 2008"}};
    // The menu is built anew for each click, so its mark follows m_appLook without further
    // updates.
    for (const auto& [look, name] : kLooks) menu.AppendRadioItem(look, name)->Check(look == m_appLook);
    menu.AppendSeparator();
    menu.Append(ID_APP_ABOUT, "About");
    event.PopupMenu(&menu);
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnCommand(event.GetId()); });
  m_documents->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, [this](wxAuiNotebookEvent& event) {
    // The child's own close steps run first; the page goes afterwards.
    event.Veto();
    wxWindow* page = m_documents->GetPage(event.GetSelection());
    // The page is captured as a pointer and not as an index, because tabs can be moved or closed
    // before the body runs. CloseChildFrame looks the pointer up and returns when the page is
    // gone.
    RunOnGuiThread([this, page] { CloseChildFrame(page); });
  });
  m_documents->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this, alive = m_alive](wxAuiNotebookEvent& event) {
    event.Skip();
    if (*alive) UpdateFrameTitle();
  });
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { OnTimerTick(); }, m_timer.GetId());
  Bind(wxEVT_CLOSE_WINDOW, &CHxMainFrame::OnClose, this);

  // One Update lays out the panes added above; until then AddPane has only registered them.
  m_manager.Update();
  // These three calls set the contexts, the title and the status text by hand, since the first
  // tick would come only 500 ms later and a selection notice perhaps not at all.
  OnTreeSelectionChanged();
  UpdateFrameTitle();
  OnTimerTick();
  m_timer.Start(kMainFrameTimerPeriodMs);
  return true;
}

// ---- ribbon ----

void CHxMainFrame::CreateRibbon() {
  m_ribbon = new wxRibbonBar(
      this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
      wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS | wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS);
  // Makes one panel and enters each of its buttons in m_buttonBars and m_enabled. FindButtonBar
  // and IsCommandEnabled answer from these maps, so a button added without this helper has to be
  // entered by hand, as Style and Recent Terminals are below.
  auto panel = [this](wxRibbonPage* page, const std::string& name, std::initializer_list<RibbonButton> buttons,
                      bool toggles = false) {
    auto* p = new wxRibbonPanel(page, wxID_ANY, wxString::FromUTF8(name));
    auto* bar = new wxRibbonButtonBar(p);
    for (const RibbonButton& b : buttons) {
      std::string help = b.text;
      // Load and Send take their help text from the labels; the other buttons repeat their
      // caption.
      if (b.command == IDC_TERM_LOAD_CONFIG || b.command == IDC_TERM_SEND_CONFIG)
        help = LabelPart(Label(b.command == IDC_TERM_LOAD_CONFIG ? 985 : 986), true);
      if (toggles)
        bar->AddToggleButton(b.command, b.text, ButtonBitmap(b.art), wxString::FromUTF8(help));
      else
        bar->AddButton(b.command, b.text, ButtonBitmap(b.art), wxString::FromUTF8(help));
      m_buttonBars[b.command] = bar;
      m_enabled[b.command] = true;
    }
    return bar;
  };

  auto* home = new wxRibbonPage(m_ribbon, wxID_ANY, "Home");
  panel(home, "Search", {{IDC_BUTTON_SEARCH, "Search for new terminals", wxART_FIND}});
  panel(home, "Options",
        {{IDC_OPTION_AUTO_EXPAND, "Auto expand", wxART_PLUS},
         {IDC_OPTION_SUB_GROUP_TOTALIZATION, "Display sub group totalization", wxART_LIST_VIEW}},
        true);
  wxRibbonButtonBar* view = panel(
      home, "View",
      {{ID_VIEW_CAPTION_BAR, "Caption bar", wxART_REPORT_VIEW}, {ID_VIEW_STATUS_BAR, "Status Bar", wxART_TIP}}, true);
  wxRibbonButtonBar* file =
      panel(home, "File", {{IDC_PREFERENCES, "Preferences", wxART_HELP_SETTINGS}, {ID_APP_EXIT, "Quit", wxART_QUIT}});
  // A click on the button's body sends this id to OnCommand, and the arrow opens the style menu
  // bound in Create.
  file->AddHybridButton(ID_VIEW_APPLOOK_VS_2008, "Style", ButtonBitmap(wxART_HELP_BOOK));
  m_buttonBars[ID_VIEW_APPLOOK_VS_2008] = file;
  m_enabled[ID_VIEW_APPLOOK_VS_2008] = true;
  file->AddDropdownButton(ID_RECENT_TERMINALS, "Recent Terminals", ButtonBitmap(wxART_FILE_OPEN));
  m_buttonBars[ID_RECENT_TERMINALS] = file;
  m_enabled[ID_RECENT_TERMINALS] = true;
  // The terminals pane and the status bar are visible at the start, so both toggles begin pressed.
  view->ToggleButton(ID_VIEW_CAPTION_BAR, true);
  view->ToggleButton(ID_VIEW_STATUS_BAR, true);

  // The contexts: a category each, shown while the selection is of their kind.
  auto* actions = new wxRibbonPage(m_ribbon, ID_CONTEXT_TERMINAL, "Actions");
  wxRibbonButtonBar* configuration = panel(actions, Label(823),
                                           {{IDC_TERM_LOAD_CONFIG, "Load", wxART_FILE_OPEN},
                                            {IDC_TERM_SEND_CONFIG, "Send", wxART_GO_FORWARD},
                                            {IDC_TERM_SET_DATE_TIME, "Set date/time", wxART_EXECUTABLE_FILE}});
  // The Load and Send buttons take the short part of their labels.
  for (const auto& [command, label] : {std::pair{IDC_TERM_LOAD_CONFIG, 985}, std::pair{IDC_TERM_SEND_CONFIG, 986}})
    configuration->SetButtonText(command, wxString::FromUTF8(LabelPart(Label(label), true)));
  panel(actions, "Power",
        {{IDC_TERM_REBOOT, "Restart", wxART_REDO},
         {IDC_TERM_SHUTDOWN, "Shutdown", wxART_CROSS_MARK},
         {IDC_TERM_SEND_WOL, "Wake up", wxART_TICK_MARK}});
  panel(actions, "Connection",
        {{IDC_TERM_SSH_CONNECTION, "SSH", wxART_EXECUTABLE_FILE},
         {IDC_TERM_PERMANENT_PING, "Ping", wxART_INFORMATION},
         {IDC_TERM_REMOTE_CONTROL, "Take control", wxART_GO_HOME}});
  panel(actions, "Edition", {{IDC_TERM_REMOVE, "Remove", wxART_DELETE}, {IDC_TERM_RENAME, "Rename", wxART_EDIT}});
  // The context id leads to the page, from which ContextPageIndex gets the number the ribbon works
  // with.
  m_contexts[ID_CONTEXT_TERMINAL] = actions;

  auto* group = new wxRibbonPage(m_ribbon, ID_CONTEXT_GROUP, "Group");
  panel(group, "Group", {{IDC_GROUP_EDIT, "Edit", wxART_EDIT}, {IDC_GROUP_REMOVE, "Remove", wxART_DELETE}});
  m_contexts[ID_CONTEXT_GROUP] = group;

  auto* templ = new wxRibbonPage(m_ribbon, ID_CONTEXT_TEMPLATE, "Template");
  panel(templ, "Template",
        {{IDC_TEMPLATE_DISPLAY, "Display", wxART_FIND},
         {IDC_TEMPLATE_OPEN, "Open", wxART_FILE_OPEN},
         {IDC_TEMPLATE_EXPORT, "Export", wxART_FILE_SAVE_AS},
         {IDC_TEMPLATE_DELETE, "Delete", wxART_DELETE},
         {IDC_TEMPLATE_RENAME, "Rename", wxART_EDIT}});
  m_contexts[ID_CONTEXT_TEMPLATE] = templ;

  // Home is in front at first. The three context pages are hidden later, by the
  // OnTreeSelectionChanged call near the end of Create.
  m_ribbon->SetActivePage(static_cast<size_t>(0));
  // Realize has to follow the last button: it works out the layout on which the best size used for
  // the pane below depends.
  m_ribbon->Realize();
  // The ribbon is docked as a fixed strip: the user can neither move, float nor resize it, so
  // OnTreeSelectionChanged has to adapt its size.
  m_manager.AddPane(m_ribbon, wxAuiPaneInfo()
                                  .Name("ribbon")
                                  .Top()
                                  .CaptionVisible(false)
                                  .Floatable(false)
                                  .Movable(false)
                                  .Dockable(false)
                                  .PaneBorder(false)
                                  .Gripper(false)
                                  .Resizable(false)
                                  .MinSize(m_ribbon->GetBestSize())
                                  .BestSize(m_ribbon->GetBestSize()));
}

// Null for a command without a button, which callers must test.
wxRibbonButtonBar* CHxMainFrame::FindButtonBar(int command) const {
  const auto found = m_buttonBars.find(command);
  return found == m_buttonBars.end() ? nullptr : found->second;
}

// A command that was never entered counts as disabled.
bool CHxMainFrame::IsCommandEnabled(int command) const {
  const auto found = m_enabled.find(command);
  return found != m_enabled.end() && found->second;
}

// Gives -1 for a context without a page. Callers must test for it before the cast to size_t, which
// would turn it into a huge index.
int CHxMainFrame::ContextPageIndex(int context) const {
  const auto found = m_contexts.find(context);
  if (found == m_contexts.end()) return -1;
  return m_ribbon->GetPageNumber(found->second);
}

bool CHxMainFrame::IsContextShown(int context) const {
  const int index = ContextPageIndex(context);
  return index >= 0 && m_ribbon->IsPageShown(static_cast<size_t>(index));
}

// The page comes to the front only when it goes from hidden to shown. Going from one terminal to
// another therefore leaves the user on the page they chose, for instance Home.
void CHxMainFrame::ShowContext(int context, bool show) {
  const int index = ContextPageIndex(context);
  if (index < 0) return;
  const bool shown = m_ribbon->IsPageShown(static_cast<size_t>(index));
  m_ribbon->ShowPage(static_cast<size_t>(index), show);
  // A context that comes up is the one the user wants next.
  if (show && !shown) m_ribbon->SetActivePage(static_cast<size_t>(index));
}

// ---- status ----

void CHxMainFrame::CreateStatusPanes() {
  wxStatusBar* bar = CreateStatusBar(static_cast<int>(std::size(kStatusPanes)));
  // One width for each entry of kStatusPanes: four fixed ones in pixels, and -1 for the last,
  // which takes the remaining room. A new pane needs an entry in both arrays.
  const int widths[] = {220, 110, 220, 260, -1};
  bar->SetStatusWidths(static_cast<int>(std::size(widths)), widths);
}

void CHxMainFrame::SetStatusPaneText(int pane, const std::string& text) {
  wxStatusBar* bar = GetStatusBar();
  // The position of the id in kStatusPanes is the field number: the server pane stands fourth and
  // so is field 3. An unknown id, or a call before the bar exists, changes nothing.
  const auto* at = std::find(std::begin(kStatusPanes), std::end(kStatusPanes), pane);
  if (bar == nullptr || at == std::end(kStatusPanes)) return;
  const int field = static_cast<int>(at - std::begin(kStatusPanes));
  const wxString value = wxString::FromUTF8(text);
  // The timer calls this twice a second, so an unchanged text is not written again and the bar is
  // not redrawn for nothing.
  if (bar->GetStatusText(field) != value) bar->SetStatusText(value, field);
}

// The counterpart of SetStatusPaneText with the same id lookup; an unknown pane or a missing bar
// gives an empty string.
std::string CHxMainFrame::GetStatusPaneText(int pane) const {
  wxStatusBar* bar = GetStatusBar();
  const auto* at = std::find(std::begin(kStatusPanes), std::end(kStatusPanes), pane);
  if (bar == nullptr || at == std::end(kStatusPanes)) return std::string();
  return bar->GetStatusText(static_cast<int>(at - std::begin(kStatusPanes))).utf8_string();
}

void CHxMainFrame::OnTimerTick() {
  // The scan report gets its turn before the state below reads lastFound from it, so the order
  // matters. A closed welcome page is passed as a null tree.
  ScanReportTick(m_scanReport, m_scanner.IsIdle(), m_scanResults.FoundCount(),
                 m_welcome != nullptr ? m_welcome->GetSearchTree() : nullptr, GetInterfaceLanguage());
  // The state gathers plain values from the tree, the scanner and the report, so that
  // StatusPartZeroText can choose the text without knowing the frame.
  StatusPartZeroState state;
  state.clientServer = g_bClientServerMode != 0;
  state.treeLoading = GetTree() != nullptr && GetTree()->IsLoadRunning();
  state.scanIdle = m_scanner.IsIdle();
  state.scanRunning = m_scanner.GetRunning();
  state.scanFinished = m_scanner.GetFinished();
  state.scanAddresses = m_scanner.GetAddressCount();
  state.scanPorts = m_scanner.GetPortCount();
  state.lastScanFound = m_scanReport.lastFound;
  SetStatusPaneText(ID_STATUSBAR_PANE_STATUS, StatusPartZeroText(state));
  UpdateButtonStates();
}

void CHxMainFrame::UpdateButtonStates() {
  CHxViewTree* tree = GetTree();
  if (tree == nullptr) return;
  const wxTreeItemId selected = tree->GetSelection();
  const CConfigurationTerminal* terminal = TerminalOf(selected);
  // With no terminal selected this is false, which disables Send.
  const bool changed = terminal != nullptr && terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED);
  if (wxRibbonButtonBar* bar = FindButtonBar(IDC_TERM_SEND_CONFIG)) {
    // The button is touched only when its state differs from m_enabled, since this also runs on
    // each timer tick. Button and map entry have to change together, or later comparisons go
    // wrong.
    if (IsCommandEnabled(IDC_TERM_SEND_CONFIG) != changed) {
      bar->EnableButton(IDC_TERM_SEND_CONFIG, changed);
      m_enabled[IDC_TERM_SEND_CONFIG] = changed;
    }
  }
  // The pane can also be closed with its own close button, so the toggle is set from the pane's
  // real state and not from the last click.
  if (wxRibbonButtonBar* bar = FindButtonBar(ID_VIEW_CAPTION_BAR))
    bar->ToggleButton(ID_VIEW_CAPTION_BAR, m_manager.GetPane("terminals").IsShown());
}

// With a tab named "T1" in front the title reads "QelTerm Configuration - T1"; with no tab the
// first part stands alone. An unchanged title is not set again.
void CHxMainFrame::UpdateFrameTitle() {
  std::string title = "QelTerm Configuration";
  const int selection = m_documents != nullptr ? m_documents->GetSelection() : wxNOT_FOUND;
  if (selection != wxNOT_FOUND) title += " - " + m_documents->GetPageText(selection).utf8_string();
  if (GetTitle().utf8_string() != title) SetTitle(wxString::FromUTF8(title));
}

void CHxMainFrame::SetApplicationLook(int look) {
  wxBusyCursor wait;
  m_appLook = look;
  // The nearest the toolkit draws: the ribbon's art and colours, and the
  // panes' docking hint. The application's integer store keeps nothing.
  const CApplicationLook style = ApplicationLookOf(look);
  if (m_ribbon != nullptr) {
    wxRibbonArtProvider* art =
        style.art == RibbonArtKind::Aui ? new wxRibbonAUIArtProvider() : new wxRibbonMSWArtProvider();
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x1E395B gives 30, 57 and 91.
    auto colour = [](std::uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); };
    art->SetColourScheme(colour(style.primary), colour(style.secondary), colour(style.tertiary));
    m_ribbon->SetArtProvider(art);  // the bar owns it
    // The new art can measure the buttons differently, so the layout is worked out again before
    // the redraw.
    m_ribbon->Realize();
    m_ribbon->Refresh();
  }
  // The three hint styles are cleared before one is set, because the new bit would otherwise join
  // the old one. The manager's other flags stay as they are.
  unsigned flags = m_manager.GetFlags() & ~static_cast<unsigned>(wxAUI_MGR_RECTANGLE_HINT | wxAUI_MGR_TRANSPARENT_HINT |
                                                                 wxAUI_MGR_VENETIAN_BLINDS_HINT);
  flags |= style.smartDocking ? wxAUI_MGR_TRANSPARENT_HINT : wxAUI_MGR_RECTANGLE_HINT;
  m_manager.SetFlags(flags);
  m_manager.Update();
}

// ---- parts ----

CHxViewTree* CHxMainFrame::GetTree() const { return m_terminalsPane != nullptr ? m_terminalsPane->GetTree() : nullptr; }

// The pointer serves only as a key and is not read, so null is allowed and finds nothing.
CHxTerminalFrame* CHxMainFrame::FindTerminalFrame(const CConfigurationTerminal* terminal) const {
  const auto found = m_terminalFrames.find(terminal);
  return found == m_terminalFrames.end() ? nullptr : found->second;
}

// Gives null when there is no tree, the item is invalid or its object is not a terminal, so
// callers need to test only the result.
CConfigurationTerminal* CHxMainFrame::TerminalOf(const wxTreeItemId& item) const {
  CHxViewTree* tree = GetTree();
  if (tree == nullptr || !item.IsOk()) return nullptr;
  CConfigurationObject* object = tree->GetItemObject(item);
  return IsTerminalObject(object) ? static_cast<CConfigurationTerminal*>(object) : nullptr;
}

// A terminal that already has its workers is left alone, which makes repeated calls harmless.
void CHxMainFrame::AttachToHost(CConfigurationTerminal& terminal) {
  if (m_options.operationsHost != nullptr && terminal.GetOperationWorkers() == nullptr)
    m_options.operationsHost->Attach(terminal);
}

int CHxMainFrame::ShowMessage(const std::string& text, const std::string& caption, long style) {
  // With this function set no window opens, and its return value counts as the user's click.
  if (m_options.messageBox) return m_options.messageBox(text, caption, style);
  return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style, this);
}

CRestSession& CHxMainFrame::RestSession() {
  if (!m_restSession) m_restSession = CFleetServer::NewSession();
  return *m_restSession;
}

CFleetServer CHxMainFrame::FleetServer() {
  // Called for its effect alone: m_restSession must not be null when it is handed to the server
  // object.
  RestSession();
  return CFleetServer(m_restSession, m_log);
}

// Queues the body for the main event loop, so it does not run inside this call. Two tests guard
// it: the flag turns false in OnClose while the frame still exists, and the weak pointer expires
// once the last owner of the flag is gone.
void CHxMainFrame::RunOnGuiThread(std::function<void()> body) {
  std::weak_ptr<bool> alive = m_alive;
  wxTheApp->CallAfter([alive, body = std::move(body)] {
    const std::shared_ptr<bool> still = alive.lock();
    if (still && *still) body();
  });
}

// ---- tree notifications ----

void CHxMainFrame::OnTreeSelectionChanged() {
  CHxViewTree* tree = GetTree();
  if (tree == nullptr || m_ribbon == nullptr) return;
  // Stays 0 when nothing fitting is selected or while the pane is emptying its tree, when the
  // selection may point at items that are about to go.
  int wanted = 0;
  if (!m_terminalsPane->IsDeletingItems()) {
    const wxTreeItemId selected = tree->GetSelection();
    if (tree->IsTerminal(selected))
      wanted = ID_CONTEXT_TERMINAL;
    else if (tree->IsGroup(selected))
      wanted = ID_CONTEXT_GROUP;
    else if (tree->IsTemplate(selected))
      wanted = ID_CONTEXT_TEMPLATE;
  }
  // The other contexts are hidden before the wanted one is shown, so no two are visible together.
  for (int context : {ID_CONTEXT_TERMINAL, ID_CONTEXT_GROUP, ID_CONTEXT_TEMPLATE})
    if (context != wanted) ShowContext(context, false);
  if (wanted != 0) ShowContext(wanted, true);
  // The page that was in front may be the one just hidden, so Home takes its place.
  if (wanted == 0) m_ribbon->SetActivePage(static_cast<size_t>(0));
  m_ribbon->Realize();
  // The best size can change with the visible pages; the pane has to be told, or it would keep the
  // size it was given before.
  m_manager.GetPane("ribbon").BestSize(m_ribbon->GetBestSize()).MinSize(m_ribbon->GetBestSize());
  m_manager.Update();
  UpdateButtonStates();
}

void CHxMainFrame::OnTreeDoubleClick() {
  CHxViewTree* tree = GetTree();
  if (tree == nullptr) return;
  // Works on the selection and not on an event's item, so OpenRecentTerminal can select an item
  // and then call this as if it had been double-clicked.
  const wxTreeItemId item = tree->GetSelection();
  CConfigurationTerminal* terminal = TerminalOf(item);
  if (terminal == nullptr) return;
  // An unchanged terminal is read; a changed one is offered for sending.
  OpenTerminalFrame(item, terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED), false);
}

// ---- opening, loading, sending ----

void CHxMainFrame::OpenTerminalFrame(const wxTreeItemId& item, bool send, bool restart) {
  // The tab is opened before the command runs, and an item that is not a terminal ends here
  // without a command.
  if (ShowTerminalFrame(item) == nullptr) return;
  // The restart flag counts only together with send; without send the configuration is loaded
  // whatever restart says.
  RunConsoleCommand(send ? (restart ? kCmdSendConfigRestart : kCmdSendConfig) : kCmdLoadConfig, item);
}

// Offers a terminal's changed configuration for sending while its tab closes. m_closingTerminal is
// set during the command so that the command window's SaveTabs does not open the tab again. The
// earlier value is put back afterwards, which keeps nested calls right.
void CHxMainFrame::OfferToSend(CConfigurationTerminal& terminal) {
  CHxViewTree* tree = GetTree();
  if (tree == nullptr) return;
  const wxTreeItemId item = tree->FindTerminalItemById(terminal.GetId(), false);
  // The item was found by id alone; comparing the pointers rejects an item that holds a different
  // terminal with that id.
  if (TerminalOf(item) != &terminal) return;
  const CConfigurationTerminal* before = m_closingTerminal;
  m_closingTerminal = &terminal;
  RunConsoleCommand(kCmdSendConfig, item);
  m_closingTerminal = before;
}

// Opens the terminal's tab or brings the open one forward, so a terminal has at most one. Returns
// null for the root and for items that are not terminals; otherwise the terminal also moves to the
// top of the recent list, even when its tab was already open.
CConfigurationTerminal* CHxMainFrame::ShowTerminalFrame(const wxTreeItemId& item) {
  CHxViewTree* tree = GetTree();
  if (tree == nullptr || !item.IsOk() || item == tree->GetRootItem()) return nullptr;
  CConfigurationTerminal* terminal = TerminalOf(item);
  if (terminal == nullptr) return nullptr;
  if (CHxTerminalFrame* open = FindTerminalFrame(terminal)) {
    const int index = m_documents->GetPageIndex(open);
    if (index != wxNOT_FOUND) m_documents->SetSelection(static_cast<size_t>(index));
  } else {
    auto* frame = new CHxTerminalFrame(m_documents, *this);
    frame->SetTerminal(terminal);
    frame->SetTitle(terminal->GetName());
    // CloseChildFrame and ForgetTerminals rely on this entry. A frame missing from the map would
    // keep its pointer after the terminal is freed.
    m_terminalFrames[terminal] = frame;
    m_documents->AddPage(frame, wxString::FromUTF8(terminal->GetName()), true);
  }
  UpdateFrameTitle();
  NoteRecentTerminal(*terminal);
  return terminal;
}

// ---- the recent list ----

void CHxMainFrame::NoteRecentTerminal(const CConfigurationTerminal& terminal) {
  const DWORD id = terminal.GetId();
  const DWORD type = terminal.GetType();
  // An entry is identified by id and type together. The old one is removed before the new one goes
  // in front: opening A, B and A again leaves A, B and not A, B, A.
  m_recentTerminals.erase(std::remove_if(m_recentTerminals.begin(), m_recentTerminals.end(),
                                         [&](const CRecentTerminal& r) { return r.id == id && r.type == type; }),
                          m_recentTerminals.end());
  // The name is copied, so a renamed terminal shows its new name here only after it is opened
  // again.
  m_recentTerminals.insert(m_recentTerminals.begin(), CRecentTerminal{id, type, terminal.GetName()});
  // The list is ordered newest first, so cutting the end drops the terminal opened longest ago.
  if (m_recentTerminals.size() > kRecentTerminalsMax) m_recentTerminals.resize(kRecentTerminalsMax);
}

std::vector<std::string> CHxMainFrame::GetRecentTerminalNames() const {
  std::vector<std::string> names;
  for (const CRecentTerminal& recent : m_recentTerminals) names.push_back(recent.name);
  return names;
}

std::unique_ptr<wxMenu> CHxMainFrame::BuildRecentTerminalsMenu() const {
  auto menu = std::make_unique<wxMenu>();
  // Entry 0 gets the id ID_FILE_MRU_FILE1 and the text "&1 name"; OnCommand subtracts the same
  // base to get the index back.
  for (size_t i = 0; i < m_recentTerminals.size(); ++i)
    menu->Append(ID_FILE_MRU_FILE1 + static_cast<int>(i),
                 wxString::FromUTF8(StrFormat("&%zu %s", i + 1, m_recentTerminals[i].name.c_str())));
  // An empty list still shows one line, disabled so that it cannot be chosen.
  if (m_recentTerminals.empty()) menu->Append(ID_RECENT_TERMINALS, "Recent Terminals")->Enable(false);
  return menu;
}

void CHxMainFrame::OpenRecentTerminal(size_t index) {
  CHxViewTree* tree = GetTree();
  if (tree == nullptr || index >= m_recentTerminals.size()) return;
  const CRecentTerminal recent = m_recentTerminals[index];
  const wxTreeItemId item = tree->FindTerminalItemById(recent.id, false);
  const CConfigurationTerminal* terminal = TerminalOf(item);
  // The terminal may have left the fleet since, or its id may now belong to the other type. Such
  // an entry is dropped from the list and nothing opens.
  if (terminal == nullptr || terminal->GetType() != recent.type) {
    m_recentTerminals.erase(m_recentTerminals.begin() + static_cast<std::ptrdiff_t>(index));
    return;
  }
  // The item is selected first because OnTreeDoubleClick acts on the selection. A changed terminal
  // is thus offered for sending here as well.
  tree->SelectItem(item);
  OnTreeDoubleClick();
}

// Closes a tab for good. It may be called late or twice for the same child: the pointer is first
// looked up among the pages, and nothing happens when it is no longer there.
void CHxMainFrame::CloseChildFrame(wxWindow* child) {
  if (child == nullptr || m_documents == nullptr) return;
  const int index = m_documents->GetPageIndex(child);
  if (index == wxNOT_FOUND) return;
  if (auto* frame = dynamic_cast<CHxTerminalFrame*>(child)) {
    // The entry is searched by frame, since the frame's terminal may already be null. It goes
    // before OnClosing runs, so that FindTerminalFrame no longer offers a closing frame.
    for (auto it = m_terminalFrames.begin(); it != m_terminalFrames.end(); ++it)
      if (it->second == frame) {
        m_terminalFrames.erase(it);
        break;
      }
    frame->OnClosing();
  }
  // The timer, new scans and scan results test this pointer before they use the search tree, so it
  // must be null before the page is deleted.
  if (child == m_welcome) m_welcome = nullptr;
  // The close steps may have asked a question: the page is looked up again.
  const int now = m_documents->GetPageIndex(child);
  if (now != wxNOT_FOUND) m_documents->DeletePage(static_cast<size_t>(now));
  UpdateFrameTitle();
}

void CHxMainFrame::ForgetTerminals(const std::vector<CConfigurationObject*>& removed) {
  for (CConfigurationObject* object : removed) {
    // The removed objects can be of other kinds than terminals; the cast pointer is only compared
    // with the keys and not read.
    const auto found = m_terminalFrames.find(static_cast<const CConfigurationTerminal*>(object));
    if (found == m_terminalFrames.end()) continue;
    // The terminal is about to be freed: its frame lets go of it at once and
    // closes without a question.
    CHxTerminalFrame* frame = found->second;
    frame->SetTerminal(nullptr);
    m_terminalFrames.erase(found);
    // The page is deleted later from the event loop and not in the middle of the tree's removal.
    // If it has been closed by then, CloseChildFrame finds no page and returns.
    RunOnGuiThread([this, frame] { CloseChildFrame(frame); });
  }
}

// ---- commands ----

void CHxMainFrame::OnCommand(int command) {
  CHxViewTree* tree = GetTree();
  const wxTreeItemId selected = tree != nullptr ? tree->GetSelection() : wxTreeItemId();
  // Console commands are sorted out first and run on the tree's selection; what follows acts on
  // the frame itself.
  if (IsFrameConsoleCommand(command)) {
    RunConsoleCommand(command, selected);
    return;
  }
  switch (command) {
    case IDC_BUTTON_SEARCH: ScanTerminals(); return;
    case ID_VIEW_CAPTION_BAR: {
      wxAuiPaneInfo& pane = m_manager.GetPane("terminals");
      pane.Show(!pane.IsShown());
      m_manager.Update();
      UpdateButtonStates();
      return;
    }
    case ID_VIEW_STATUS_BAR:
      if (wxStatusBar* bar = GetStatusBar()) {
        bar->Show(!bar->IsShown());
        // Showing or hiding the bar does not lay out the frame by itself; the size event makes the
        // panes take up or give back the room.
        SendSizeEvent();
      }
      return;
    case ID_APP_EXIT: Close(); return;
    default: break;
  }
  // Looks are recognised by their id range, so a new one needs an id between these two ends.
  if (command >= ID_VIEW_APPLOOK_WIN_2000 && command <= ID_VIEW_APPLOOK_WINDOWS_7) SetApplicationLook(command);
  if (command >= ID_FILE_MRU_FILE1 && command < ID_FILE_MRU_FILE1 + static_cast<int>(kRecentTerminalsMax))
    OpenRecentTerminal(static_cast<size_t>(command - ID_FILE_MRU_FILE1));
  // The other buttons have no behaviour in this frame.
}

// Runs a console handler on the given node, whatever the tree has selected. The frame's rules
// first turn the command into the one to run, depending on whether the terminal's configuration
// has changed; 0 or a command without a handler ends the call silently.
void CHxMainFrame::RunConsoleCommand(int command, const wxTreeItemId& node) {
  const CConfigurationTerminal* terminal = TerminalOf(node);
  const bool changed = terminal != nullptr && terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED);
  const int run = FrameCommandToRun(command, changed);
  const CommandHandlerRow* row = run != 0 ? FindCommandHandler(run) : nullptr;
  if (row == nullptr || row->handler == nullptr) return;
  // Handlers get 0 for an invalid item, the same value the command window treats as no node.
  const CommandNode value = node.IsOk() ? TreeItemValue(node) : 0;
  // A No to the frame's own question runs nothing.
  if (const unsigned question = FrameQuestionFirst(command, changed);
      question != 0 && !Confirm(CommandView(), LabelWith(question, CommandView().CaptionOf(value)), Label(122), false))
    return;
  // The handler's selected node is the one the command runs on.
  const wxTreeItemId before = m_commandItem;
  // The command window's SelectedNode answers with this item while it is valid.
  m_commandItem = node;
  row->handler(CommandView(), run, value);
  // Restoring the earlier item brings a nested run back to the outer command's node; after the
  // outermost run the tree's selection counts again.
  m_commandItem = before;
}

void CHxMainFrame::EditPreferences() {
  const bool clientServer = g_bClientServerMode != 0;
  CHxViewTree* tree = GetTree();
  CPreferencesDlg dialog(this);
  PreparePreferencesDialog(dialog, {m_remoteControlWarning, m_autoSaveMinutes, m_ping, m_autoExpand}, &RestSession(),
                           m_log);
  // Read back after the dialog has been filled, so that the store step compares the user's changes
  // with what the dialog showed.
  const CPreferencesValues before = dialog.Values();
  const int answer = m_options.dialog ? m_options.dialog(dialog) : dialog.ShowModal();
  // Both OK codes are accepted, as the answer can come from the options' function or from
  // ShowModal. Any other answer leaves settings and members untouched.
  if (answer != IDOK && answer != wxID_OK) return;
  const CPreferencesValues after = dialog.Values();
  // The proxy password and user name keep their stored form; no value is
  // logged.
  const CPreferencesStoreResult stored = StorePreferenceSettings(before, after, clientServer);
  // The warning text is taken over only in standalone mode and only when it was edited; the tree
  // gets it at once.
  if (!clientServer && after.m_strWarningMessage != before.m_strWarningMessage) {
    m_remoteControlWarning = after.m_strWarningMessage;
    tree->SetRemoteControlWarning(m_remoteControlWarning);
  }
  if (stored.subGroupTotalizationChanged)
    ShowMessage(Label(173), "Harbix - QelTerm Configuration", wxOK | wxICON_WARNING);
  // Kept for the next time the dialog opens, which is filled from these members.
  m_autoSaveMinutes = after.m_nAutoSaveMinutes;
  m_ping = after.m_bTerminalsPing;
  m_autoExpand = after.m_bAutoExpand;
  if (clientServer) {
    if (stored.serverHostChanged) {
      // The new address is set before the reload below, so that the tree is read from the new
      // server.
      SetFleetServerAddress(after.m_strServerHost);
      SetStatusPaneText(ID_STATUSBAR_PANE_SERVER, GetServerUrl());
      // On the tree-load thread: the window never waits for the server.
      int initialLoad = 0;
      tree->ReloadTree(&initialLoad);
    }
  } else {
    // Comes after the store step, so that the proxies are read with the new settings in place.
    LoadSSHAndVNCProxiesFromSettings();
  }
  // A failed store is reported, but the values taken over above stay in use.
  if (!stored.ok) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error("Unable to store the preferences");
    ShowMessage("Unable to store the preferences", Label(120), wxOK | wxICON_ERROR);
  }
  SetStatusPaneText(ID_STATUSBAR_PANE_VERSION, VersionStatusText(g_bClientServerMode, tree->m_serverProductVersion));
}

// ---- scan ----

void CHxMainFrame::ScanTerminals() {
  // One scan at a time: the scanner, its results and its report are single members that a second
  // scan would share.
  if (!m_scanner.IsIdle()) {
    ShowMessage(Label(144), Label(121), wxOK | wxICON_WARNING);
    return;
  }
  CScanPropertiesDlg dialog(this);
  // The dialog's broadcast choice keeps its own default: the frame scans a
  // range.
  const CScanDialogSettings shown = LoadScanDialogSettings(dialog, false);
  const int answer = m_options.scanDialog ? m_options.scanDialog(dialog) : dialog.DoModal();
  if (answer != IDOK) return;
  // Checked before the settings are stored, so a scan that cannot start leaves the saved ones as
  // they were.
  if (!m_options.tlsInitError.empty()) {
    ShowMessage(StrFormat("Error while initializing SSL layer: %s", m_options.tlsInitError.c_str()), Label(120),
                wxOK | wxICON_ERROR);
    return;
  }
  StoreScanDialogSettings(shown, dialog, false);
  StartScan(dialog.m_dwFirstIP, dialog.m_nIPCount, dialog.m_strPorts);
}

bool CHxMainFrame::StartScan(std::uint32_t firstAddress, unsigned count, const std::string& ports) {
  const std::string title = ScanSearchTitle(GetInterfaceLanguage(), 0, firstAddress, count, ports);
  // With the welcome page closed the item is invalid, and the scan runs without an entry in the
  // search tree.
  const wxTreeItemId searchItem = m_welcome != nullptr ? m_welcome->GetSearchTree()->AddSearch(title) : wxTreeItemId();
  CScanSettings settings =
      MainWindowScanSettings(0, firstAddress, count, ports, CRegistrySettings::GetScanMaxConcurrentConnections());
  // The scan threads only queue what they find; the GUI thread places it.
  auto wake = [this, alive = std::weak_ptr<bool>(m_alive)] {
    // The wake function runs on scan threads, so it only queues a call. The flag is tested on the
    // GUI thread, where OnClose also clears it, so the frame cannot close between the test and the
    // use.
    wxTheApp->CallAfter([this, alive] {
      const std::shared_ptr<bool> still = alive.lock();
      if (still && *still) OnScanResults();
    });
  };
  const bool started = StartReportedScan(m_scanner, m_scanResults, m_scanReport, settings, wake, title, searchItem);
  if (m_log->IsEnabledFor(started ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR))
    m_log->Log(started ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR,
               (started ? "Scan started: " + title : "Unable to start the scan: " + title).c_str());
  // Shows the outcome in the status pane at once instead of at the next tick.
  OnTimerTick();
  return started;
}

void CHxMainFrame::OnScanResults() {
  // The whole batch is taken in one go, before the tree is tested; records taken while there is no
  // tree are dropped.
  const std::vector<CScannedTerminal> records = m_scanResults.TakeAll();
  CHxViewTree* tree = GetTree();
  if (tree == nullptr) return;
  CTreeCtrlTermSearch* search = m_welcome != nullptr ? m_welcome->GetSearchTree() : nullptr;
  for (const CScannedTerminal& record : records) {
    // A terminal is new to the fleet when its MAC address is not in it yet.
    const bool known = tree->FindTerminalByMAC(NormalizeScannedMac(record.macAddress)).IsOk();
    // The test for a known address stands before the insertion, which could itself put that
    // address into the tree and make each terminal look known.
    const wxTreeItemId item = record.windows ? InsertScannedWindowsTerminal(*tree, record, search, m_log)
                                             : InsertScannedLinuxTerminal(*tree, record, search, m_log);
    // Finding a terminal again does not mark the configuration as changed; only a new address that
    // was really inserted does.
    if (item.IsOk() && !known) m_terminalsPane->SetConfigurationChanged(true);
  }
}

// The order matters: the flag goes first so that queued calls and late notices are dropped, then
// the sources of new work stop, and only then do the tabs release their terminals.
void CHxMainFrame::OnClose(wxCloseEvent& event) {
  (void)event;
  *m_alive = false;
  m_timer.Stop();
  m_scanner.Cancel();
  // The scan threads use members of this frame, so closing waits for them, for 60 seconds at most.
  // The window does not react during that time.
  m_scanner.WaitIdle(std::chrono::seconds(60));
  // The children let go of their terminals before the tree frees them.
  for (auto& [terminal, frame] : m_terminalFrames) frame->SetTerminal(nullptr);
  m_terminalFrames.clear();
  // The docking manager lets go of the window before it is destroyed.
  m_manager.UnInit();
  // Destroy deletes a top-level window later, from the event loop, so notices can still arrive
  // after this line; the cleared flag stops the handlers that test it.
  Destroy();
}
