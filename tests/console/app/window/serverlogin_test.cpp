// The main window in client-server mode against the stand-in fleet server
// (TLS on 127.0.0.1, its own certificate authority trusted through the
// settings): the login loop and its dialog, the administrator mark of the
// title, the timer's poll of the server's last update, a lost session that
// brings the login back, Cancel ending the console through its stop
// sequence, and the log-out at exit. The login dialog is answered from a
// script, except where the real dialog is driven through its controls.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/commands/grouprules.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/restsessionsettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/commandmenus.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/passwordfield.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/serverparamsdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/userpassworddlg.h"
#include "logging/appender.h"
#include "logging/logfactory.h"
#include "net/restsession.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/support/fleetserversuite.h"
#include "tests/support/programs.h"
#include "tests/support/testpaths.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;
using gui_test::Pump;
using gui_test::PumpUntil;

using label_text::Label;

// Every line the main window's logger writes, at every level.
class WindowLogRecorder : public CAppenderSkeleton {
 public:
  WindowLogRecorder() : CAppenderSkeleton("login-record", LOG_LEVEL_ALL, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "WindowLogRecorder"; }
  void Write(const std::string& text, CLoggingEvent*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text += text;
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
  }
  bool Has(const std::string& part) { return Text().find(part) != std::string::npos; }

 private:
  std::mutex m_mutex;
  std::string m_text;
};

WindowLogRecorder& WindowLog() {
  static WindowLogRecorder recorder;
  static const bool attached = [] {
    std::string error;
    recorder.Start(error);
    CLogger* logger = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.MainFrame");
    logger->SetLevel(LOG_LEVEL_ALL);
    logger->AddAppender(&recorder);
    return true;
  }();
  (void)attached;
  return recorder;
}

// How often the recorded requests hold `part`.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

constexpr char kLastUpdateRequest[] = "\"path\": \"/api/v2/lastserverupdate\"";
// The window's log line of a poll that asks for the tree's reload.
constexpr char kReload[] = "Server has been updated, sending a request for reloading tree";
constexpr char kLogoutRequest[] = "\"method\": \"DELETE\", \"path\": \"/api/v2/auth/logout\"";

// One answer of the login dialog: a user and a password, or Cancel.
struct LoginAnswer {
  std::string user;
  std::string password;
  bool cancel = false;
};
LoginAnswer Cancel() { return {"", "", true}; }

class ServerLoginGui : public MainWindowTestBase {
 protected:
  ServerLoginGui() : MainWindowTestBase("harbix-server-login") {}

  static void SetUpTestSuite() {
    MainWindowTestBase::SetUpTestSuite();
    server_ = fleet_test::StartSuiteFleetServer("harbix-login-fleet", folder_);
  }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(server_, folder_); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    if (!server_->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << server_->Problem();
    RegistryFolderTest::SetUp();
    Env().SetEnv("TEMP", At(""));
    ResetConsoleGlobals();
    g_bClientServerMode = 1;
    ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(server_->Url()));
    ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(server_->CaFile()));
    std::remove(StampFile().c_str());
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    std::remove(StampFile().c_str());
    SetRunInsecureSSL(false);
    g_bClientServerMode = 0;
    g_bQelTermAdmin = 0;
  }

  static std::string StampFile() { return folder_ + "/server/lastupdate.txt"; }

  // Builds the window; its first login runs from the first events.
  // Terminal 666, one the stand-in server refuses, added under Home and
  // selected.
  wxTreeItemId SelectRefusedTerminal() {
    CTreeCtrlGroupTerm* tree = window_->Tree();
    const wxTreeItemId item = tree->InsertTerminalItem(
        std::make_unique<CConfigurationTerminalLinux>(666, "L666", "00:11:22:33:44:66", "", "", inet_addr("127.0.0.1"),
                                                      0, 0, inet_addr("255.0.0.0"), 0, 0, "", 9, "", 0, 6, 2),
        tree->GetHomeItem());
    tree->SelectItem(item);
    Pump();
    return item;
  }
  // The held requests go on, and no later one is held.
  void ReleaseHeld(const std::string& hold) {
    std::remove(hold.c_str());
    CRestSession release;
    fleet_test::UseFleetServer(release, *server_);
    CJSonItem reply;
    std::string error;
    ASSERT_TRUE(RestGetNoAuth(release, nullptr, "/test/release", reply, &error)) << error;
  }
  // The stand-in's record of a request of the whole tree.
  static constexpr char kWholeTreeRequest[] = "\"path\": \"/api/v2/tree?alldata=1&orderby=name\"";
  // Opens the window and logs in, the stand-in holding the answer of the
  // first tree load: `hold` is the file that holds it (see ReleaseHeld),
  // `treesBefore` how many tree requests the stand-in had before.
  void OpenHoldingTheFirstTreeLoad(std::string* hold, size_t* treesBefore) {
    *hold = folder_ + "/server/hold.txt";
    std::ofstream(*hold) << "GET /tree?alldata=1&orderby=name\n";
    *treesBefore = CountOf(server_->Requests(), kWholeTreeRequest);
    logins_ = {{"admin", "s3cret:pw"}};
    Open();
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
    ASSERT_TRUE(PumpUntil([&] { return CountOf(server_->Requests(), kWholeTreeRequest) == *treesBefore + 1; }));
  }
  void Open(int pollInterval = 3600) {
    CHarbixDlg::Options options;
    options.title = "HarbixClient";
    options.queryServerInterval = pollInterval;
    RecordMessageBoxes(options);
    if (windowDialog_) options.dialog = windowDialog_;
    if (!realDialog_) {
      options.loginDialog = [this](CUserPasswordDlg& dialog) {
        ++depth_;
        maxDepth_ = std::max(maxDepth_, depth_);
        shown_.push_back({dialog.m_strUserName, dialog.m_strPassword});
        if (duringLogin_) duringLogin_(dialog);
        --depth_;
        if (logins_.empty()) return static_cast<int>(IDCANCEL);
        const LoginAnswer answer = logins_.front();
        logins_.pop_front();
        if (answer.cancel) return static_cast<int>(IDCANCEL);
        dialog.m_strUserName = answer.user;
        dialog.m_strPassword = answer.password;
        return static_cast<int>(IDOK);
      };
    }
    RecordEnd(options);
    window_ = new CHarbixDlg(std::move(options));
    ASSERT_TRUE(window_->OnInitDialog());
    if (beforeShow_) beforeShow_();
    window_->Show();
  }

  // The session holds a login's id and the login has ended (its answer
  // taken on the GUI thread).
  bool LoggedIn() const {
    return window_ != nullptr && window_->RestSession().IsLoggedIn() && !CHarbixDlg::IsLoginRunning();
  }
  std::string Title() const { return window_->GetTitle().utf8_string(); }

  static inline FleetServerPeer* server_ = nullptr;
  static inline std::string folder_;
  bool realDialog_ = false;
  std::deque<LoginAnswer> logins_;
  std::vector<LoginAnswer> shown_;  // what the dialog held when shown
  std::function<void(CUserPasswordDlg&)> duringLogin_;
  std::function<void()> beforeShow_;                 // in Open(), between the window's set-up and its showing
  std::function<int(CHarbixDialog&)> windowDialog_;  // the window's own dialogs; empty: their DoModal
  int depth_ = 0;
  int maxDepth_ = 0;
};

