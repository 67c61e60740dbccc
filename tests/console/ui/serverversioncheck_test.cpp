// The preferences' server check against the stand-in fleet server: the
// version of the server of the running session, the session id kept away
// from any other server, the certificate check as the dialog's box says, an
// unreachable server, and the messages in both languages.
#include "console/ui/rules/serverversioncheck.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"
#include "fleetserversuite.h"
#include "loopback.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"

namespace {

class ServerVersionCheckFleet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallLabelTable();
    s_server = fleet_test::StartSuiteFleetServer("harbix-version", s_folder);
    if (!s_server->Started()) return;
    CRestSession session(CRestTlsOptions{s_server->CaFile(), false});
    ParseServerURL(s_server->Url());
    bool admin = false;
    std::string error;
    if (RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) s_sessionId = session.GetSessionId();
  }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(s_server, s_folder); }
  void SetUp() override {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    ASSERT_FALSE(s_sessionId.empty());
  }
  // A request from the dialog's values to the stand-in, on its session.
  static CServerVersionRequest Request(const std::string& typed) {
    CServerVersionRequest r;
    r.typedServer = typed;
    r.currentServerUrl = s_server->Url();
    r.sessionId = s_sessionId;
    r.caFile = s_server->CaFile();
    r.connectTimeoutMs = 5000;
    r.totalTimeoutMs = 20000;
    return r;
  }
  static std::string LastRequest() {
    std::string all = s_server->Requests();
    if (!all.empty() && all.back() == '\n') all.pop_back();
    return all.substr(all.rfind('\n') + 1);
  }

  static std::string s_folder;
  static FleetServerPeer* s_server;
  static std::string s_sessionId;
};

std::string ServerVersionCheckFleet::s_folder;
FleetServerPeer* ServerVersionCheckFleet::s_server = nullptr;
std::string ServerVersionCheckFleet::s_sessionId;

TEST_F(ServerVersionCheckFleet, VersionOfTheSessionsServer) {
  const std::string port = std::to_string(s_server->Port());
  for (const std::string& typed : {s_server->Url(), "127.0.0.1:" + port, "HTTPS://127.0.0.1:" + port}) {
    SCOPED_TRACE(typed);
    std::string version, error;
    ASSERT_TRUE(CServerVersionCheck::Run(Request(typed), nullptr, version, error)) << error;
    EXPECT_EQ(version, "5.2.1");
    std::string last = LastRequest();
    EXPECT_NE(last.find("\"path\": \"/api/v2/version\""), std::string::npos) << last;
    EXPECT_NE(last.find(s_sessionId), std::string::npos);
  }
}

TEST_F(ServerVersionCheckFleet, AnotherServerNeverGetsTheSessionId) {
  // The session belongs to another server: the typed one is asked without it.
  CServerVersionRequest r = Request(s_server->Url());
  r.currentServerUrl = "https://127.0.0.1:1";
  std::string version, error;
  EXPECT_FALSE(CServerVersionCheck::Run(r, nullptr, version, error));
  EXPECT_EQ(error, "HTTP/1.1 401 Unauthorized");
  std::string last = LastRequest();
  EXPECT_NE(last.find("/api/v2/version"), std::string::npos);
  EXPECT_EQ(last.find(s_sessionId), std::string::npos) << last;
  EXPECT_EQ(last.find("X-SessionId"), std::string::npos) << last;
  EXPECT_NE(last.find("[NoAuth]"), std::string::npos) << last;
}

TEST_F(ServerVersionCheckFleet, CertificateIsCheckedUnlessTheBoxSaysOtherwise) {
  CServerVersionRequest r = Request(s_server->Url());
  r.caFile = s_server->OtherCaFile();
  std::string version, error;
  EXPECT_FALSE(CServerVersionCheck::Run(r, nullptr, version, error));
  EXPECT_NE(error.find("Unable to send HTTP request("), std::string::npos) << error;
  r.insecure = true;
  EXPECT_TRUE(CServerVersionCheck::Run(r, nullptr, version, error)) << error;
  EXPECT_EQ(version, "5.2.1");
}

TEST_F(ServerVersionCheckFleet, UnreachableServerGivesTheClientsError) {
  const std::uint16_t closed = FreeLoopbackPort();
  std::string version = "old", error;
  EXPECT_FALSE(CServerVersionCheck::Run(Request("127.0.0.1:" + std::to_string(closed)), nullptr, version, error));
  EXPECT_EQ(version, "");
  EXPECT_NE(error.find("Unable to send HTTP request("), std::string::npos) << error;
}

TEST(ServerVersionCheck, ServerUrlOfATypedName) {
  struct Case {
    const char* typed;
    const char* url;
  } cases[] = {{"fleet", "https://fleet:443"},
               {"fleet:8443", "https://fleet:8443"},
               {"http://fleet", "http://fleet:443"},
               {"https://10.0.0.1:9443", "https://10.0.0.1:9443"}};
  for (const Case& c : cases) EXPECT_EQ(CServerVersionCheck::ServerUrl(c.typed), c.url);
  EXPECT_TRUE(CServerVersionCheck::SameServer("FLEET", "https://fleet:443"));
  EXPECT_FALSE(CServerVersionCheck::SameServer("fleet:444", "https://fleet:443"));
  EXPECT_FALSE(CServerVersionCheck::SameServer("fleet", ""));
}

TEST(ServerVersionCheck, Messages) {
  InstallLabelTable();
  auto empty = CServerVersionCheck::EmptyServerMessage(kLanguageEnglish, "Harbix manager");
  EXPECT_EQ(empty.text, "Please enter host or ip adress of Harbix Server !");
  EXPECT_EQ(empty.caption, "Harbix manager");
  auto version = CServerVersionCheck::VersionMessage(kLanguageFrench, "Harbix", "5.2.1");
  EXPECT_EQ(version.text, "Version du serveur Harbix : 5.2.1");
  EXPECT_EQ(version.icon, CDialogMessage::None);
  auto failure = CServerVersionCheck::FailureMessage(kLanguageEnglish, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(failure.text, "Connection error: HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(failure.caption, "Harbix");
  EXPECT_EQ(failure.icon, CDialogMessage::Error);
}

}  // namespace
