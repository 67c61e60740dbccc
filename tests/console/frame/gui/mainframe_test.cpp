// The frame's main window under Xvfb without a terminal: its ribbon, panes
// and status panes, the contexts that follow the tree's selection, the
// terminal children (one per terminal, a close that asks nothing when
// nothing changed), the scan command with its settings and a range scan of
// a loopback stand-in whose finds reach the tree on the GUI thread, the
// removal, the wake-up of a virtual terminal through its shell hook, and
// the preferences. Message boxes and dialogs go to recorders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>

#include <fstream>
#include <thread>

#include "console/app/scanresults.h"
#include "console/frame/hxpropertycommon.h"
#include "console/frame/hxterminalframe.h"
#include "console/frame/hxwelcomeframe.h"
#include "console/settings/registrysettings.h"
#include "console/ui/preferencesdlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/treectrltermsearch.h"
#include "crypto/storedvalue.h"
#include "loopback.h"
#include "tests/console/frame/gui/mainframetestbase.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;
using namespace std::chrono_literals;

class MainFrameGui : public MainFrameTestBase {
 protected:
  MainFrameGui() : MainFrameTestBase("harbix-main-frame") {}
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    MainFrameTestBase::SetUp();
  }
  void Open() {
    CHxMainFrame::Options options = RecordingOptions();
    options.scanDialog = [this](CScanPropertiesDlg& dialog) { return scanDialog_ ? scanDialog_(dialog) : IDCANCEL; };
    options.dialog = [this](CHarbixDialog& dialog) { return dialog_ ? dialog_(dialog) : IDCANCEL; };
    options.tlsInitError = tlsInitError_;
    ASSERT_NO_FATAL_FAILURE(OpenFrame(std::move(options)));
  }

  std::function<int(CScanPropertiesDlg&)> scanDialog_;
  std::function<int(CHarbixDialog&)> dialog_;
  std::string tlsInitError_;
};

TEST_F(MainFrameGui, OpensWithItsRibbonPanesAndStatusPanes) {
  Open();
  // The ribbon on top: Home and the three contexts, which wait for a
  // selection of their kind.
  wxRibbonBar* ribbon = frame_->GetRibbon();
  ASSERT_NE(ribbon, nullptr);
  EXPECT_TRUE(ribbon->IsShownOnScreen());
  EXPECT_EQ(ribbon->GetPageCount(), 4u);
  EXPECT_EQ(ribbon->GetPage(0)->GetLabel(), "Home");
  for (int context : {ID_CONTEXT_TERMINAL, ID_CONTEXT_GROUP, ID_CONTEXT_TEMPLATE})
    EXPECT_FALSE(frame_->IsContextShown(context)) << context;
  // The Terminals pane on the left holds the fleet tree, one pixel inside
  // its edges; the documents beside it start with the welcome child.
  CHxGroupTermView* pane = frame_->GetTerminalsPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(frame_->GetManager().GetPane("terminals").IsShown());
  EXPECT_EQ(frame_->GetManager().GetPane("terminals").caption, "Terminals");
  ASSERT_NE(tree_, nullptr);
  EXPECT_TRUE(tree_->IsShownOnScreen());
  EXPECT_EQ(tree_->GetId(), IDC_VIEW_TREE);
  EXPECT_EQ(tree_->GetRect(), wxRect(1, 1, pane->GetClientSize().x - 2, pane->GetClientSize().y - 2));
  EXPECT_TRUE(tree_->GetHomeItem().IsOk());
  EXPECT_TRUE(tree_->GetDefaultGroupItemHandle().IsOk());
  EXPECT_LE(pane->GetScreenRect().GetRight(), frame_->GetDocuments()->GetScreenRect().GetLeft());
  EXPECT_GE(pane->GetScreenRect().GetTop(), ribbon->GetScreenRect().GetBottom());
  ASSERT_EQ(frame_->GetDocuments()->GetPageCount(), 1u);
  EXPECT_EQ(frame_->GetDocuments()->GetPage(0), frame_->GetWelcomeFrame());
  EXPECT_EQ(frame_->GetDocuments()->GetPageText(0).utf8_string(), Label(244));
  EXPECT_EQ(frame_->GetTitle().utf8_string(), "QelTerm Configuration - " + Label(244));
  EXPECT_EQ(frame_->GetWelcomeFrame()->GetSearchTree()->GetRect().GetTopLeft(), wxPoint(10, 60));
  // The five status panes.
  ASSERT_NE(frame_->GetStatusBar(), nullptr);
  EXPECT_EQ(frame_->GetStatusBar()->GetFieldsCount(), 5);
  EXPECT_EQ(frame_->GetStatusPaneText(ID_STATUSBAR_PANE_STATUS), Label(145));
  EXPECT_EQ(frame_->GetStatusPaneText(ID_STATUSBAR_PANE_MODE), "");
  EXPECT_EQ(frame_->GetStatusPaneText(ID_STATUSBAR_PANE_SERVER), "");
  // The application look: the stored id, changed by its commands.
  EXPECT_EQ(frame_->GetApplicationLook(), ID_VIEW_APPLOOK_VS_2008);
  frame_->OnCommand(ID_VIEW_APPLOOK_WINDOWS_7);
  EXPECT_EQ(frame_->GetApplicationLook(), ID_VIEW_APPLOOK_WINDOWS_7);
  EXPECT_GE(frame_->GetSize().x, 1024);
  EXPECT_GE(frame_->GetSize().y, 768);
  Screenshot("main-frame");
  EXPECT_TRUE(messages_.empty());
}