TEST_F(ServerLoginGui, WrongPasswordIsRefusedWithTheServersTextThenTheRightOneLogsIn) {
  WindowLog();
  logins_ = {{"admin", "not-the-pw-7731"}, {"admin", "s3cret:pw"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_FALSE(ended_);
  // The first dialog came empty (no last login), the second with both
  // fields as they were typed.
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].user, "");
  EXPECT_EQ(shown_[0].password, "");
  EXPECT_EQ(shown_[1].user, "admin");
  EXPECT_EQ(shown_[1].password, "not-the-pw-7731");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Label(1) + ": Unable to authenticate (", 0), 0u) << messages_[0];
  EXPECT_NE(messages_[0].find("Unauthorized"), std::string::npos) << messages_[0];
  // What the login stores and shows.
  EXPECT_EQ(CRegistrySettings::GetUserLastLogin(), "admin");
  EXPECT_EQ(g_bQelTermAdmin.load(), 1);
  EXPECT_EQ(window_->GetLoggedInUser(), "admin");
  ASSERT_TRUE(PumpUntil([&] { return Title() == "HarbixClient - QelTerm configuration [admin/PVAdm]"; })) << Title();
  EXPECT_EQ(window_->GetStatusPartText(1), "Mode expert");
  // The next tick polls and asks for the tree whatever the stamp.
  ASSERT_TRUE(PumpUntil([&] {
    return WindowLog().Has("Server has been updated, sending a request for reloading tree ( != 2024/05/01 10:20:30).");
  }));
  EXPECT_EQ(window_->GetServerStamp(), "2024/05/01 10:20:30");
  // Neither password stands in the log.
  EXPECT_FALSE(WindowLog().Has("not-the-pw-7731"));
  EXPECT_FALSE(WindowLog().Has("s3cret"));
}

TEST_F(ServerLoginGui, ViewerGetsNoAdministratorMarkAndTheLastLoginIsOffered) {
  ASSERT_TRUE(CRegistrySettings::SetUserLastLogin("viewer"));
  logins_ = {{"viewer", "view"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].user, "viewer");
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(g_bQelTermAdmin.load(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Title() == "HarbixClient - QelTerm configuration [viewer]"; })) << Title();
  EXPECT_EQ(window_->GetStatusPartText(1), "");
}

TEST_F(ServerLoginGui, ChangedServerStampAsksForAReloadAndAnUnchangedOneDoesNot) {
  WindowLog();
  logins_ = {{"viewer", "view"}};
  const size_t before = CountOf(server_->Requests(), kLastUpdateRequest);
  // A poll every second.
  Open(1);
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_TRUE(PumpUntil([&] { return window_->GetServerStamp() == "2024/05/01 10:20:30"; }));
  // The same stamp again: no reload.
  const size_t noUpdate = CountOf(WindowLog().Text(), "No update on server.");
  ASSERT_TRUE(PumpUntil([&] { return CountOf(WindowLog().Text(), "No update on server.") > noUpdate; }));
  // The server changes.
  std::ofstream(StampFile()) << "2025/01/02 03:04:05\n";
  ASSERT_TRUE(PumpUntil([&] {
    return WindowLog().Has(
        "Server has been updated, sending a request for reloading tree (2024/05/01 10:20:30 != 2025/01/02 03:04:05).");
  }));
  EXPECT_EQ(window_->GetServerStamp(), "2025/01/02 03:04:05");
  EXPECT_GE(CountOf(server_->Requests(), kLastUpdateRequest), before + 3);
  EXPECT_TRUE(messages_.empty());
}

// No poll before the first login has ended: neither a tick before the window
// is shown (a start slow enough for the timer to tick first: no login asked
// for yet, and a poll's answer would tell of a session lost) nor one while
// the login's dialog stands open (a poll reaching the server after the login
// would load the tree a second time). The login's own poll loads it once.
TEST_F(ServerLoginGui, TicksBeforeTheFirstLoginEndsPollNothing) {
  const size_t reloads = CountOf(WindowLog().Text(), kReload);
  logins_ = {{"admin", "s3cret:pw"}};
  const size_t before = CountOf(server_->Requests(), kLastUpdateRequest);
  beforeShow_ = [&] {
    window_->OnTimerTick();
    EXPECT_FALSE(window_->IsPollRequestWaiting());
    Pump();
    EXPECT_EQ(window_->GetLoginRequestCount(), 0);
  };
  duringLogin_ = [&](CUserPasswordDlg&) {
    window_->OnTimerTick();
    EXPECT_FALSE(window_->IsPollRequestWaiting());
    Pump();
    EXPECT_EQ(CountOf(server_->Requests(), kLastUpdateRequest), before);
  };
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_TRUE(PumpUntil([&] {
    return !window_->GetServerStamp().empty() && !window_->IsPollRequestWaiting() && !window_->IsTreeLoadRunning();
  }));
  Pump();
  EXPECT_EQ(CountOf(WindowLog().Text(), kReload), reloads + 1);
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
}

TEST_F(ServerLoginGui, FailedPollWithASessionIsShownAndTheSessionStays) {
  WindowLog();
  logins_ = {{"viewer", "view"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_TRUE(PumpUntil([&] { return !window_->GetServerStamp().empty(); }));
  // A poll that started before the first login ended may have asked for
  // one more, which found the login running: only what follows counts.
  const int loginRequests = window_->GetLoginRequestCount();
  // The server stops answering (a closed port on loopback) while the
  // session is still held.
  ParseServerURL("https://127.0.0.1:9");
  window_->PostCommand(kIdRefreshButton);
  const bool shown = PumpUntil([&] { return !messages_.empty(); });
  ParseServerURL(server_->Url());
  ASSERT_TRUE(shown);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Label(120) + ": ", 0), 0u) << messages_[0];
  EXPECT_TRUE(WindowLog().Has("Unable to get last server update ("));
  EXPECT_TRUE(window_->RestSession().IsLoggedIn());
  // No login was asked for.
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(window_->GetLoginRequestCount(), loginRequests);
}

