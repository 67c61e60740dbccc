// The console's main window and its fleet tree's loads under Xvfb: the
// standalone window loads the fleet saved at the last exit and the virtual
// terminals of the command line once at set-up; in client-server mode the
// window knows while a background load runs and keeps its timer off the
// tree meanwhile. Message boxes go to a recorder, so nothing waits.
#include <gtest/gtest.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "commonlib/base/errortext.h"
#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindow.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/questionbox.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "net/restsession.h"
#include "tests/console/app/fleetmap_test_util.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace {

using namespace std::chrono_literals;

using gui_test::Pump;
using gui_test::PumpUntil;
using label_text::Label;

constexpr char kTitle[] = "Harbix - QelTerm configuration [tree load test]";

class MainWindowTreeLoadGui : public MainWindowTestBase {
 protected:
  MainWindowTreeLoadGui() : MainWindowTestBase("harbix-window-treeload") {}
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleGlobals();
    SetClientServerMode(false);
    // The start-up's discovery requests stay on loopback, on a port nobody answers.
    Env().SetEnv("HARBIX_DISCOVER_TARGET", "127.0.0.1:9");
    for (const char* name : {"CD", "CDREL", "TERM_INDEX"}) Env().UnsetEnv(name);
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bClientServerMode = 0;
    SetClientServerMode(false);
  }

  void Open(const CStringArray& roots = {}) {
    CHarbixDlg::Options options;
    options.title = kTitle;
    options.virtualTermRoots = roots;
    options.noServerSessionWork = true;
    // Every message box is answered No: answers_ stays empty.
    RecordMessageBoxes(options);
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
  }

  std::vector<std::string> TerminalNames() const {
    std::vector<std::string> names;
    CTreeCtrlGroupTerm* tree = window_->Tree();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(tree->GetHomeItem(), cookie); c.IsOk();
         c = tree->GetNextChild(tree->GetHomeItem(), cookie))
      names.push_back(tree->GetItemObject(c)->GetName());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(MainWindowTreeLoadGui, StandaloneSetUpLoadsTheFleetMapAndTheVirtualTerminals) {
  {
    CRegistry map(HKEY_CURRENT_USER, kConfigMapKey);
    ASSERT_TRUE(map.Open(TRUE));
    map.SetValue("HomeTitle", std::string("Shops"));
    CRegistry terminal(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\Shop\\00:1A:2B:00:00:01").c_str());
    ASSERT_TRUE(terminal.Open(TRUE));
    terminal.SetValue("TerminalTitle", std::string("Kiosk-1"));
    terminal.SetValue("TerminalIPAddr", std::string("10.0.0.1"));
    terminal.SetValue("TerminalPort", static_cast<DWORD>(22));
    terminal.SetValue("TerminalType", static_cast<DWORD>(27));
  }
  Env().MakeFolder("vt");
  Write("vt/terminal_ident.txt",
        "[Terminal]\ntitle=Virtual %TERM_INDEX%\nplatform=linux\ntype=27\nmac_addr=00:AA:00:00:00:01\n"
        "ip_addr=10.0.0.9\nip_netmask=255.255.255.0\nos_version=5\nport=22\n");
  Open({At("vt")});
  EXPECT_EQ(TerminalNames(), (std::vector<std::string>{"Kiosk-1", "Virtual 01"}));
  EXPECT_EQ(window_->Tree()->GetHomeName(), "Shops");
  EXPECT_FALSE(window_->IsTreeLoadRunning());
  // The standalone window keeps its own title.
  EXPECT_EQ(window_->GetTitle().utf8_string(), kTitle);
  EXPECT_TRUE(messages_.empty());
}

// A close that cannot be refused (a close request, the end of the session)
// with Shift and Ctrl held, the keys that write the tree back into the fleet
// map, while the first load has not filled the tree yet: the map stays as
// it was, its copy is not made. Once a load has ended, the same close
// writes the tree.
TEST_F(MainWindowTreeLoadGui, AForcedCloseDuringTheFirstLoadLeavesTheMapAsItWas) {
  constexpr int kTerminals = 30;
  {
    CRegistry map(HKEY_CURRENT_USER, kConfigMapKey);
    ASSERT_TRUE(map.Open(TRUE));
    ASSERT_TRUE(map.SetValue("HomeTitle", std::string("Shops")));
  }
  for (int i = 1; i <= kTerminals; ++i) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "00:1A:2B:00:00:%02X", i);
    ASSERT_TRUE(app_test::WriteMapTerminal(kConfigMapDefaultGroup, mac, "Kiosk-" + std::to_string(i),
                                           "10.0.0." + std::to_string(i)));
  }
  const auto mapTerminals = [](const char* top) {
    CStringArray groups, terminals, templates;
    EnumConfigMapKey(groups, terminals, templates, "", top);
    return terminals.size();
  };
  const auto saveExists = [] {
    CRegistry save(HKEY_CURRENT_USER, kConfigMapSaveKey, nullptr, KEY_READ);
    return save.Open(FALSE) != 0;
  };
  const auto options = [this] {
    CHarbixDlg::Options o;
    o.title = kTitle;
    o.noServerSessionWork = true;
    o.keyDown = [](int key) { return key == WXK_SHIFT || key == WXK_CONTROL; };
    RecordMessageBoxes(o);
    RecordEnd(o);
    return o;
  };

  window_ = new CHarbixDlg(options());
  ASSERT_TRUE(window_->OnInitDialog());
  // Nothing has run the events since the load started: it has not handed
  // the map over to the tree.
  ASSERT_TRUE(window_->IsTreeLoadRunning());
  window_->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(mapTerminals(kConfigMapDefaultGroup), static_cast<size_t>(kTerminals)) << "the map was rewritten";
  std::string title;
  CStringArray roots;
  ReadConfigMapHomeTitle(title, roots);
  EXPECT_EQ(title, "Shops");
  EXPECT_FALSE(saveExists()) << "the map was saved";

  // The load ends first: the close writes the tree it loaded.
  ended_ = false;
  ASSERT_NO_FATAL_FAILURE(StartWindow(options()));
  ASSERT_EQ(static_cast<int>(window_->Tree()->GetTerminalCount()), kTerminals);
  window_->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_TRUE(saveExists());
  EXPECT_EQ(mapTerminals(kConfigMapDefaultGroup), static_cast<size_t>(kTerminals));
}

