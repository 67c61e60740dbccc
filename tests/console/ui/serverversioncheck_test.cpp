// The preferences' server check against the stand-in fleet server, through
// the fleet server calls: the version of the server of the running session,
// the session id kept away from any other server, the certificate check as
// the dialog's box says, an unreachable server, and the messages in both
// languages.
#include "console/ui/rules/serverversioncheck.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <memory>
#include <system_error>

#include "commonlib/labeltext.h"
#include "console/operations/fleetserver.h"
#include "console/ui/labels/labeltable.h"
#include "fleetserversuite.h"
#include "loopback.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"

namespace HARBIX_TEST_FILE {

namespace {

class ServerVersionCheckFleet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallLabelTable();
    s_server = fleet_test::StartSuiteFleetServer("harbix-version", s_folder);
    // Leaves the session null and its id empty; SetUp skips the tests on the same condition before
    // they use either.
    if (!s_server->Started()) return;
    s_session = std::make_shared<CRestSession>(CRestTlsOptions{s_server->CaFile(), false});
    // RestLogin is given no address, so the server has to be set before it is called.
    ParseServerURL(s_server->Url());
    bool admin = false;
    std::string error;
    if (RestLogin(*s_session, nullptr, "admin", "s3cret:pw", admin, &error)) s_sessionId = s_session->GetSessionId();
  }
  static void TearDownTestSuite() {
    s_session.reset();
    fleet_test::StopSuiteFleetServer(s_server, s_folder);
  }
  void SetUp() override {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    ASSERT_FALSE(s_sessionId.empty());
  }
  // A request from the dialog's values to the stand-in.
  static CServerVersionRequest Request(const std::string& typed) {
    CServerVersionRequest r;
    r.typedServer = typed;
    // The limits of 5 and 20 seconds keep a server that does not answer from holding up the test
    // run.
    r.connectTimeoutMs = 5000;
    r.totalTimeoutMs = 20000;
    return r;
  }
  // The check over the logged-in session (its server the stand-in).
  static CServerVersionReply Run(const CServerVersionRequest& request) {
    return CFleetServer(s_session, nullptr).GetServerVersion(request);
  }
  static std::string LastRequest() {
    std::string all = s_server->Requests();
    // The closing newline has to go first, or the search below would find it and return an empty
    // line. "a\nb\n" becomes "a\nb" and gives "b"; with no newline left, npos + 1 wraps to 0 and
    // the whole text is returned.
    if (!all.empty() && all.back() == '\n') all.pop_back();
    return all.substr(all.rfind('\n') + 1);
  }

  static std::string s_folder;
  static FleetServerPeer* s_server;
  static std::string s_sessionId;
  static std::shared_ptr<CRestSession> s_session;
};

std::string ServerVersionCheckFleet::s_folder;
FleetServerPeer* ServerVersionCheckFleet::s_server = nullptr;
std::string ServerVersionCheckFleet::s_sessionId;
std::shared_ptr<CRestSession> ServerVersionCheckFleet::s_session;

TEST_F(ServerVersionCheckFleet, VersionOfTheSessionsServer) {
  const std::string port = std::to_string(s_server->Port());
  // Three spellings of one server: with scheme, without it, and with the scheme in capitals. All
  // must count as the session's own server, or the id would be held back and the request refused.
  for (const std::string& typed : {s_server->Url(), "127.0.0.1:" + port, "HTTPS://127.0.0.1:" + port}) {
    SCOPED_TRACE(typed);
    const CServerVersionReply reply = Run(Request(typed));
    ASSERT_TRUE(reply.result.ok) << reply.result.error;
    EXPECT_EQ(reply.version, "5.2.1");
    std::string last = LastRequest();
    EXPECT_NE(last.find("\"path\": \"/api/v2/version\""), std::string::npos) << last;
    EXPECT_NE(last.find(s_sessionId), std::string::npos);
  }
}

TEST_F(ServerVersionCheckFleet, AnotherServerNeverGetsTheSessionId) {
  // The session belongs to another server: the typed one is asked without it.
  ParseServerURL("https://127.0.0.1:1");
  const CServerVersionReply reply = Run(Request(s_server->Url()));
  // Set back before the first expectation, because the later tests rely on this address.
  ParseServerURL(s_server->Url());
  EXPECT_FALSE(reply.result.ok);
  EXPECT_EQ(reply.result.error, "HTTP/1.1 401 Unauthorized");
  std::string last = LastRequest();
  EXPECT_NE(last.find("/api/v2/version"), std::string::npos);
  EXPECT_EQ(last.find(s_sessionId), std::string::npos) << last;
  // The header's name is searched for as well, since a header sent with an empty value would pass
  // the search for the id.
  EXPECT_EQ(last.find("X-SessionId"), std::string::npos) << last;
  EXPECT_NE(last.find("[NoAuth]"), std::string::npos) << last;
}