TEST_F(ServerLoginGui, LostSessionBringsTheLoginBackWithTheNoticeAndASecondRequestWaits) {
  logins_ = {{"admin", "s3cret:pw"}, {"admin", "s3cret:pw"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_TRUE(PumpUntil([&] { return !window_->GetServerStamp().empty(); }));
  const std::string firstSession = window_->RestSession().GetSessionId();
  // The server forgets every session; the 401 clears the window's.
  CJSonItem reply;
  std::string error;
  EXPECT_FALSE(RestGet(window_->RestSession(), nullptr, "/test/expire", reply, &error));
  EXPECT_FALSE(window_->RestSession().IsLoggedIn());
  // While the login runs, another lost-session request does nothing.
  int requestsDuringLogin = 0;
  duringLogin_ = [&](CUserPasswordDlg&) {
    EXPECT_TRUE(CHarbixDlg::IsLoginRunning());
    const int before = window_->GetLoginRequestCount();
    window_->PostCommand(kCommandLoginAgain);
    window_->PostCommand(kCommandLoginAgain);
    Pump();
    requestsDuringLogin = window_->GetLoginRequestCount() - before;
  };
  // The refresh makes the next tick poll: it finds no session.
  window_->PostCommand(kIdRefreshButton);
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_FALSE(ended_);
  EXPECT_NE(window_->RestSession().GetSessionId(), firstSession);
  EXPECT_EQ(requestsDuringLogin, 2);
  EXPECT_EQ(maxDepth_, 1) << "a login started inside another";
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].user, "admin");
  // One notice, then nothing else.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(121) + ": " + Label(94));
  EXPECT_FALSE(CHarbixDlg::IsLoginRunning());
}

// Two replies that found the session ended each ask for the login; the
// second comes after the first has logged in again and asks nothing more.
TEST_F(ServerLoginGui, RequestsOfRepliesThatFoundTheSessionEndedGiveOneLogin) {
  logins_ = {{"admin", "s3cret:pw"}, {"admin", "s3cret:pw"}, {"admin", "s3cret:pw"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  CJSonItem reply;
  std::string error;
  EXPECT_FALSE(RestGet(window_->RestSession(), nullptr, "/test/expire", reply, &error));
  EXPECT_FALSE(window_->RestSession().IsLoggedIn());
  const size_t shownBefore = shown_.size();
  window_->PostCommand(kCommandLoginAgain);
  window_->PostCommand(kCommandLoginAgain);
  ASSERT_TRUE(PumpUntil([&] { return (LoggedIn() && shown_.size() > shownBefore) || ended_; }));
  Pump(5);
  ASSERT_FALSE(ended_);
  EXPECT_EQ(shown_.size(), shownBefore + 1);
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  EXPECT_EQ(messages_[0], Label(121) + ": " + Label(94));
  EXPECT_TRUE(window_->RestSession().IsLoggedIn());
}

TEST_F(ServerLoginGui, CancelEndsTheConsoleThroughItsStopSequence) {
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalsPing(1));
  logins_ = {Cancel()};
  // Terminals for the ping thread to walk while the login is up (on
  // loopback only).
  bool treeFilled = false;
  duringLogin_ = [&](CUserPasswordDlg&) {
    CTreeCtrlGroupTerm* tree = window_->Tree();
    for (int n = 1; n <= 3; ++n) {
      auto terminal = std::make_unique<CConfigurationTerminalLinux>(
          200 + n, "loop-" + std::to_string(n), "00:1A:2B:00:01:0" + std::to_string(n), "", "", htonl(0x7F000000u | n),
          0, 0, htonl(0xFF000000u), 0, 0, "", 22, "SN", 1, 4, 2);
      tree->InsertTerminalItem(std::move(terminal), tree->GetHomeItem());
    }
    window_->OnTimerTick();
    Pump();
    treeFilled = true;
  };
  const size_t logouts = CountOf(server_->Requests(), kLogoutRequest);
  Open();
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_TRUE(treeFilled);
  // No exit question, no log-out (there was no session), the stop flag set.
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(g_bStopThreads.load(), 1);
  EXPECT_EQ(CountOf(server_->Requests(), kLogoutRequest), logouts);
  EXPECT_FALSE(CHarbixDlg::IsLoginRunning());
}

TEST_F(ServerLoginGui, ExitLogsOutAndTheLogoutCommandLogsInAgain) {
  WindowLog();
  logins_ = {{"admin", "s3cret:pw"}, {"viewer", "view"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  // The first login's own poll has reloaded the tree.
  ASSERT_TRUE(PumpUntil([&] { return !window_->GetServerStamp().empty() && !window_->IsTreeLoadRunning(); }));
  const size_t reloads = CountOf(WindowLog().Text(), kReload);
  size_t logouts = CountOf(server_->Requests(), kLogoutRequest);
  // Log out and in again: the server sees the log-out, the login comes back
  // with its notice.
  window_->PostCommand(kCmdLogout);
  ASSERT_TRUE(PumpUntil([&] { return shown_.size() == 2 && LoggedIn(); }));
  EXPECT_EQ(CountOf(server_->Requests(), kLogoutRequest), logouts + 1);
  ASSERT_TRUE(PumpUntil([&] { return Title() == "HarbixClient - QelTerm configuration [viewer]"; })) << Title();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(121) + ": " + Label(94));
  // The second login's own poll reloads the tree again: an exit during that
  // load would first wait for it with a box of its own (which the recorder
  // would answer with the Yes meant for the exit question).
  ASSERT_TRUE(
      PumpUntil([&] { return CountOf(WindowLog().Text(), kReload) > reloads && !window_->IsTreeLoadRunning(); }));
  // The exit: Yes, then the log-out.
  logouts = CountOf(server_->Requests(), kLogoutRequest);
  answers_.push_back(wxYES);
  window_->PostCommand(kCmdQuit);
  ASSERT_TRUE(PumpUntil([&] { return ended_; })) << ::testing::PrintToString(messages_);
  EXPECT_EQ(CountOf(server_->Requests(), kLogoutRequest), logouts + 1);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], Label(122) + ": " + Label(149));
}

// ---- requests away from the window ----