// A folder for the registry store that belongs to the user 65534: a user
// store is private to its owner, so this process's reads and writes there
// are refused (error 5), as a user's are in another user's store. Empty
// when this process cannot give the folder away (not root).
std::string OthersStoreFolder(ScopedTestEnvironment& env) {
  const std::string folder = env.MakeFolder("others-store");
  if (chown(folder.c_str(), 65534, 65534) != 0) return std::string();
  return folder;
}

// A fleet map the store refuses is not an empty fleet: the window says so
// with the store's reason, in the interface's language.
TEST_F(MainWindowTreeLoadGui, AFleetMapTheStoreRefusesIsSaid) {
  const std::string others = OthersStoreFolder(Env());
  if (others.empty()) GTEST_SKIP() << "needs root to give the store's folder to another user (CI runs as root)";
  Env().SetEnv("HARBIX_REGISTRY_DIR", others);
  const std::string reason = FormatErrorText(ERROR_ACCESS_DENIED);
  const struct {
    WORD language;
    std::string text;
  } cases[] = {
      {kLanguageEnglish, "The fleet map cannot be read: " + reason},
      {kLanguageFrench, "Le parc ne peut pas être lu : " + reason},
  };
  for (const auto& c : cases) {
    SetInterfaceLanguage(c.language);
    messages_.clear();
    ended_ = false;
    CHarbixDlg::Options options;
    options.title = kTitle;
    options.noServerSessionWork = true;
    RecordMessageBoxes(options);
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), Label(120) + ": " + c.text), 1)
        << ::testing::PrintToString(messages_);
    window_->Close(true);
    ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  }
  SetInterfaceLanguage(kLanguageEnglish);
}