TEST_F(ServerVersionCheckFleet, StartedFormTakesTheSessionAsItStartsAndAnswersThroughThePost) {
  // A session of its own, because the test empties the id and the shared session must keep it.
  auto session = std::make_shared<CRestSession>(CRestTlsOptions{s_server->CaFile(), false});
  session->SetSessionId(s_sessionId);
  // Lets the test wait for the reply on whichever thread it is delivered.
  std::promise<CServerVersionReply> answered;
  // The CFleetServer is a temporary, gone once this statement ends. The first callable runs the
  // body it is given at once, on the thread that hands it over; the second receives the reply.
  CFleetServer(session, nullptr)
      .StartGetServerVersion(
          Request(s_server->Url()), [](std::function<void()> body) { body(); },
          [&answered](const CServerVersionReply& reply) { answered.set_value(reply); });
  // The session read at the start: changing it now changes nothing.
  session->SetSessionId("");
  const CServerVersionReply reply = answered.get_future().get();
  ASSERT_TRUE(reply.result.ok) << reply.result.error;
  EXPECT_EQ(reply.version, "5.2.1");
  EXPECT_NE(LastRequest().find(s_sessionId), std::string::npos) << LastRequest();
}

TEST_F(ServerVersionCheckFleet, CertificateIsCheckedUnlessTheBoxSaysOtherwise) {
  // A session trusting another authority.
  auto other = std::make_shared<CRestSession>(CRestTlsOptions{s_server->OtherCaFile(), false});
  // With a valid session id the certificate is the only thing that can make the first request
  // fail.
  other->SetSessionId(s_sessionId);
  const CFleetServer server(other, nullptr);
  CServerVersionRequest r = Request(s_server->Url());
  CServerVersionReply reply = server.GetServerVersion(r);
  EXPECT_FALSE(reply.result.ok);
  EXPECT_NE(reply.result.error.find("Unable to send HTTP request("), std::string::npos) << reply.result.error;
  // Only the request changes; the session still trusts the other authority, so this flag alone
  // makes the difference.
  r.insecure = true;
  reply = server.GetServerVersion(r);
  EXPECT_TRUE(reply.result.ok) << reply.result.error;
  EXPECT_EQ(reply.version, "5.2.1");
}

TEST_F(ServerVersionCheckFleet, UnreachableServerGivesTheClientsError) {
  // A loopback port expected to have no listener, so the request fails before any answer and the
  // version stays empty.
  const std::uint16_t closed = FreeLoopbackPort();
  const CServerVersionReply reply = Run(Request("127.0.0.1:" + std::to_string(closed)));
  EXPECT_FALSE(reply.result.ok);
  EXPECT_EQ(reply.version, "");
  EXPECT_NE(reply.result.error.find("Unable to send HTTP request("), std::string::npos) << reply.result.error;
}

TEST(ServerVersionCheck, ServerUrlOfATypedName) {
  struct Case {
    const char* typed;
    const char* url;
  } cases[] = {{"fleet", "https://fleet:443"},
               {"fleet:8443", "https://fleet:8443"},
               {"http://fleet", "http://fleet:443"},
               {"https://10.0.0.1:9443", "https://10.0.0.1:9443"}};
  for (const Case& c : cases) EXPECT_EQ(ServerVersionUrl(c.typed), c.url);
  EXPECT_TRUE(IsSameFleetServer("FLEET", "https://fleet:443"));
  EXPECT_FALSE(IsSameFleetServer("fleet:444", "https://fleet:443"));
  EXPECT_FALSE(IsSameFleetServer("fleet", ""));
}

TEST(ServerVersionCheck, Messages) {
  InstallLabelTable();
  auto empty = CServerVersionCheck::EmptyServerMessage(kLanguageEnglish, "Harbix manager");
  EXPECT_EQ(empty.text, "Please enter host or ip adress of Harbix Server !");
  EXPECT_EQ(empty.caption, "Harbix manager");
  auto version = CServerVersionCheck::VersionMessage(kLanguageFrench, "Harbix", "5.2.1");
  EXPECT_EQ(version.text, "Version du serveur Harbix : 5.2.1");
  EXPECT_EQ(version.icon, CDialogMessage::None);
  // The failure message takes no caption from its caller and carries the client's error text
  // unchanged after the label.
  auto failure = CServerVersionCheck::FailureMessage(kLanguageEnglish, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(failure.text, "Connection error: HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(failure.caption, "Harbix");
  EXPECT_EQ(failure.icon, CDialogMessage::Error);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