// The server's record of a terminal, asked before its configuration is read,
// is held by the stand-in: the command returns at once, the window's timer
// keeps polling meanwhile, and the server's refusal arrives later as the
// read's failure box (label 125).
TEST_F(ServerLoginGui, HeldTerminalRecordLeavesTheTimerRunningAndItsRefusalComesLater) {
  WindowLog();
  const std::string hold = folder_ + "/server/hold.txt";
  std::ofstream(hold) << "GET /terminals/666\n";
  logins_ = {{"admin", "s3cret:pw"}};
  Open(1);
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_TRUE(PumpUntil([&] { return window_->GetServerStamp() == "2024/05/01 10:20:30"; }));
  CTreeCtrlGroupTerm* tree = window_->Tree();
  const wxTreeItemId item = SelectRefusedTerminal();
  messages_.clear();
  window_->OnCommand(kCmdLoadConfig);
  EXPECT_TRUE(messages_.empty());
  constexpr char kHeld[] = "\"method\": \"GET\", \"path\": \"/api/v2/terminals/666\"";
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server_->Requests(), kHeld) == 1; }));
  // Held: the timer's polls go on, two more of them.
  const size_t polls = CountOf(server_->Requests(), kLastUpdateRequest);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server_->Requests(), kLastUpdateRequest) >= polls + 2; }));
  EXPECT_TRUE(messages_.empty());
  // A second read of the same terminal while the first waits asks nothing more.
  window_->OnCommand(kCmdLoadConfig);
  ASSERT_NO_FATAL_FAILURE(ReleaseHeld(hold));
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  const std::string form = ServerFailureText(GetInterfaceLanguage(), 125, "L666", "\x01");
  const std::string head = Label(120) + ": " + form.substr(0, form.find('\x01'));
  EXPECT_EQ(messages_[0].rfind(head, 0), 0u) << messages_[0];
  EXPECT_EQ(CountOf(server_->Requests(), kHeld), 1u);
  EXPECT_FALSE(tree->IsBusy(item));
}

// The timer's poll of the server's last update, held by the stand-in: the
// window goes on meanwhile (a terminal's read asks the server and shows its
// refusal), and the held answer, once released, is taken as any poll's.
TEST_F(ServerLoginGui, HeldPollLeavesTheWindowRunning) {
  WindowLog();
  logins_ = {{"admin", "s3cret:pw"}};
  Open(1);
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_TRUE(PumpUntil([&] { return window_->GetServerStamp() == "2024/05/01 10:20:30"; }));
  const std::string hold = folder_ + "/server/hold.txt";
  std::ofstream(hold) << "GET /lastserverupdate\n";
  const size_t polls = CountOf(server_->Requests(), kLastUpdateRequest);
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server_->Requests(), kLastUpdateRequest) > polls; }));
  // Held: the window reads a terminal, whose server record the stand-in
  // refuses; the refusal is shown while the poll still waits.
  SelectRefusedTerminal();
  messages_.clear();
  window_->OnCommand(kCmdLoadConfig);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(CountOf(server_->Requests(), kLastUpdateRequest), polls + 1);
  // Released: the polls go on.
  ASSERT_NO_FATAL_FAILURE(ReleaseHeld(hold));
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server_->Requests(), kLastUpdateRequest) >= polls + 2; }));
  EXPECT_EQ(window_->GetServerStamp(), "2024/05/01 10:20:30");
}

// The login's answer, held by the stand-in: the window's timer ticks on
// while the login waits, a request for another login meanwhile opens no
// second dialog, and the released answer logs in.
TEST_F(ServerLoginGui, HeldLoginLeavesTheTimerRunningAndOpensNoSecondLogin) {
  const std::string hold = folder_ + "/server/hold.txt";
  std::ofstream(hold) << "GET /auth/login\n";
  constexpr char kLogin[] = "\"path\": \"/api/v2/auth/login\"";
  const size_t loginsBefore = CountOf(server_->Requests(), kLogin);
  logins_ = {{"admin", "s3cret:pw"}};
  // Watched from a timer of the test, which runs only when the window's
  // events flow.
  struct Watch {
    int firstTick = -1;
    int requestsBefore = 0;
    bool loginRunning = false;
    bool loggedIn = true;
    int requests = 0;
    bool released = false;
  } watch;
  wxTimer check;
  check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (watch.released || window_ == nullptr || CountOf(server_->Requests(), kLogin) == loginsBefore) return;
    if (watch.firstTick < 0) {
      watch.firstTick = window_->GetTimerTickCount();
      watch.loginRunning = CHarbixDlg::IsLoginRunning();
      watch.requestsBefore = window_->GetLoginRequestCount();
      window_->PostCommand(kCommandLoginAgain);
      return;
    }
    if (window_->GetTimerTickCount() < watch.firstTick + 2) return;
    watch.loggedIn = LoggedIn();
    watch.requests = window_->GetLoginRequestCount() - watch.requestsBefore;
    watch.released = true;
    ReleaseHeld(hold);
  });
  check.Start(20);
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  check.Stop();
  std::remove(hold.c_str());
  ASSERT_FALSE(ended_);
  EXPECT_TRUE(watch.released) << "the login's wait held the window's events";
  EXPECT_TRUE(watch.loginRunning);
  EXPECT_FALSE(watch.loggedIn);
  EXPECT_GE(watch.requests, 1);
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(maxDepth_, 1);
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
  EXPECT_EQ(CountOf(server_->Requests(), kLogin), loginsBefore + 1);
  EXPECT_FALSE(CHarbixDlg::IsLoginRunning());
}