// A look of the style menu changes the ribbon's art and colours and the
// panes' docking hint; the frame opens in Visual Studio 2008's.
TEST_F(MainFrameGui, ApplicationLooksChangeTheRibbonAndTheDocking) {
  Open();
  auto primary = [&] {
    wxColour p, s, t;
    frame_->GetRibbon()->GetArtProvider()->GetColourScheme(&p, &s, &t);
    return (static_cast<std::uint32_t>(p.Red()) << 16) | (p.Green() << 8) | p.Blue();
  };
  auto aui = [&] { return dynamic_cast<wxRibbonAUIArtProvider*>(frame_->GetRibbon()->GetArtProvider()) != nullptr; };
  EXPECT_EQ(frame_->GetApplicationLook(), ID_VIEW_APPLOOK_VS_2008);
  EXPECT_TRUE(aui());
  frame_->OnCommand(ID_VIEW_APPLOOK_OFF_2007_BLACK);
  Pump();
  Screenshot("main-frame-look-office-2007-black");
  EXPECT_FALSE(aui());
  // The scheme is kept as given, give or take the toolkit's rounding.
  EXPECT_NEAR(static_cast<int>(primary() >> 16), 0x80, 2);
  EXPECT_NE(frame_->GetManager().GetFlags() & wxAUI_MGR_TRANSPARENT_HINT, 0u);
  frame_->OnCommand(ID_VIEW_APPLOOK_WIN_2000);
  EXPECT_TRUE(aui());
  EXPECT_EQ(frame_->GetApplicationLook(), ID_VIEW_APPLOOK_WIN_2000);
  EXPECT_NE(frame_->GetManager().GetFlags() & wxAUI_MGR_RECTANGLE_HINT, 0u);
  EXPECT_EQ(frame_->GetManager().GetFlags() & wxAUI_MGR_TRANSPARENT_HINT, 0u);
  EXPECT_TRUE(frame_->GetRibbon()->IsShownOnScreen());
}

TEST_F(MainFrameGui, ContextsAndTheSendButtonFollowTheSelection) {
  Open();
  const wxTreeItemId item = AddTerminal(LoopbackTerminal(11, "term-11", "00:11:22:33:44:11", 22, ""));
  Select(item);
  EXPECT_TRUE(frame_->IsContextShown(ID_CONTEXT_TERMINAL));
  EXPECT_FALSE(frame_->IsContextShown(ID_CONTEXT_GROUP));
  EXPECT_EQ(frame_->GetRibbon()->GetActivePage(), 1);
  frame_->OnTimerTick();
  EXPECT_FALSE(frame_->IsCommandEnabled(IDC_TERM_SEND_CONFIG));
  EXPECT_TRUE(frame_->IsCommandEnabled(IDC_TERM_LOAD_CONFIG));
  Screenshot("main-frame-terminal-context");
  // A changed configuration enables Send; the command then offers the send.
  TerminalAt(item)->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  frame_->OnTimerTick();
  EXPECT_TRUE(frame_->IsCommandEnabled(IDC_TERM_SEND_CONFIG));
  frame_->OnCommand(IDC_TERM_SEND_CONFIG);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(122) + ": " + ReplaceNamePlaceholder(Label(189), "term-11"));
  // The default group: its context instead.
  Select(tree_->GetDefaultGroupItemHandle());
  EXPECT_FALSE(frame_->IsContextShown(ID_CONTEXT_TERMINAL));
  EXPECT_TRUE(frame_->IsContextShown(ID_CONTEXT_GROUP));
  frame_->OnTimerTick();
  EXPECT_FALSE(frame_->IsCommandEnabled(IDC_TERM_SEND_CONFIG));
  // The caption bar command hides and shows the Terminals pane.
  frame_->OnCommand(ID_VIEW_CAPTION_BAR);
  EXPECT_FALSE(frame_->GetManager().GetPane("terminals").IsShown());
  frame_->OnCommand(ID_VIEW_CAPTION_BAR);
  EXPECT_TRUE(frame_->GetManager().GetPane("terminals").IsShown());
}

