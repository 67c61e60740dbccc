// The terminal statistics page against the stand-in fleet server over TLS on
// 127.0.0.1: the second session, the address handed to a recording browser
// (set as the browser path, or found as the default handler in PATH), the
// failures that leave everything as it was, and the login asked for when
// there is no session.
#include "console/app/statisticspage.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "commonlib/jsonitem.h"
#include "commonlib/serveraddress.h"
#include "fleetserversuite.h"
#include "logging/logfactory.h"
#include "net/restsession.h"
#include "scopedenvironment.h"
#include "tests/net/proxylog.h"
#include "tests/peers/fleet_server.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

// Everything the command and the HTTP client log, at every level.
SockLogRecorder& PageLog() {
  static SockLogRecorder r;
  static SockLogRecorder* const recorder = AttachLogRecorder(r, {"net.trevalo.common.HTTP", "test.statistics.Page"});
  return *recorder;
}

CLogger* TestLogger() {
  PageLog();
  return g_LogFactory.GetLogger("test.statistics.Page");
}

// A browser that writes its arguments, one a line, to <script>.args.
std::string WriteRecordingBrowser(const std::string& path) {
  std::ofstream out(path);
  out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && /bin/mv \"$0.args.tmp\" \"$0.args\"\n";
  out.close();
  chmod(path.c_str(), 0700);
  return path;
}

// The arguments the recording browser received; empty when it did not run
// in time (a bound on a lost start, not a speed check).
std::vector<std::string> WaitForArguments(const std::string& script) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(script + ".args");
    if (in) {
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines;
    }
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

class StatisticsPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = fleet_test::StartSuiteFleetServer("harbix-stats", s_folder); }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(s_server, s_folder); }
  void SetUp() override {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    m_dir = fleet_test::MakeTestFolder(s_folder, m_env);
    fleet_test::UseFleetServer(m_session, *s_server);
    std::remove(ForcedReply().c_str());
  }
  void TearDown() override {
    std::remove(ForcedReply().c_str());
    m_env.Restore();
  }

  void Login() {
    bool admin = false;
    std::string error;
    ASSERT_TRUE(RestLogin(m_session, TestLogger(), "admin", "s3cret:pw", admin, &error)) << error;
  }
  static std::string ForcedReply() { return s_folder + "/server/logindup.json"; }
  static void ForceReply(const std::string& json) {
    std::ofstream(ForcedReply() + ".tmp") << json;
    std::rename((ForcedReply() + ".tmp").c_str(), ForcedReply().c_str());
  }
  // A launcher that records and starts nothing.
  ProgramLauncher Recorder() {
    return [this](const std::vector<std::string>& argv, std::string*) {
      m_launched.push_back(argv);
      return true;
    };
  }

  static std::string s_folder;
  static FleetServerPeer* s_server;
  std::string m_dir;
  ScopedEnvironmentVariables m_env;
  CRestSession m_session;
  std::vector<std::vector<std::string>> m_launched;
};
std::string StatisticsPage::s_folder;
FleetServerPeer* StatisticsPage::s_server = nullptr;

TEST(StatisticsPageCommand, AddressAndArgumentVector) {
  EXPECT_EQ(StatisticsPageUrl("https://fleet:8443", "abc"), "https://fleet:8443/qeltermstats/#/fromhb?x-sessionid=abc");
  // The browser path is one program, blanks and quotes included; the address
  // is its one argument, never read by a shell.
  const std::string url = "https://h:1/qeltermstats/#/fromhb?x-sessionid=a;b";
  EXPECT_EQ(UrlOpenCommand("/opt/My Browser/run \"x\"", url),
            (std::vector<std::string>{"/opt/My Browser/run \"x\"", url}));
  EXPECT_EQ(UrlOpenCommand("", url), (std::vector<std::string>{"xdg-open", url}));
}

TEST_F(StatisticsPage, BrowserReceivesTheAddressWithASecondSession) {
  Login();
  const std::string loginId = m_session.GetSessionId();
  const std::string browser = WriteRecordingBrowser(m_dir + "/browser");
  const CStatisticsPageResult result =
      OpenStatisticsPage(CFleetServer(m_session, TestLogger()), TestLogger(), GetServerUrl(), browser, LaunchProgram);
  ASSERT_EQ(result.outcome, CStatisticsPageResult::Outcome::Opened) << result.text;
  const std::vector<std::string> args = WaitForArguments(browser);
  ASSERT_EQ(args.size(), 1u);
  const std::string prefix = s_server->Url() + "/qeltermstats/#/fromhb?x-sessionid=";
  ASSERT_EQ(args[0].rfind(prefix, 0), 0u) << args[0];
  const std::string newId = args[0].substr(prefix.size());
  EXPECT_TRUE(std::regex_match(newId, std::regex("[0-9a-f]{32}"))) << newId;
  EXPECT_NE(newId, loginId);
  // The console's own session is unchanged; the new one is a live session
  // of the server.
  EXPECT_EQ(m_session.GetSessionId(), loginId);
  CRestSession second(CRestTlsOptions{s_server->CaFile(), false});
  second.SetSessionId(newId);
  CJSonItem reply;
  std::string error;
  EXPECT_TRUE(RestGet(second, TestLogger(), kRestPathVersion, reply, &error)) << error;
  // The log says a session came, never which.
  const std::string log = PageLog().Text();
  EXPECT_NE(log.find("new session received (32 characters)"), std::string::npos) << log;
  EXPECT_NE(log.find("/auth/logindup"), std::string::npos) << log;
  EXPECT_EQ(log.find(newId), std::string::npos) << log;
  EXPECT_EQ(log.find(loginId), std::string::npos) << log;
  // The request: a POST with an empty JSON object.
  std::istringstream requests(s_server->Requests());
  int posts = 0;
  for (std::string line; std::getline(requests, line);) {
    const CJSonItem request(line.c_str());
    if (request.GetString("path") != "/api/v2/auth/logindup") continue;
    ++posts;
    EXPECT_EQ(request.GetString("method"), "POST");
    const CJSonItem body(request.GetString("body").c_str());
    EXPECT_TRUE(body.IsObject()) << line;
    EXPECT_EQ(body.GetCount(), 0) << line;
  }
  EXPECT_EQ(posts, 1);
}