// The login's answer, held by the stand-in: the window takes input, its
// status bar says that the login is under way (to which server, as whom),
// and Quit or the close box gives the login up and ends the console at
// once, without the exit question and without waiting for the server.
TEST_F(ServerLoginGui, HeldLoginShowsItselfAndLeavingTheWindowGivesItUp) {
  WindowLog();
  const std::string hold = folder_ + "/server/hold.txt";
  constexpr char kLogin[] = "\"path\": \"/api/v2/auth/login\"";
  enum class Leave { QuitCommand, CloseBox, SystemClose };
  for (Leave leave : {Leave::QuitCommand, Leave::CloseBox, Leave::SystemClose}) {
    SCOPED_TRACE(static_cast<int>(leave));
    std::ofstream(hold) << "GET /auth/login\n";
    ended_ = false;
    messages_.clear();
    shown_.clear();
    g_bStopThreads = 0;
    const size_t loginsBefore = CountOf(server_->Requests(), kLogin);
    const size_t logouts = CountOf(server_->Requests(), kLogoutRequest);
    logins_ = {{"admin", "s3cret:pw"}};
    Open();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(server_->Requests(), kLogin) > loginsBefore || ended_; }));
    ASSERT_FALSE(ended_);
    EXPECT_TRUE(window_->IsLoginWaiting());
    EXPECT_TRUE(window_->IsEnabled()) << "the window takes no input while the login waits";
    const std::string status = window_->GetStatusPartText(0);
    EXPECT_EQ(status, "Logging in to " + GetServerUrl() + " as 'admin'... (Quit or close the window to give up)");
    if (leave == Leave::QuitCommand) EXPECT_FALSE(gui_test::SaveScreenshot(window_, "login_under_way").empty());
    switch (leave) {
      case Leave::QuitCommand: window_->PostCommand(kCmdQuit); break;
      case Leave::CloseBox: window_->Close(false); break;
      case Leave::SystemClose: window_->Close(true); break;
    }
    ASSERT_TRUE(PumpUntil([&] { return ended_; }));
    EXPECT_FALSE(LoggedIn());
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(g_bStopThreads.load(), 1);
    EXPECT_FALSE(CHarbixDlg::IsLoginRunning());
    // The request was stopped, not waited for; nothing to log out of.
    EXPECT_FALSE(WindowLog().Has("Fleet server requests still running at exit"));
    EXPECT_EQ(CFleetServer::RunningRequests(), 0);
    EXPECT_EQ(CountOf(server_->Requests(), kLogoutRequest), logouts);
    ASSERT_NO_FATAL_FAILURE(ReleaseHeld(hold));
  }
  EXPECT_TRUE(WindowLog().Has("Login given up while it waited for the server: the console ends"));
}

// The first tree load after the login, its answer held by the stand-in:
// the window runs on (its timer ticks) while the load waits, and the
// released answer fills the tree as an initial load does.
TEST_F(ServerLoginGui, HeldFirstTreeLoadLeavesTheTimerRunning) {
  // The fleet objects' own mode too, as the application sets it at start.
  struct ModeScope {
    ModeScope() { SetClientServerMode(true); }
    ~ModeScope() { SetClientServerMode(false); }
  } mode;
  std::string hold;
  size_t treesBefore = 0;
  ASSERT_NO_FATAL_FAILURE(OpenHoldingTheFirstTreeLoad(&hold, &treesBefore));
  EXPECT_TRUE(window_->IsTreeLoadRunning());
  const int ticks = window_->GetTimerTickCount();
  ASSERT_TRUE(PumpUntil([&] { return window_->GetTimerTickCount() >= ticks + 2; }));
  EXPECT_TRUE(window_->IsTreeLoadRunning());
  EXPECT_EQ(window_->Tree()->GetTerminalCount(), 0);
  ASSERT_NO_FATAL_FAILURE(ReleaseHeld(hold));
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsTreeLoadRunning(); }));
  EXPECT_EQ(window_->Tree()->GetTerminalCount(), 2);
  EXPECT_EQ(window_->Tree()->GetHomeName(), "Fleet");
  EXPECT_EQ(CountOf(server_->Requests(), kWholeTreeRequest), treesBefore + 1);
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
}

// Quit while the stand-in holds the first tree load: the exit waits for the
// load with its box and cuts it short; the released load ends (the import
// and the window both ask for the exit to go on) and the question comes
// once; after No, the ticks ask nothing more and the tree is loaded again,
// whole.
TEST_F(ServerLoginGui, QuitDuringAHeldTreeLoadIsAskedOnceWhenTheLoadEnds) {
  struct ModeScope {
    ModeScope() { SetClientServerMode(true); }
    ~ModeScope() { SetClientServerMode(false); }
  } mode;
  std::string hold;
  size_t treesBefore = 0;
  ASSERT_NO_FATAL_FAILURE(OpenHoldingTheFirstTreeLoad(&hold, &treesBefore));
  ASSERT_TRUE(window_->IsTreeLoadRunning());
  window_->PostCommand(kCmdQuit);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0], Label(121) + ": " + Label(143));
  EXPECT_TRUE(window_->IsExitPending());
  ASSERT_NO_FATAL_FAILURE(ReleaseHeld(hold));
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsTreeLoadRunning() && messages_.size() >= 2; }));
  const int ticks = window_->GetTimerTickCount();
  ASSERT_TRUE(PumpUntil([&] { return window_->GetTimerTickCount() >= ticks + 3; }));
  ASSERT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
  EXPECT_EQ(messages_[1], Label(122) + ": " + Label(149));
  EXPECT_FALSE(window_->IsExitPending());
  EXPECT_FALSE(ended_);
  // The load the exit cut short is done again.
  ASSERT_TRUE(PumpUntil([&] {
    return CountOf(server_->Requests(), kWholeTreeRequest) == treesBefore + 2 && !window_->IsTreeLoadRunning();
  }));
  EXPECT_EQ(window_->Tree()->GetTerminalCount(), 2);
  EXPECT_EQ(window_->Tree()->GetHomeName(), "Fleet");
  EXPECT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
}