TEST_F(MainFrameGui, ATerminalOpensOneChildAndAnUnchangedCloseAsksNothing) {
  Open();
  const wxTreeItemId item = AddTerminal(LoopbackTerminal(12, "term-12", "00:11:22:33:44:12", 22, ""));
  CConfigurationTerminal* terminal = TerminalAt(item);
  // An operation holds it: the frame opens but nothing starts.
  terminal->SetStatusBit(STATUS_BIT_BUSY, 1);
  Select(item);
  frame_->OnTreeDoubleClick();
  wxAuiNotebook* documents = frame_->GetDocuments();
  ASSERT_EQ(documents->GetPageCount(), 2u);
  CHxTerminalFrame* child = frame_->FindTerminalFrame(terminal);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetTerminal(), terminal);
  EXPECT_EQ(documents->GetPageText(1), "term-12");
  EXPECT_EQ(documents->GetSelection(), 1);
  EXPECT_EQ(frame_->GetTitle(), "QelTerm Configuration - term-12");
  // The view: four tabs at the bottom.
  CHxTerminalView* view = child->GetView();
  ASSERT_EQ(view->GetTabs()->GetPageCount(), 4u);
  const char* tabs[] = {"General", "Display", "Network", "Menus"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(view->GetTabs()->GetPageText(i), tabs[i]);
  EXPECT_EQ(view->GetMenusWindow()->GetId(), IDC_VIEW_MENUS);
  EXPECT_EQ(view->GetTabs()->GetSelection(), 0);
  Pump();
  Screenshot("main-frame-terminal-child");
  // Opened again: the same child comes forward.
  documents->SetSelection(0);
  frame_->OpenTerminalFrame(item, false, false);
  EXPECT_EQ(documents->GetPageCount(), 2u);
  EXPECT_EQ(documents->GetSelection(), 1);
  // Its close button: nothing to send, no question.
  terminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, documents->GetId());
  close.SetSelection(1);
  close.SetEventObject(documents);
  documents->GetEventHandler()->ProcessEvent(close);
  ASSERT_TRUE(PumpUntil([&] { return documents->GetPageCount() == 1u; }));
  EXPECT_EQ(frame_->FindTerminalFrame(terminal), nullptr);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(frame_->GetTitle().utf8_string(), "QelTerm Configuration - " + Label(244));
  // The child's own close command does the same.
  terminal->SetStatusBit(STATUS_BIT_BUSY, 1);
  frame_->OpenTerminalFrame(item, false, false);
  ASSERT_EQ(documents->GetPageCount(), 2u);
  terminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  wxCommandEvent closeCommand(wxEVT_MENU, ID_WINDOW_CLOSE);
  frame_->FindTerminalFrame(terminal)->GetEventHandler()->ProcessEvent(closeCommand);
  ASSERT_TRUE(PumpUntil([&] { return documents->GetPageCount() == 1u; }));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFrameGui, AGridEditMarksTheTerminalAndItsCloseOffersTheSend) {
  Open();
  const wxTreeItemId item = AddTerminal(LoopbackTerminal(13, "term-13", "00:11:22:33:44:13", 22, ""));
  CConfigurationTerminal* terminal = TerminalAt(item);
  terminal->SetStatusBit(STATUS_BIT_BUSY, 1);
  frame_->OpenTerminalFrame(item, false, false);
  CHxTerminalFrame* child = frame_->FindTerminalFrame(terminal);
  ASSERT_NE(child, nullptr);
  // A grid's change notice: ConfigChanged is set.
  wxCommandEvent notice(wxEVT_HX_PROPERTY_CHANGED, 140);
  notice.SetInt(kPropertyChangedCode);
  child->GetEventHandler()->ProcessEvent(notice);
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  terminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  // The close offers the send; No leaves the terminal changed.
  frame_->CloseChildFrame(child);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(122) + ": " + ReplaceNamePlaceholder(Label(189), "term-13"));
  EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_EQ(frame_->GetDocuments()->GetPageCount(), 1u);
}

TEST_F(MainFrameGui, LoadAndSendAskFirstOnAChangedTerminal) {
  Open();
  const wxTreeItemId item = AddTerminal(LoopbackTerminal(16, "term-16", "00:11:22:33:44:16", 22, ""));
  CConfigurationTerminal* terminal = TerminalAt(item);
  terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  Select(item);
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string question;
    long style;
  };
  const Case cases[] = {
      // A double click on a changed terminal offers the send.
      {"double click", [&] { frame_->OnTreeDoubleClick(); }, ReplaceNamePlaceholder(Label(189), "term-16"),
       wxYES_NO | wxICON_QUESTION},
      // Load would lose the changes: asked with No as default.
      {"load", [&] { frame_->OnCommand(IDC_TERM_LOAD_CONFIG); }, Label(188), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION},
      {"send", [&] { frame_->OnCommand(IDC_TERM_SEND_CONFIG); }, ReplaceNamePlaceholder(Label(189), "term-16"),
       wxYES_NO | wxICON_QUESTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    styles_.clear();
    c.run();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], Label(122) + ": " + c.question);
    EXPECT_EQ(styles_[0], c.style);
    // No: nothing started, the changes stay.
    EXPECT_TRUE(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
    EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_BUSY));
  }
  // One child for the terminal throughout.
  EXPECT_EQ(frame_->GetDocuments()->GetPageCount(), 2u);
}