// The user held Shift and Ctrl to keep the fleet, and the store refuses the
// save: a box says the fleet was not saved and why, in the interface's
// language; the map stays as it was.
TEST_F(MainWindowTreeLoadGui, AFleetSaveTheStoreRefusesIsSaid) {
  const std::string others = OthersStoreFolder(Env());
  if (others.empty()) GTEST_SKIP() << "needs root to give the store's folder to another user (CI runs as root)";
  const std::string own = std::getenv("HARBIX_REGISTRY_DIR");
  ASSERT_TRUE(app_test::WriteMapTerminal(kConfigMapDefaultGroup, "00:1A:2B:00:00:01", "Kiosk-1", "10.0.0.1"));
  const std::string reason = FormatErrorText(ERROR_ACCESS_DENIED);
  const struct {
    WORD language;
    std::string text;
  } cases[] = {
      {kLanguageEnglish, "The fleet was not saved, the fleet map stays as it was: " + reason},
      {kLanguageFrench, "Le parc n'a pas été enregistré, le parc enregistré reste tel quel : " + reason},
  };
  for (const auto& c : cases) {
    SetInterfaceLanguage(c.language);
    Env().SetEnv("HARBIX_REGISTRY_DIR", own);
    messages_.clear();
    ended_ = false;
    CHarbixDlg::Options options;
    options.title = kTitle;
    options.noServerSessionWork = true;
    options.keyDown = [](int key) { return key == WXK_SHIFT || key == WXK_CONTROL; };
    RecordMessageBoxes(options);
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    ASSERT_EQ(window_->Tree()->GetTerminalCount(), 1);
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    // From here on the store refuses every write, as a read-only one does.
    Env().SetEnv("HARBIX_REGISTRY_DIR", others);
    window_->Close(true);
    ASSERT_TRUE(PumpUntil([&] { return ended_; }));
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), Label(120) + ": " + c.text), 1)
        << ::testing::PrintToString(messages_);
  }
  SetInterfaceLanguage(kLanguageEnglish);
  Env().SetEnv("HARBIX_REGISTRY_DIR", own);
  CStringArray groups, terminals, templates;
  EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup);
  EXPECT_EQ(terminals, (CStringArray{"00:1A:2B:00:00:01"}));
}