// A terminal renamed in client-server mode: the name goes to the server
// away from the GUI thread, and the tree takes it with the answer.
TEST_F(ServerLoginGui, ARenameGoesToTheServerAndTheTreeTakesItOnTheAnswer) {
  struct ModeScope {
    ModeScope() { SetClientServerMode(true); }
    ~ModeScope() { SetClientServerMode(false); }
  } mode;
  logins_ = {{"admin", "s3cret:pw"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_TRUE(PumpUntil([&] { return window_->Tree()->GetTerminalCount() == 2 && !window_->IsTreeLoadRunning(); }));
  CTreeCtrlGroupTerm* tree = window_->Tree();
  wxTreeItemIdValue cookie;
  const wxTreeItemId item = tree->GetFirstChild(tree->GetHomeItem(), cookie);
  ASSERT_TRUE(item.IsOk());
  CConfigurationObject* terminal = tree->GetItemObject(item);
  ASSERT_NE(terminal, nullptr);
  const std::string path = "\"path\": \"/api/v2/terminals/" + std::to_string(terminal->GetId()) + "/rename\"";
  EXPECT_EQ(tree->RenameItem(item, "Renamed-1"), 0);
  ASSERT_TRUE(PumpUntil([&] { return terminal->GetName() == "Renamed-1"; }));
  EXPECT_EQ(CountOf(server_->Requests(), path), 1u);
  // One login: the rename asked for no other.
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
}

// A terminal removed in client-server mode: once the server has removed
// it, Home's count (the server's) drops at once, not at the next load.
TEST_F(ServerLoginGui, ARemovedTerminalLeavesHomesCountAtOnce) {
  struct ModeScope {
    ModeScope() { SetClientServerMode(true); }
    ~ModeScope() { SetClientServerMode(false); }
  } mode;
  logins_ = {{"admin", "s3cret:pw"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_TRUE(PumpUntil([&] { return window_->Tree()->GetTerminalCount() == 2 && !window_->IsTreeLoadRunning(); }));
  CTreeCtrlGroupTerm* tree = window_->Tree();
  const wxTreeItemId home = tree->GetHomeItem();
  EXPECT_EQ(tree->GetItemText(home).utf8_string(), "Fleet (2)");
  wxTreeItemIdValue cookie;
  const wxTreeItemId item = tree->GetFirstChild(home, cookie);
  ASSERT_TRUE(item.IsOk());
  ASSERT_TRUE(tree->IsTerminalLinux(item));
  const std::string path = "\"method\": \"DELETE\", \"path\": \"/api/v2/terminals/" +
                           std::to_string(tree->GetItemObject(item)->GetId()) + "\"";
  answers_ = {wxYES};
  window_->SetCommandItem(item);
  window_->OnCommand(kCmdRemoveTerminal);
  ASSERT_TRUE(PumpUntil([&] { return window_->Tree()->GetTerminalCount() == 1; }));
  EXPECT_EQ(CountOf(server_->Requests(), path), 1u);
  EXPECT_EQ(tree->GetItemText(home).utf8_string(), "Fleet (1)");
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);  // the question only
}

// ---- the certificate check ----

TEST_F(ServerLoginGui, ServerCertificateIsCheckedAndTheRunSwitchTurnsItOffForTheRunOnly) {
  // Trusting another authority: the login fails on the certificate.
  ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(server_->OtherCaFile()));
  logins_ = {{"admin", "s3cret:pw"}, Cancel()};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Label(1) + ": Unable to authenticate (", 0), 0u) << messages_[0];
  EXPECT_EQ(CountOf(messages_[0], "Unauthorized"), 0u) << messages_[0];

  // The run's switch: the same settings, the login goes through, the title
  // says so, and nothing of it is stored.
  ended_ = false;
  messages_.clear();
  shown_.clear();
  g_bStopThreads = 0;
  SetRunInsecureSSL(true);
  logins_ = {{"admin", "s3cret:pw"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_FALSE(ended_);
  EXPECT_TRUE(messages_.empty());
  ASSERT_TRUE(PumpUntil([&] { return Title() == "HarbixClient - QelTerm configuration [admin/PVAdm] [insecure SSL]"; }))
      << Title();
  int stored = -1;
  EXPECT_FALSE(CRegistrySettings::QueryUserSSLEnableUnsecure(stored));
  EXPECT_FALSE(CRegistrySettings::QueryMachineSSLEnableUnsecure(stored));
  EXPECT_EQ(CRegistrySettings::GetSSLEnableUnsecure(), 0);
}

// What the login's parameters accept holds for the next attempt, without a
// restart: a new server and the unsecured box, then the login goes through
// and the status bar names the new server.
TEST_F(ServerLoginGui, ParametersApplyToTheNextAttempt) {
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("https://127.0.0.1:9"));
  ParseServerURL("https://127.0.0.1:9");
  ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(server_->OtherCaFile()));
  logins_ = {{"admin", "s3cret:pw"}, {"admin", "s3cret:pw"}};
  duringLogin_ = [this](CUserPasswordDlg& dialog) {
    if (shown_.size() != 2) return;
    dialog.m_runServerParams = [](CServerParamsDlg& params) {
      params.m_strServerHost = server_->Url();
      params.m_bSSLEnableUnsecure = 1;
      return static_cast<int>(IDOK);
    };
    dialog.OnParameters();
  };
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  ASSERT_FALSE(ended_);
  ASSERT_EQ(shown_.size(), 2u);
  ASSERT_EQ(messages_.size(), 1u);  // the first attempt's failure
  EXPECT_EQ(messages_[0].rfind(Label(1) + ": Unable to authenticate (", 0), 0u) << messages_[0];
  EXPECT_EQ(window_->GetStatusPartText(3), GetServerUrl());
  EXPECT_NE(GetServerUrl().find(server_->Url().substr(server_->Url().rfind(':'))), std::string::npos) << GetServerUrl();
  EXPECT_EQ(CRegistrySettings::GetSSLEnableUnsecure(), 1);
}

// ---- the real dialog ----

// While a modal run of the login dialog goes on, calls `act` on it once.
void WhenLoginModal(const std::function<void(CUserPasswordDlg&)>& act) {
  auto attempt = std::make_shared<std::function<void()>>();
  *attempt = [act, attempt] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<CUserPasswordDlg*>(w);
      if (dialog != nullptr && dialog->IsModal() && dialog->IsShown()) {
        act(*dialog);
        *attempt = nullptr;
        return;
      }
    }
    auto again = *attempt;
    wxTheApp->CallAfter([again] { again(); });
  };
  auto first = *attempt;
  wxTheApp->CallAfter([first] { first(); });
}