// Restart asks whether to restart first, whether or not the terminal holds
// changes; a changed one's send with the restart is asked next. A No to
// the first question runs nothing.
TEST_F(MainFrameGui, RestartAsksWhetherToRestartFirst) {
  Open();
  const wxTreeItemId item = AddTerminal(LoopbackTerminal(17, "term-17", "00:11:22:33:44:17", 22, ""));
  CConfigurationTerminal* terminal = TerminalAt(item);
  Select(item);
  const std::string restart = Label(122) + ": " + ReplaceNamePlaceholder(Label(180), "term-17");
  const std::string sendAndRestart = Label(122) + ": " + ReplaceNamePlaceholder(Label(190), "term-17");
  struct Case {
    const char* what;
    bool changed;
    std::deque<int> answers;
    std::vector<std::string> questions;
  };
  const Case cases[] = {
      {"unchanged, No", false, {wxNO}, {restart}},
      {"changed, No", true, {wxNO}, {restart}},
      {"changed, Yes then No", true, {wxYES, wxNO}, {restart, sendAndRestart}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, c.changed ? 1 : 0);
    messages_.clear();
    styles_.clear();
    answers_ = c.answers;
    frame_->OnCommand(IDC_TERM_REBOOT);
    Pump();
    EXPECT_EQ(messages_, c.questions);
    for (long style : styles_) EXPECT_EQ(style, wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED), c.changed);
    EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_BUSY));
  }
}

TEST_F(MainFrameGui, TheTreeLoadsOnItsOwnThreadInClientServerMode) {
  // Standalone: the fleet saved at the last exit, read on the tree-load
  // thread too, the tree filled when it has been read.
  Open();
  EXPECT_EQ(tree_->GetLoadCounter(), 1);
  ASSERT_TRUE(PumpUntil([&] { return !tree_->IsLoadRunning(); }));
  CloseFrame();
  // Client-server: the window does not wait for the server; the load runs
  // on the tree-load thread (here it fails: no session).
  g_bClientServerMode = 1;
  Open();
  EXPECT_EQ(tree_->GetLoadCounter(), 1);
  ASSERT_TRUE(PumpUntil([&] { return !tree_->IsLoadRunning(); }));
  frame_->OnTimerTick();
  EXPECT_EQ(frame_->GetStatusPaneText(ID_STATUSBAR_PANE_STATUS), Label(141));
  // The changed mark belongs to standalone mode.
  frame_->GetTerminalsPane()->SetConfigurationChanged(true);
  EXPECT_FALSE(frame_->GetTerminalsPane()->IsConfigurationChanged());
  CloseFrame();
  g_bClientServerMode = 0;
}