// Shift and Ctrl held as the quit is confirmed, and let go as its box
// closes: on a store that refuses every write the position's box comes
// first, and the fleet's save is still the one the keys asked for, so its
// own box says it was not saved. The keys are read before any box.
TEST_F(MainWindowTreeLoadGui, ShiftCtrlHeldOnlyAtTheConfirmationKeepTheFleet) {
  const std::string others = OthersStoreFolder(Env());
  if (others.empty()) GTEST_SKIP() << "needs root to give the store's folder to another user (CI runs as root)";
  const std::string own = std::getenv("HARBIX_REGISTRY_DIR");
  ASSERT_TRUE(app_test::WriteMapTerminal(kConfigMapDefaultGroup, "00:1A:2B:00:00:01", "Kiosk-1", "10.0.0.1"));
  bool held = false;
  CHarbixDlg::Options options;
  options.title = kTitle;
  options.noServerSessionWork = true;
  options.keyDown = [&held](int key) { return held && (key == WXK_SHIFT || key == WXK_CONTROL); };
  RecordMessageBoxes(options);
  int shown = 0;
  options.messageBox = [&held, &shown, record = options.messageBox](const std::string& text, const std::string& caption,
                                                                    long style) {
    // Held while the question is answered; let go by the next box.
    held = text == Label(149);
    // Each box as the user sees it on the screen, for a look: shown, its
    // picture taken from a timer once drawn, then closed.
    CQuestionBox box(nullptr, text, caption, style);
    wxTimer look;
    int ticks = 0;
    const std::string name = "readonly_quit_" + std::to_string(wxGetDisplaySize().x) + "_" + std::to_string(++shown);
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!box.IsModal() || !box.IsShownOnScreen() || ++ticks < 4) return;
      look.Stop();
      gui_test::SaveScreenArea(wxRect(wxPoint(0, 0), wxGetDisplaySize()), name);
      box.EndModal(wxID_OK);
    });
    look.Start(50);
    box.ShowModal();
    return record(text, caption, style);
  };
  ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
  ASSERT_EQ(window_->Tree()->GetTerminalCount(), 1);
  Env().SetEnv("HARBIX_REGISTRY_DIR", others);
  answers_ = {wxYES};
  window_->PostCommand(kCmdQuit);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  Env().SetEnv("HARBIX_REGISTRY_DIR", own);
  const std::string notSaved =
      Label(120) + ": The fleet was not saved, the fleet map stays as it was: " + FormatErrorText(ERROR_ACCESS_DENIED);
  ASSERT_GE(messages_.size(), 2u) << ::testing::PrintToString(messages_);
  EXPECT_EQ(messages_[0], Label(122) + ": " + Label(149));
  EXPECT_EQ(std::count(messages_.begin(), messages_.end(), "Erreur: Enregistrement de la configuration impossible."), 1)
      << ::testing::PrintToString(messages_);
  EXPECT_EQ(std::count(messages_.begin(), messages_.end(), notSaved), 1) << ::testing::PrintToString(messages_);
  CStringArray groups, terminals, templates;
  EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup);
  EXPECT_EQ(terminals, (CStringArray{"00:1A:2B:00:00:01"}));
}

// The start-up's discovery broadcast (it listens for replies for seconds,
// from the moment the window opens) is no scan the user asked for: a quit
// meanwhile is asked as at any other time, and the exit ends the broadcast.
TEST_F(MainWindowTreeLoadGui, TheStartUpDiscoveryDoesNotHoldTheExitBack) {
  CHarbixDlg::Options options;
  options.title = kTitle;
  options.noServerSessionWork = true;
  RecordMessageBoxes(options);
  RecordEnd(options);
  window_ = new CHarbixDlg(std::move(options));
  ASSERT_TRUE(window_->OnInitDialog());
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsTreeLoadRunning(); }));
  if (window_->Scanner().IsIdle()) GTEST_SKIP() << "the start-up's discovery ended before the quit could be asked";
  answers_.push_back(wxYES);
  window_->PostCommand(kCmdQuit);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0], Label(122) + ": " + Label(149));
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
}

TEST_F(MainWindowTreeLoadGui, ClientServerWindowKnowsWhileABackgroundLoadRuns) {
  g_bClientServerMode = 1;
  SetClientServerMode(true);
  Open();
  // A fleet server nobody answers, with a session: the load fails and says so.
  ParseServerURL("https://127.0.0.1:1");
  CRestSession session;
  session.connectTimeoutMs = 5000;
  session.totalTimeoutMs = 10000;
  session.SetSessionId("0123456789abcdef");
  CTreeCtrlGroupTerm* tree = window_->Tree();
  tree->SetServerSession(&session);
  messages_.clear();
  int initial = 0;
  tree->ReloadTree(&initial);
  EXPECT_TRUE(window_->IsTreeLoadRunning());
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsTreeLoadRunning(); }));
  EXPECT_FALSE(tree->IsLoadRunning());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(GetLabelText(GetInterfaceLanguage(), 0, 120) + ": Unable to load config map (", 0), 0u)
      << messages_[0];
  tree->SetServerSession(nullptr);
}

}  // namespace