void Press(wxWindow* dialog, int id) {
  wxWindow* button = dialog->FindWindow(id);
  ASSERT_NE(button, nullptr) << id;
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

// A second user of the machine: the machine's store names the fleet server
// for everyone, the user's own store names none. The login's caption and
// its parameters name that server, the login goes there, and the
// parameters closed with OK and no change write nothing into the user's
// store (later logins go to the machine's server too).
TEST_F(ServerLoginGui, SecondUserBesideTheMachinesServerLogsInWhereTheCaptionSays) {
  ASSERT_TRUE(CRegistrySettings::DeleteUserServerHostName());
  ASSERT_TRUE(CRegistrySettings::SetMachineServerHostName(server_->Url()));
  struct Seen {
    std::string title, parametersServer, titleAfter, shot;
  } seen;
  constexpr char kLogin[] = "\"path\": \"/api/v2/auth/login\"";
  const size_t loginsBefore = CountOf(server_->Requests(), kLogin);
  // The first attempt's answer; a second dialog (the login failed) gives up.
  logins_ = {{"admin", "s3cret:pw"}, Cancel()};
  duringLogin_ = [&](CUserPasswordDlg& dialog) {
    if (shown_.size() != 1) return;
    seen.title = dialog.GetTitle().utf8_string();
    // The real parameters dialog, closed with OK as it came.
    dialog.m_runServerParams = [&](CServerParamsDlg& params) {
      wxTheApp->CallAfter([&params, &seen] {
        auto* field = dynamic_cast<wxTextCtrl*>(params.FindWindow(IDC_SERVERPARAMS_SERVER));
        if (field != nullptr) seen.parametersServer = field->GetValue().utf8_string();
        seen.shot = gui_test::SaveScreenshot(&params, "login_parameters_machine_server");
        Press(&params, IDOK);
      });
      return params.DoModal();
    };
    dialog.OnParameters();
    seen.titleAfter = dialog.GetTitle().utf8_string();
  };
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  EXPECT_FALSE(ended_) << ::testing::PrintToString(messages_);
  EXPECT_TRUE(LoggedIn());
  EXPECT_EQ(seen.title, "Harbix - Authentication [" + server_->Url() + "]");
  EXPECT_EQ(seen.parametersServer, server_->Url());
  EXPECT_EQ(seen.titleAfter, seen.title);
  EXPECT_FALSE(seen.shot.empty());
  // Nothing was written into the user's store.
  std::string stored;
  EXPECT_FALSE(CRegistrySettings::QueryUserServerHostName(stored)) << stored;
  EXPECT_EQ(CRegistrySettings::GetMachineServerHostName(), server_->Url());
  // The login reached the stand-in, which the status bar names.
  EXPECT_EQ(CountOf(server_->Requests(), kLogin), loginsBefore + 1);
  EXPECT_EQ(window_->GetStatusPartText(3), GetServerUrl());
  EXPECT_NE(GetServerUrl().find(server_->Url().substr(server_->Url().rfind(':'))), std::string::npos) << GetServerUrl();
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
}

TEST_F(ServerLoginGui, RealDialogIsFilledThroughItsControlsAndLogsIn) {
  realDialog_ = true;
  struct Seen {
    std::string title, userCaption, passwordCaption, parameters, ok, cancel;
    bool okAtFirst = true, okWithUserOnly = true, okWithBoth = false, focusOnUser = false, passwordHidden = false;
    std::string titleAfterParameters;
    std::string shot;
  } seen;
  const std::string server = server_->Url();
  WhenLoginModal([&](CUserPasswordDlg& dialog) {
    seen.title = dialog.GetTitle().utf8_string();
    seen.userCaption = dialog.FindWindow(IDC_USERPASSWORD_USER_LABEL)->GetLabel().utf8_string();
    seen.passwordCaption = dialog.FindWindow(IDC_USERPASSWORD_PASSWORD_LABEL)->GetLabel().utf8_string();
    seen.parameters = dialog.FindWindow(IDC_USERPASSWORD_PARAMETERS)->GetLabel().utf8_string();
    seen.ok = dialog.FindWindow(IDOK)->GetLabel().utf8_string();
    seen.cancel = dialog.FindWindow(IDCANCEL)->GetLabel().utf8_string();
    seen.okAtFirst = dialog.FindWindow(IDOK)->IsEnabled();
    seen.focusOnUser = wxWindow::FindFocus() == dialog.UserEdit();
    seen.passwordHidden = (dialog.PasswordEdit()->GetWindowStyle() & wxTE_PASSWORD) != 0;
    dialog.UserEdit()->SetValue("admin");
    Pump(3);
    seen.okWithUserOnly = dialog.FindWindow(IDOK)->IsEnabled();
    dialog.PasswordEdit()->SetValue("s3cret:pw");
    Pump(3);
    seen.okWithBoth = dialog.FindWindow(IDOK)->IsEnabled();
    seen.shot = gui_test::SaveScreenshot(&dialog, "login_dialog");
    // The parameters: the same server given again; the title still names it.
    dialog.m_runServerParams = [&](CServerParamsDlg& params) {
      EXPECT_EQ(params.m_strServerHost, server);
      params.m_strServerHost = server;
      return static_cast<int>(IDOK);
    };
    Press(&dialog, IDC_USERPASSWORD_PARAMETERS);
    seen.titleAfterParameters = dialog.GetTitle().utf8_string();
    Press(&dialog, IDOK);
  });
  Open();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  EXPECT_EQ(seen.title, "Harbix - Authentication [" + server + "]");
  EXPECT_EQ(seen.userCaption, "User: ");
  EXPECT_EQ(seen.passwordCaption, "Password: ");
  EXPECT_EQ(seen.parameters, "Parameters...");
  EXPECT_EQ(seen.ok, "&OK");
  EXPECT_EQ(seen.cancel, "&Cancel");
  EXPECT_FALSE(seen.okAtFirst);
  EXPECT_TRUE(seen.focusOnUser);
  EXPECT_TRUE(seen.passwordHidden);
  EXPECT_FALSE(seen.okWithUserOnly);
  EXPECT_TRUE(seen.okWithBoth);
  EXPECT_FALSE(seen.shot.empty());
  EXPECT_EQ(seen.titleAfterParameters, seen.title);
  EXPECT_EQ(CRegistrySettings::GetUserLastLogin(), "admin");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ServerLoginGui, RealDialogNamesANewServerAtOnceAndItsCancelEndsTheConsole) {
  realDialog_ = true;
  ASSERT_TRUE(CRegistrySettings::SetUserLastLogin("viewer"));
  std::string before, after, user, proxyUser;
  bool focusOnPassword = false;
  WhenLoginModal([&](CUserPasswordDlg& dialog) {
    before = dialog.GetTitle().utf8_string();
    user = dialog.UserEdit()->GetValue().utf8_string();
    focusOnPassword = wxWindow::FindFocus() == dialog.PasswordEdit();
    // A new server and a proxy account, given in the parameters dialog.
    dialog.m_runServerParams = [](CServerParamsDlg& params) {
      params.m_strServerHost = "fleet.invalid:9443";
      params.m_nProxyType = 1;
      params.m_strProxyHostName = "proxy.invalid";
      params.m_strProxyPort = "3128";
      params.m_strProxyUserName = "proxy-user-5521";
      params.m_strProxyPassword = "proxy-secret-5521";
      return static_cast<int>(IDOK);
    };
    Press(&dialog, IDC_USERPASSWORD_PARAMETERS);
    after = dialog.GetTitle().utf8_string();
    gui_test::SaveScreenshot(&dialog, "login_dialog_new_server");
    Press(&dialog, IDCANCEL);
  });
  Open();
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(before, "Harbix - Authentication [" + server_->Url() + "]");
  EXPECT_EQ(after, "Harbix - Authentication [fleet.invalid:9443]");
  EXPECT_EQ(user, "viewer");
  EXPECT_TRUE(focusOnPassword);
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.invalid:9443");
  EXPECT_EQ(GetServerUrl(), "https://fleet.invalid:9443");
  // The proxy account is stored in its encoded form only.
  EXPECT_NE(CRegistrySettings::GetUserProxyUserName(), "proxy-user-5521");
  EXPECT_NE(CRegistrySettings::GetUserProxyPassword().find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(CRegistrySettings::GetUserProxyPassword().find("proxy-secret"), std::string::npos);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ServerLoginGui, ForcedCloseDuringTheRealDialogEndsTheConsole) {
  realDialog_ = true;
  bool closed = false;
  WhenLoginModal([&](CUserPasswordDlg&) {
    // As the system's close request (a signal, the session's end) does.
    window_->Close(true);
    closed = true;
  });
  const size_t logouts = CountOf(server_->Requests(), kLogoutRequest);
  Open();
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(g_bStopThreads.load(), 1);
  EXPECT_EQ(CountOf(server_->Requests(), kLogoutRequest), logouts);
}

// The server's address changed outside the console (harbix-reg, in the
// user's store or in the machine's) while the login box is open: each
// attempt goes to the server its box names, read once when the box opened.
// The first box names a server that answers nothing; the change names the
// stand-in; the first attempt fails where its box said, the second box
// names the stand-in and its login goes there.
TEST_F(ServerLoginGui, AnOutsideChangeOfTheServerTakesEffectAtTheNextBoxCaptionAndLoginAlike) {
  constexpr char kNobody[] = "https://127.0.0.1:9";
  constexpr char kLogin[] = "\"path\": \"/api/v2/auth/login\"";
  const std::string reg = harbix_test::TestPath("HARBIX_REG_PATH");
  const std::string client = "HKCU\\Software\\Trevalo\\Harbix\\HarbixClient";
  const std::string machine = "HKLM\\Software\\Trevalo\\Harbix\\HarbixClient";
  for (const bool inMachineStore : {false, true}) {
    SCOPED_TRACE(inMachineStore ? "the machine's ServerHostName changed" : "the user's ServerHostName deleted");
    ended_ = false;
    messages_.clear();
    shown_.clear();
    g_bStopThreads = 0;
    ParseServerURL("https://elsewhere:1");
    // Before: the box names the server that answers nothing.
    if (inMachineStore) {
      ASSERT_TRUE(CRegistrySettings::DeleteUserServerHostName());
      ASSERT_TRUE(CRegistrySettings::SetMachineServerHostName(kNobody));
    } else {
      ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(kNobody));
      ASSERT_TRUE(CRegistrySettings::SetMachineServerHostName(server_->Url()));
    }
    const size_t loginsBefore = CountOf(server_->Requests(), kLogin);
    std::vector<std::string> titles;
    int changed = -1;
    logins_ = {{"admin", "s3cret:pw"}, {"admin", "s3cret:pw"}, Cancel()};
    duringLogin_ = [&](CUserPasswordDlg& dialog) {
      titles.push_back(dialog.GetTitle().utf8_string());
      if (shown_.size() != 1) return;
      changed =
          inMachineStore
              ? test_support::RunProgram({reg, "add", machine, "/v", "ServerHostName", "/d", server_->Url(), "/f"})
              : test_support::RunProgram({reg, "delete", client, "/v", "ServerHostName", "/f"});
    };
    Open();
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
    EXPECT_EQ(changed, 0) << "harbix-reg";
    EXPECT_TRUE(LoggedIn());
    ASSERT_EQ(titles.size(), 2u) << ::testing::PrintToString(titles);
    EXPECT_EQ(titles[0], std::string("Harbix - Authentication [") + kNobody + "]");
    EXPECT_EQ(titles[1], "Harbix - Authentication [" + server_->Url() + "]");
    // The first attempt failed where its box said; only the second reached
    // the stand-in.
    ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
    EXPECT_EQ(CountOf(server_->Requests(), kLogin), loginsBefore + 1);
    EXPECT_EQ(window_->GetStatusPartText(3), GetServerUrl());
    EXPECT_NE(GetServerUrl().find(server_->Url().substr(server_->Url().rfind(':'))), std::string::npos)
        << GetServerUrl();
    CloseWindow();
    ASSERT_TRUE(CRegistrySettings::DeleteMachineServerHostName());
    CRegistrySettings::DeleteUserServerHostName();
    ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(server_->Url()));
  }
}