TEST_F(MainFrameGui, ScanCommandKeepsItsSettingsAndFoundTerminalsJoinTheDefaultGroup) {
  // A terminal's SSH server announcing its MAC address.
  LoopbackPeer standIn(EchoWithBanner("SSH-2.0-OpenSSH_9.2 qelterm hw=00:11:22:aa:bb:5c\r\n"));
  ASSERT_TRUE(CRegistrySettings::SetUserScanPort("ssh"));
  ASSERT_TRUE(CRegistrySettings::SetUserScanBroadcast(1));
  Open();
  // Cancelled after edits: nothing is stored.
  std::string proposedPorts;
  int proposedBroadcast = -1;
  scanDialog_ = [&](CScanPropertiesDlg& dialog) {
    proposedPorts = dialog.m_strPorts;
    proposedBroadcast = dialog.m_bBroadcast;
    dialog.m_strPorts = "22";
    dialog.m_nIPCount = 3;
    return IDCANCEL;
  };
  frame_->OnCommand(IDC_BUTTON_SEARCH);
  EXPECT_EQ(proposedPorts, "443");
  EXPECT_EQ(proposedBroadcast, 0);
  EXPECT_EQ(CRegistrySettings::GetScanPort(), "ssh");
  EXPECT_EQ(CRegistrySettings::GetScanIPCount(), 10u);
  EXPECT_TRUE(frame_->Scanner().IsIdle());

  // OK: the range is stored (the broadcast choice is not) and scanned.
  std::thread::id scanThread;
  scanDialog_ = [&](CScanPropertiesDlg& dialog) {
    dialog.m_bBroadcast = 1;  // has no effect on the frame's scan
    dialog.m_bChoiceTo = 0;
    dialog.m_dwFirstIP = htonl(INADDR_LOOPBACK);
    dialog.m_dwLastIP = htonl(INADDR_LOOPBACK);
    dialog.m_nIPCount = 1;
    dialog.m_strPorts = standIn.PortText();
    return IDOK;
  };
  frame_->OnCommand(IDC_BUTTON_SEARCH);
  ASSERT_TRUE(PumpUntil([&] { return !ItemsWithMac("00:11:22:AA:BB:5C").empty(); }));
  ASSERT_TRUE(frame_->Scanner().WaitIdle(60s));
  Pump();
  (void)scanThread;
  const std::vector<wxTreeItemId> items = ItemsWithMac("00:11:22:AA:BB:5C");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(tree_->GetItemParent(items[0]), tree_->GetDefaultGroupItemHandle());
  EXPECT_EQ(TerminalAt(items[0])->GetName(), "Terminal-127.0.0.1");
  EXPECT_EQ(TerminalAt(items[0])->m_port, standIn.Port());
  // The fleet changed: the Home item carries the mark.
  EXPECT_TRUE(frame_->GetTerminalsPane()->IsConfigurationChanged());
  EXPECT_TRUE(HomeMarked());
  // The search's entry in the welcome child, with what it found.
  CTreeCtrlTermSearch* search = frame_->GetWelcomeFrame()->GetSearchTree();
  ASSERT_TRUE(search->GetCurrentSearch().IsOk());
  // (The count found follows the title once the frame's timer has seen the
  // scan end.)
  EXPECT_EQ(search->GetItemText(search->GetCurrentSearch())
                .utf8_string()
                .rfind(ScanSearchTitle(GetInterfaceLanguage(), 0, htonl(INADDR_LOOPBACK), 1, standIn.PortText()), 0),
            0u);
  ASSERT_TRUE(PumpUntil([&] { return search->CountChildren(search->GetCurrentSearch()) == 1u; }));
  // Stored for the next scan; the broadcast setting as it was.
  EXPECT_EQ(CRegistrySettings::GetScanFirstIPAddress(), "127.0.0.1");
  EXPECT_EQ(CRegistrySettings::GetScanLastIPAddress(), "127.0.0.1");
  EXPECT_EQ(CRegistrySettings::GetScanPort(), standIn.PortText());
  EXPECT_EQ(CRegistrySettings::GetScanIPCount(), 1u);
  EXPECT_EQ(CRegistrySettings::GetScanChoiceTo(), 0);
  EXPECT_EQ(CRegistrySettings::GetScanBroadcast(), 1);
  // Found again: still one item.
  frame_->OnCommand(IDC_BUTTON_SEARCH);
  ASSERT_TRUE(frame_->Scanner().WaitIdle(60s));
  Pump();
  EXPECT_EQ(ItemsWithMac("00:11:22:AA:BB:5C").size(), 1u);
  frame_->OnTimerTick();
  EXPECT_EQ(frame_->GetStatusPaneText(ID_STATUSBAR_PANE_STATUS), Label(145) + " (last scan: 1 found)");
  EXPECT_EQ(search->GetItemText(search->GetCurrentSearch()).utf8_string(),
            ScanSearchTitle(GetInterfaceLanguage(), 0, htonl(INADDR_LOOPBACK), 1, standIn.PortText()) + " - 1 found");
  Screenshot("main-frame-scanned");
  EXPECT_TRUE(messages_.empty()) << messages_[0];
}

TEST_F(MainFrameGui, ScanRefusedWhileOneRunsAndWithoutTheTlsLayer) {
  // A stand-in that accepts and never speaks: the probe waits.
  LoopbackPeer silent([](int fd) {
    char byte;
    while (recv(fd, &byte, 1, 0) > 0) {
    }
  });
  Open();
  ASSERT_TRUE(frame_->StartScan(htonl(INADDR_LOOPBACK), 1, silent.PortText()));
  frame_->OnTimerTick();
  EXPECT_EQ(frame_->GetStatusPaneText(ID_STATUSBAR_PANE_STATUS).rfind("Scanning: ", 0), 0u)
      << frame_->GetStatusPaneText(ID_STATUSBAR_PANE_STATUS);
  bool dialogShown = false;
  scanDialog_ = [&](CScanPropertiesDlg&) {
    dialogShown = true;
    return IDOK;
  };
  frame_->OnCommand(IDC_BUTTON_SEARCH);
  EXPECT_FALSE(dialogShown);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(121) + ": " + Label(144));
  frame_->Scanner().Cancel();
  ASSERT_TRUE(frame_->Scanner().WaitIdle(60s));
  CloseFrame();

  // Without the TLS layer the dialog's OK stores nothing and scans nothing.
  messages_.clear();
  tlsInitError_ = "no CA file";
  Open();
  scanDialog_ = [&](CScanPropertiesDlg& dialog) {
    dialog.m_strPorts = "2222";
    return IDOK;
  };
  frame_->OnCommand(IDC_BUTTON_SEARCH);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(120) + ": Error while initializing SSL layer: no CA file");
  EXPECT_EQ(CRegistrySettings::GetScanPort(), "443");
  EXPECT_TRUE(frame_->Scanner().IsIdle());
}