TEST_F(StatisticsPage, DefaultHandlerFromPathWhenNoBrowserIsSet) {
  Login();
  const std::string bin = m_dir + "/bin";
  mkdir(bin.c_str(), 0700);
  const std::string handler = WriteRecordingBrowser(bin + "/xdg-open");
  m_env.Set("PATH", bin);
  const CStatisticsPageResult result =
      OpenStatisticsPage(CFleetServer(m_session, TestLogger()), TestLogger(), GetServerUrl(), "", LaunchProgram);
  ASSERT_EQ(result.outcome, CStatisticsPageResult::Outcome::Opened) << result.text;
  const std::vector<std::string> args = WaitForArguments(handler);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].rfind(s_server->Url() + "/qeltermstats/#/fromhb?x-sessionid=", 0), 0u) << args[0];
}

TEST_F(StatisticsPage, MissingProgramsSayWhatIsMissing) {
  Login();
  const CStatisticsPageResult noBrowser = OpenStatisticsPage(CFleetServer(m_session, TestLogger()), TestLogger(),
                                                             GetServerUrl(), m_dir + "/no-such-browser", LaunchProgram);
  EXPECT_EQ(noBrowser.outcome, CStatisticsPageResult::Outcome::LaunchFailed);
  EXPECT_NE(noBrowser.text.find("no-such-browser"), std::string::npos) << noBrowser.text;
  // No default handler in PATH: the text names the package that has one.
  const std::string empty = m_dir + "/empty-bin";
  mkdir(empty.c_str(), 0700);
  m_env.Set("PATH", empty);
  const CStatisticsPageResult noHandler =
      OpenStatisticsPage(CFleetServer(m_session, TestLogger()), TestLogger(), GetServerUrl(), "", LaunchProgram);
  EXPECT_EQ(noHandler.outcome, CStatisticsPageResult::Outcome::LaunchFailed);
  EXPECT_NE(noHandler.text.find("xdg-utils"), std::string::npos) << noHandler.text;
  // Neither text shows a session id.
  EXPECT_EQ(noBrowser.text.find("x-sessionid"), std::string::npos);
  EXPECT_EQ(noHandler.text.find("x-sessionid"), std::string::npos);
}

TEST_F(StatisticsPage, ServerRepliesThatOpenNothing) {
  struct Case {
    const char* reply;
    CStatisticsPageResult::Outcome outcome;
    const char* text;  // part of the text shown
  } cases[] = {
      {R"({"status": 500, "document": {"message": "Internal", "errorMessage": "db down"}})",
       CStatisticsPageResult::Outcome::Failed, "Internal/db down returns 500"},
      {R"({"status": 200, "document": {"message": "RUZ unavailable", "data": {}}})",
       CStatisticsPageResult::Outcome::NoNewSession, "RUZ unavailable"},
      {R"({"status": 200, "document": {"message": "empty", "data": {"New-X-SessionID": ""}}})",
       CStatisticsPageResult::Outcome::NoNewSession, "empty"},
  };
  Login();
  const std::string loginId = m_session.GetSessionId();
  for (const Case& c : cases) {
    ForceReply(c.reply);
    const CStatisticsPageResult result = OpenStatisticsPage(CFleetServer(m_session, TestLogger()), TestLogger(),
                                                            GetServerUrl(), "/bin/false", Recorder());
    EXPECT_EQ(result.outcome, c.outcome) << c.reply;
    EXPECT_NE(result.text.find(c.text), std::string::npos) << result.text;
    // Nothing started, the session as it was.
    EXPECT_TRUE(m_launched.empty()) << c.reply;
    EXPECT_EQ(m_session.GetSessionId(), loginId) << c.reply;
  }
}

TEST_F(StatisticsPage, WithoutSessionTheLoginIsAskedFor) {
  // Never logged in: nothing is sent.
  const size_t before = s_server->Requests().size();
  CStatisticsPageResult result =
      OpenStatisticsPage(CFleetServer(m_session, TestLogger()), TestLogger(), GetServerUrl(), "", Recorder());
  EXPECT_EQ(result.outcome, CStatisticsPageResult::Outcome::LoginNeeded);
  EXPECT_EQ(s_server->Requests().size(), before);
  // A session the server no longer knows: the 401 ends it, and the login is
  // asked for instead of a message.
  Login();
  ForceReply(R"({"status": 401, "document": {"message": "Unauthorized", "errorMessage": "Session expired"}})");
  result = OpenStatisticsPage(CFleetServer(m_session, TestLogger()), TestLogger(), GetServerUrl(), "", Recorder());
  EXPECT_EQ(result.outcome, CStatisticsPageResult::Outcome::LoginNeeded);
  EXPECT_TRUE(result.text.empty());
  EXPECT_FALSE(m_session.IsLoggedIn());
  EXPECT_TRUE(m_launched.empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