// While the login waits for the server (its answer held by the stand-in),
// the dialogs that change what it uses or gives are not offered: the
// preferences (which could name another server) and the expert mode switch
// (which the administrator's login turns on) are greyed in the menu and
// do nothing when asked for; once the login has ended both are offered,
// and the administrator's expert mode stays on.
TEST_F(ServerLoginGui, WhileTheLoginWaitsThePreferencesAndTheExpertSwitchAreNotOffered) {
  const std::string hold = folder_ + "/server/hold.txt";
  constexpr char kLogin[] = "\"path\": \"/api/v2/auth/login\"";
  std::ofstream(hold) << "GET /auth/login\n";
  const size_t loginsBefore = CountOf(server_->Requests(), kLogin);
  int dialogs = 0;
  windowDialog_ = [&dialogs](CHarbixDialog&) {
    ++dialogs;
    return static_cast<int>(IDCANCEL);
  };
  logins_ = {{"admin", "s3cret:pw"}};
  Open();
  ASSERT_TRUE(PumpUntil([&] { return CountOf(server_->Requests(), kLogin) > loginsBefore || ended_; }));
  ASSERT_FALSE(ended_);
  ASSERT_TRUE(window_->IsLoginWaiting());
  auto offered = [&](int command) {
    wxMenuItem* item = window_->GetMenuBar()->FindItem(MenuItemIdOf(command));
    return item != nullptr && item->IsEnabled();
  };
  EXPECT_FALSE(offered(kCmdPreferences));
  EXPECT_FALSE(offered(kCmdSwitchMode));
  window_->OnCommand(kCmdPreferences);
  window_->OnCommand(kCmdSwitchMode);
  Pump();
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
  ASSERT_NO_FATAL_FAILURE(ReleaseHeld(hold));
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn() || ended_; }));
  EXPECT_EQ(g_bQelTermAdmin.load(), 1);
  EXPECT_TRUE(offered(kCmdPreferences));
  EXPECT_TRUE(offered(kCmdSwitchMode));
  window_->OnCommand(kCmdPreferences);
  Pump();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(g_bQelTermAdmin.load(), 1);
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