TEST_F(MainFrameGui, RemoveRefusesABusyTerminalThenClosesItsChild) {
  Open();
  const wxTreeItemId item = AddTerminal(LoopbackTerminal(14, "term-14", "00:11:22:33:44:14", 22, ""));
  CConfigurationTerminal* terminal = TerminalAt(item);
  terminal->SetStatusBit(STATUS_BIT_BUSY, 1);
  frame_->OpenTerminalFrame(item, false, false);
  ASSERT_NE(frame_->FindTerminalFrame(terminal), nullptr);
  Select(item);
  frame_->OnCommand(IDC_TERM_REMOVE);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(121) + ": " + ReplaceNamePlaceholder(Label(191), "term-14"));
  terminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  // No: it stays.
  frame_->OnCommand(IDC_TERM_REMOVE);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], Label(122) + ": " + ReplaceNamePlaceholder(Label(183), "term-14"));
  EXPECT_EQ(ItemsWithMac("00:11:22:33:44:14").size(), 1u);
  // Yes: gone, its child closed without a question, the fleet marked.
  answers_ = {wxYES};
  frame_->OnCommand(IDC_TERM_REMOVE);
  EXPECT_TRUE(ItemsWithMac("00:11:22:33:44:14").empty());
  ASSERT_TRUE(PumpUntil([&] { return frame_->GetDocuments()->GetPageCount() == 1u; }));
  EXPECT_EQ(messages_.size(), 3u);
  EXPECT_TRUE(frame_->GetTerminalsPane()->IsConfigurationChanged());
  EXPECT_TRUE(HomeMarked());
}

// Client-server: the server removes the terminal first, away from the
// frame; here it cannot be reached, and the answer reports label 126 and
// leaves the terminal where it was.
TEST_F(MainFrameGui, ClientServerRemovalWaitsForTheServersAnswer) {
  g_bClientServerMode = 1;
  Open();
  ASSERT_TRUE(PumpUntil([&] { return !tree_->IsLoadRunning(); }));
  const wxTreeItemId item = AddTerminal(LoopbackTerminal(16, "term-16", "00:11:22:33:44:16", 22, ""));
  Select(item);
  messages_.clear();
  answers_ = {wxYES};
  frame_->OnCommand(IDC_TERM_REMOVE);
  ASSERT_TRUE(PumpUntil([&] { return frame_->GetPendingAnswers() == 0; }));
  ASSERT_EQ(messages_.size(), 2u);
  const std::string form = FormatLabelText(GetInterfaceLanguage(), 3, 126, "term-16", "\x01");
  // The server's refusal is an error box.
  EXPECT_EQ(messages_[1].rfind(Label(120) + ": " + form.substr(0, form.find('\x01')), 0), 0u) << messages_[1];
  EXPECT_EQ(ItemsWithMac("00:11:22:33:44:16").size(), 1u);
  CloseFrame();
  g_bClientServerMode = 0;
}

TEST_F(MainFrameGui, WakingAVirtualTerminalRunsItsShellHook) {
  Open();
  const std::string folder = At("virtual/term-01");
  std::filesystem::create_directories(folder + "/events");
  const std::string marker = At("hook-ran");
  {
    std::ofstream hook(folder + "/events/OnLoadTree.sh");
    hook << "printf '%s %s\\n' \"$CDREL\" \"$TERM_INDEX\" > '" << marker << "'\n";
  }
  auto windows = std::make_unique<CConfigurationTerminalWindows>(15, "win-15", "00:11:22:33:44:15", "", "",
                                                                 inet_addr("127.0.0.1"), 0, 0, 0, 0, 0, 443, 0, 0, 0);
  windows->m_virtualFolder = folder;
  windows->m_virtualIndex = 3;
  const wxTreeItemId item = AddTerminal(std::move(windows));
  Select(item);
  // No: nothing runs.
  frame_->OnCommand(IDC_TERM_SEND_WOL);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(122) + ": Are you sure you want to execute '" + folder + "/events/OnLoadTree.sh' ?");
  EXPECT_FALSE(std::filesystem::exists(marker));
  // Yes: the shell form runs with its own variables.
  answers_ = {wxYES};
  frame_->OnCommand(IDC_TERM_SEND_WOL);
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "term-01 03");
  EXPECT_EQ(messages_.size(), 2u);
  // A folder without its hook: the failure is shown.
  std::filesystem::remove(folder + "/events/OnLoadTree.sh");
  answers_ = {wxYES};
  frame_->OnCommand(IDC_TERM_SEND_WOL);
  ASSERT_EQ(messages_.size(), 4u);
  EXPECT_EQ(messages_[3].rfind("Harbix: Unable to execute '" + folder + "/events/OnLoadTree.sh' (", 0), 0u)
      << messages_[3];
}

// A virtual terminal that the tree's loader inserts opens in a child of
// its own at once, and its configuration read starts (here against a
// loopback port that refuses, so it ends in an error).
TEST_F(MainFrameGui, AVirtualTerminalInsertedByTheLoaderOpensItsChild) {
  Open();
  std::uint16_t port = 0;
  const int refusing = BindLoopback(SOCK_STREAM, &port);
  ASSERT_GE(refusing, 0);
  const std::string folder = At("virtual/term-02");
  std::filesystem::create_directories(folder);
  {
    std::ofstream ident(folder + "/terminal_ident.txt");
    ident << "[Terminal]\ntitle=Virtual %TERM_INDEX%\nplatform=linux\ntype=27\nmac_addr=00:AA:BB:CC:00:02\n"
          << "ip_addr=127.0.0.1\nip_netmask=255.0.0.0\nos_version=5\nport=" << port << "\n[Options]\n";
  }
  wxAuiNotebook* documents = frame_->GetDocuments();
  ASSERT_EQ(documents->GetPageCount(), 1u);
  ASSERT_TRUE(frame_->GetTree()->LoadVirtualTerminal(folder, 2, TRUE, 0, 0, 0, FALSE));
  ASSERT_TRUE(PumpUntil([&] { return documents->GetPageCount() == 2u; }));
  EXPECT_EQ(documents->GetPageText(1), "Virtual 02");
  CHxTerminalFrame* child = dynamic_cast<CHxTerminalFrame*>(documents->GetPage(1));
  ASSERT_NE(child, nullptr);
  CConfigurationTerminal* terminal = child->GetTerminal();
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(terminal->m_virtualFolder, folder);
  // The read was started: it ends on the refusing port.
  ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_ERROR); }));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_BUSY));
  close(refusing);
}

// The File panel's "Recent Terminals": the terminals opened last, the
// latest first, at most four; an entry opens its terminal again, and one
// whose terminal left the tree is dropped.
TEST_F(MainFrameGui, RecentTerminalsListTheLastOpenedAndOpenThemAgain) {
  Open();
  EXPECT_NE(frame_->FindButtonBar(ID_RECENT_TERMINALS), nullptr);
  frame_->GetRibbon()->SetActivePage(static_cast<size_t>(0));
  Pump();
  Screenshot("main-frame-recent-terminals");
  std::vector<wxTreeItemId> items;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "term-2" + std::to_string(i);
    items.push_back(AddTerminal(LoopbackTerminal(20 + i, name, "00:11:22:33:44:2" + std::to_string(i), 22, "")));
    // An operation holds each one: the child opens, no read starts.
    TerminalAt(items.back())->SetStatusBit(STATUS_BIT_BUSY, 1);
  }
  std::unique_ptr<wxMenu> empty = frame_->BuildRecentTerminalsMenu();
  ASSERT_EQ(empty->GetMenuItemCount(), 1u);
  EXPECT_FALSE(empty->FindItemByPosition(0)->IsEnabled());
  for (const wxTreeItemId& item : items) frame_->OpenTerminalFrame(item, false, false);
  frame_->OpenTerminalFrame(items[2], false, false);
  EXPECT_EQ(frame_->GetRecentTerminalNames(), (std::vector<std::string>{"term-22", "term-24", "term-23", "term-21"}));
  std::unique_ptr<wxMenu> menu = frame_->BuildRecentTerminalsMenu();
  ASSERT_EQ(menu->GetMenuItemCount(), 4u);
  EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), ID_FILE_MRU_FILE1 + 1);
  EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabelText(), "2 term-24");

  // Its child closed, an entry opens the terminal again and comes first.
  wxAuiNotebook* documents = frame_->GetDocuments();
  const size_t pages = documents->GetPageCount();
  frame_->CloseChildFrame(frame_->FindTerminalFrame(TerminalAt(items[3])));
  ASSERT_TRUE(PumpUntil([&] { return documents->GetPageCount() == pages - 1; }));
  frame_->OnCommand(ID_FILE_MRU_FILE1 + 2);
  EXPECT_NE(frame_->FindTerminalFrame(TerminalAt(items[3])), nullptr);
  EXPECT_EQ(frame_->GetRecentTerminalNames(), (std::vector<std::string>{"term-23", "term-22", "term-24", "term-21"}));

  // A terminal that left the tree: its entry goes, nothing opens.
  TerminalAt(items[1])->SetStatusBit(STATUS_BIT_BUSY, 0);
  Select(items[1]);
  answers_ = {wxYES};
  frame_->OnCommand(IDC_TERM_REMOVE);
  EXPECT_TRUE(ItemsWithMac("00:11:22:33:44:21").empty());
  const size_t open = documents->GetPageCount();
  frame_->OnCommand(ID_FILE_MRU_FILE1 + 3);
  EXPECT_EQ(frame_->GetRecentTerminalNames(), (std::vector<std::string>{"term-23", "term-22", "term-24"}));
  EXPECT_EQ(documents->GetPageCount(), open);
  EXPECT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);  // the removal's question
  for (const wxTreeItemId& item : {items[0], items[2], items[3], items[4]})
    TerminalAt(item)->SetStatusBit(STATUS_BIT_BUSY, 0);
}

TEST_F(MainFrameGui, TerminalsPaneCommandsAndItsChangedMark) {
  Open();
  CHxGroupTermView* pane = frame_->GetTerminalsPane();
  auto command = [pane](int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    pane->GetEventHandler()->ProcessEvent(event);
  };
  // The sort mode follows the commands and nothing is sorted.
  EXPECT_EQ(pane->GetSortMode(), ID_SORTING_GROUPBYTYPE);
  command(ID_SORTING_SORTBYACCESS);
  EXPECT_EQ(pane->GetSortMode(), ID_SORTING_SORTBYACCESS);
  wxUpdateUIEvent update(ID_SORTING_SORTBYACCESS);
  pane->GetEventHandler()->ProcessEvent(update);
  EXPECT_TRUE(update.GetChecked());
  command(ID_CLASS_ADD_MEMBER_FUNCTION);
  command(ID_CLASS_DEFINITION);
  command(ID_NEW_FOLDER);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], "Harbix: Add member function...");
  EXPECT_EQ(messages_[1], "Harbix: New Folder...");
  // The changed mark: standalone only.
  const std::string caption = tree_->GetItemText(tree_->GetHomeItem()).utf8_string();
  pane->SetConfigurationChanged(true);
  EXPECT_TRUE(HomeMarked());
  EXPECT_NE(tree_->GetItemText(tree_->GetHomeItem()).utf8_string(), caption);
  pane->SetConfigurationChanged(false);
  EXPECT_FALSE(HomeMarked());
  g_bClientServerMode = 1;
  pane->SetConfigurationChanged(true);
  g_bClientServerMode = 0;
  EXPECT_FALSE(pane->IsConfigurationChanged());
  EXPECT_FALSE(HomeMarked());
  // The layout keeps the tree one pixel inside the pane.
  pane->SetSize(240, 400);
  pane->AdjustLayout();
  EXPECT_EQ(tree_->GetRect(), wxRect(1, 1, pane->GetClientSize().x - 2, pane->GetClientSize().y - 2));
}

TEST_F(MainFrameGui, PreferencesKeepTheStoredProxySecretsAndSetTheFrame) {
  // A password whose clear text looks like a stored one.
  const std::string password = "{CRYPTED_VALUE}not-yet";
  std::string stored;
  EncodeCryptedValue(password, stored, nullptr);
  ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(stored));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("proxy-user")));
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalsPing(1));
  Open();
  std::string shownPassword;
  dialog_ = [&](CHarbixDialog& dialog) {
    auto& preferences = dynamic_cast<CPreferencesDlg&>(dialog);
    shownPassword = preferences.ProxyBlock().m_strProxyPassword;
    preferences.m_nAutoSaveMinutes = 15;
    preferences.m_bTerminalsPing = 0;
    return IDOK;
  };
  frame_->OnCommand(IDC_PREFERENCES);
  EXPECT_EQ(frame_->GetAutoSaveMinutes(), 15);
  EXPECT_EQ(CRegistrySettings::GetUserTerminalsPing(), 0);
  // The dialog showed the clear text; the secrets are written back in
  // their stored form, whatever the clear text looks like.
  EXPECT_EQ(shownPassword, password);
  EXPECT_TRUE(IsCryptedValue(CRegistrySettings::GetUserProxyPassword()));
  EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyPassword()), password);
  EXPECT_EQ(DecodeCryptedString(CRegistrySettings::GetUserProxyUserName()), "proxy-user");
  EXPECT_EQ(frame_->GetStatusPaneText(ID_STATUSBAR_PANE_VERSION), "Ver.:3.3.0148");
  EXPECT_TRUE(messages_.empty()) << messages_[0];
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
