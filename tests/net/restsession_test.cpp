// The REST client against the stand-in fleet server: login, the tree and its
// keys, the server poll, the 401 rule, logout, the status mapping, bounded
// times, certificate checks and what the logs and saved replies never show.
#include "net/restsession.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "commonlib/jsonitem.h"
#include "commonlib/serveraddress.h"
#include "fleetserversuite.h"
#include "loopback.h"
#include "logging/logfactory.h"
#include "net/fleettree.h"
#include "proxylog.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"

namespace HARBIX_TEST_FILE {

namespace {

// Returns the bytes unchanged, and an empty string when the file cannot be opened. Callers that
// look for absent text must therefore also check that something was read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything the HTTP client and the REST test logger write, at every level.
SockLogRecorder& RestLog() {
  // The recorder is declared before the pointer whose initialiser attaches it, and both are
  // static, so the attachment happens once and the loggers keep a pointer to an object that
  // outlives the call.
  static SockLogRecorder r;
  static SockLogRecorder* const recorder = AttachLogRecorder(r, {"net.trevalo.common.HTTP", "test.rest.Client"});
  return *recorder;
}

CLogger* TestLogger() {
  // Called for its side effect: the recorder is attached and the level raised before a test gets
  // the logger.
  RestLog();
  return g_LogFactory.GetLogger("test.rest.Client");
}

// Fixture that shares one fleet server among its tests but gives each test a new session, folder
// and environment. Since the server's request record is shared, tests look for their own entries
// in it or compare its size before and after a call.
class RestFleet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = fleet_test::StartSuiteFleetServer("harbix-rest", s_folder); }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(s_server, s_folder); }
  void SetUp() override {
    // A server that did not start skips the test body instead of failing it. TearDown still runs
    // after a skip.
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    m_dir = fleet_test::MakeTestFolder(s_folder, m_env);
    // ReadFleetTree is later given this folder as the place for its key files.
    mkdir((m_dir + "/keys").c_str(), 0700);
    fleet_test::UseFleetServer(m_session, *s_server);
  }
  void TearDown() override { m_env.Restore(); }
  // Logs in with the fixture's session and keeps the error text in m_error for the caller's
  // message. The default password contains a colon, so the tests also cover credentials in which
  // the first colon is not the last. The flag behind admin is written on failure as well.
  bool Login(const char* user = "admin", const char* password = "s3cret:pw", bool* admin = nullptr) {
    bool isAdmin = false;
    std::string error;
    BOOL ok = RestLogin(m_session, TestLogger(), user, password, isAdmin, &error);
    m_error = error;
    if (admin) *admin = isAdmin;
    return ok != FALSE;
  }

  static std::string s_folder;
  static FleetServerPeer* s_server;
  std::string m_dir;
  ScopedEnvironmentVariables m_env;
  std::string m_error;
  CRestSession m_session;
};

std::string RestFleet::s_folder;
FleetServerPeer* RestFleet::s_server = nullptr;

TEST_F(RestFleet, LoginWithBasicGetsTheSessionIdAndTheAdministratorFlag) {
  bool admin = false;
  ASSERT_TRUE(Login("admin", "s3cret:pw", &admin)) << m_error;
  EXPECT_TRUE(admin);
  EXPECT_EQ(m_session.GetSessionId().size(), 32u);
  std::string requests = s_server->Requests();
  // 15 is the length of "admin:s3cret:pw": 5 for the user, 1 for the colon and 9 for the password.
  std::string basic = "Basic " + Base64EncodeToString("admin:s3cret:pw", 15);
  EXPECT_NE(requests.find(basic), std::string::npos);
  EXPECT_NE(requests.find("\"HB-User-Agent\": \"HarbixClient/3.3.0148\""), std::string::npos);

  // A second session with its own certificate options and no logger. The variable admin is still
  // true from the first login, so the false below proves that RestLogin writes it.
  CRestSession other(CRestTlsOptions{s_server->CaFile(), false});
  std::string error;
  ASSERT_TRUE(RestLogin(other, nullptr, "viewer", "view", admin, &error)) << error;
  EXPECT_FALSE(admin);
  EXPECT_NE(other.GetSessionId(), m_session.GetSessionId());
}

TEST_F(RestFleet, LoginFailuresGiveTheirTexts) {
  // A disabled account gets a worded text, while a wrong password gets the server's status line as
  // it stands. Neither attempt may leave a session id behind.
  EXPECT_FALSE(Login("banned", "banned"));
  EXPECT_EQ(m_error, "Access forbidden / Account disabled");
  EXPECT_FALSE(Login("admin", "wrong"));
  EXPECT_EQ(m_error, "HTTP/1.1 401 Unauthorized");
  EXPECT_FALSE(m_session.IsLoggedIn());
}

TEST_F(RestFleet, TreeBecomesRecordsAndTheKeysAreWrittenChecked) {
  ASSERT_TRUE(Login()) << m_error;
  CJSonItem reply;
  std::string error;
  // The path under test runs from the raw reply through ReadFleetTree, which fills the records and
  // writes the SSH keys to the folder made in SetUp.
  ASSERT_TRUE(RestGet(m_session, TestLogger(), kRestPathTree, reply, &error)) << error;
  CFleetTree tree;
  ASSERT_TRUE(ReadFleetTree(reply, m_dir + "/keys", tree, &error)) << error;
  EXPECT_EQ(tree.productVersion, "3.3.0100");
  EXPECT_EQ(tree.homeTitle, "Fleet");
  EXPECT_EQ(tree.termUpTimeOut, 15);
  EXPECT_EQ(tree.home.group.groupId, kHomeGroupId);
  EXPECT_EQ(tree.home.group.updateMaxTerminal, 30);
  // Counts terminals at any depth: both sit two levels down, in the group below "Site A".
  EXPECT_EQ(tree.home.recurseTerminalCount, 2);
  ASSERT_EQ(tree.home.groups.size(), 1u);
  const CFleetTreeGroup& site = tree.home.groups[0];
  EXPECT_EQ(site.group.name, "Site A");
  EXPECT_EQ(site.group.parentGroupId, kHomeGroupId);
  ASSERT_EQ(site.templates.size(), 1u);
  EXPECT_EQ(site.templates[0].templateId, 3);
  EXPECT_EQ(site.templates[0].content, "ns kiosk {\n}\n");
  ASSERT_EQ(site.groups.size(), 1u);
  const CFleetTreeGroup& floor = site.groups[0];
  EXPECT_EQ(floor.group.groupId, 11);
  EXPECT_EQ(floor.group.updateTimeRange, "08:00-12:00;14:00-18:00");
  EXPECT_EQ(floor.group.updateMaxTerminal, 7);
  EXPECT_TRUE(floor.group.ignoreReassignIP);
  ASSERT_EQ(floor.terminals.size(), 2u);
  const CTerminalEntity& t = floor.terminals[0];
  EXPECT_EQ(t.terminalId, 12);
  EXPECT_EQ(t.aliasName, "Kiosk-12");
  EXPECT_EQ(t.ipAddress[0], "10.0.0.12");
  EXPECT_EQ(t.macAddress[1], "");
  EXPECT_EQ(t.termFw, "fw-2.1");
  // The record holds the root password in readable form, which is why the log test further down
  // searches for this same text.
  EXPECT_EQ(t.sshRootPwd, "rootpw12");
  EXPECT_TRUE(t.useAuthentPwd);
  EXPECT_EQ(t.userName, "kiosk");

  ASSERT_EQ(tree.sshKeyFiles.size(), 2u);
  // Each key is named by the MD5 of its bytes, not by its place.
  const std::string first = "-----BEGIN TEST KEY 0-----\nAAAA\n-----END TEST KEY 0-----\n";
  EXPECT_EQ(tree.sshKeyFiles[0],
            m_dir + "/keys/_sk~" + GetMD5Hex(first.data(), static_cast<int>(first.size())) + ".ppk");
  EXPECT_EQ(ReadFile(tree.sshKeyFiles[0]), first);
  std::string second;
  // Three runs of the 256 byte values give 768 bytes, with zeros and line ends among them, so a
  // writer that treated the key as text would be caught.
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 256; ++b) second.push_back(static_cast<char>(b));
  EXPECT_EQ(ReadFile(tree.sshKeyFiles[1]), second);  // its sum came in upper case
  struct stat st {};
  ASSERT_EQ(stat(tree.sshKeyFiles[0].c_str(), &st), 0);
  // The mode is compared exactly, so a key file that group or others could read fails the test.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RestFleet, LastServerUpdateIsRead) {
  ASSERT_TRUE(Login()) << m_error;
  CJSonItem reply, data;
  std::string error;
  ASSERT_TRUE(RestGet(m_session, nullptr, kRestPathLastServerUpdate, reply, &error)) << error;
  data.RefMember(reply, "data");
  EXPECT_EQ(data.GetString("lastServerUpdate"), "2024/05/01 10:20:30");
  // The session id travels in its own header. Looking for the current id ties the recorded request
  // to this login.
  EXPECT_NE(s_server->Requests().find("\"X-SessionId\": \"" + m_session.GetSessionId() + "\""), std::string::npos);
}

TEST_F(RestFleet, A401ClearsTheSessionAndTheNextCallIsRefusedLocally) {
  ASSERT_TRUE(Login()) << m_error;
  CJSonItem reply;
  std::string error;
  // The server answers this path with 401. That reply, not a local check, is what clears the
  // session.
  EXPECT_FALSE(RestGet(m_session, nullptr, "/test/expire", reply, &error));
  EXPECT_EQ(error, "HTTP/1.1 401 Unauthorized");
  EXPECT_FALSE(m_session.IsLoggedIn());
  // The size of the request record serves as a marker: if the next call reached the server, the
  // record would grow.
  size_t before = s_server->Requests().size();
  EXPECT_FALSE(RestGet(m_session, nullptr, kRestPathLastServerUpdate, reply, &error));
  EXPECT_EQ(error, "No more authenticated");
  EXPECT_EQ(s_server->Requests().size(), before);  // nothing was sent
}

TEST_F(RestFleet, A401SeenByOneThreadLogsTheOtherOutToo) {
  ASSERT_TRUE(Login()) << m_error;
  std::atomic<bool> refused{false};
  // Polls on the shared session until a call is refused locally. A poll that itself receives the
  // 401 has a different error text and does not count, but the next one then finds the session
  // cleared. The limit of 200 ends the loop if that never happens.
  std::thread poller([&] {
    for (int i = 0; i < 200 && !refused; ++i) {
      CJSonItem reply;
      std::string error;
      if (!RestGet(m_session, nullptr, kRestPathLastServerUpdate, reply, &error) && error == "No more authenticated")
        refused = true;
    }
  });
  CJSonItem reply;
  std::string error;
  EXPECT_FALSE(RestGet(m_session, nullptr, "/test/expire", reply, &error));
  // The thread uses m_session and refused by reference, so it must end before the checks and
  // before they go out of scope.
  poller.join();
  EXPECT_TRUE(refused.load());
  EXPECT_FALSE(m_session.IsLoggedIn());
}

TEST_F(RestFleet, A401ForAnOlderSessionKeepsANewLogin) {
  ASSERT_TRUE(Login()) << m_error;
  std::string old = m_session.GetSessionId();
  ASSERT_TRUE(Login()) << m_error;
  // Models a late 401 for a request sent under the first id. The stored id is compared with the
  // one given, and as the second login replaced it, nothing is cleared and the result is false.
  EXPECT_FALSE(m_session.ClearSessionIdIf(old));
  EXPECT_TRUE(m_session.IsLoggedIn());
}

TEST_F(RestFleet, LogoutClearsTheSession) {
  ASSERT_TRUE(Login()) << m_error;
  // Kept because logout empties the session, and the id is put back below to ask the server about
  // it.
  std::string id = m_session.GetSessionId();
  std::string error;
  ASSERT_TRUE(RestLogout(m_session, nullptr, &error)) << error;
  EXPECT_FALSE(m_session.IsLoggedIn());
  EXPECT_NE(s_server->Requests().find("\"DELETE\", \"path\": \"/api/v2/auth/logout\""), std::string::npos);
  // The server forgot the id too.
  m_session.SetSessionId(id);
  CJSonItem reply;
  // With the id restored the call passes the local check, so the status line comes from the
  // server. Without it the error would be "No more authenticated".
  EXPECT_FALSE(RestGet(m_session, nullptr, kRestPathVersion, reply, &error));
  EXPECT_EQ(error, "HTTP/1.1 401 Unauthorized");
}

TEST_F(RestFleet, StatusesOutsideSuccessGiveTheMappedText) {
  ASSERT_TRUE(Login()) << m_error;
  struct Case {
    int status;
    const char* text;
  } cases[] = {{404, " [m/e returns 404]"}, {403, " [m/e returns 403]"}, {500, " [m/e returns 500]"}};
  // The expected text starts with a space and carries the status number, for example " [m/e
  // returns 404]" for 404.
  for (const Case& c : cases) {
    CJSonItem reply;
    std::string error;
    EXPECT_FALSE(RestGet(m_session, nullptr, "/test/status/" + std::to_string(c.status), reply, &error));
    EXPECT_EQ(error, c.text);
  }
  // Unlike a 401, these statuses say nothing about the login, so the session must survive them.
  EXPECT_TRUE(m_session.IsLoggedIn());
}

TEST_F(RestFleet, WritesSendTheirBodiesAnd204IsASuccess) {
  ASSERT_TRUE(Login()) << m_error;
  CJSonItem body;
  body.AddString("name", "Lobby");
  std::string error;
  // The home group's id is 999999, which is where the number in the expected path comes from.
  ASSERT_TRUE(RestPut(m_session, nullptr, RestPathRename("groups", kHomeGroupId), body, &error)) << error;
  EXPECT_NE(s_server->Requests().find("/api/v2/groups/999999/rename"), std::string::npos);
  EXPECT_NE(s_server->Requests().find("Lobby"), std::string::npos);
  ASSERT_TRUE(RestDelete(m_session, nullptr, RestPathTerminal(12), &error)) << error;
  // A move carries its data in the path, terminal 12 to group 5, so the body is built from empty
  // text.
  CJSonItem empty(""), reply;
  ASSERT_TRUE(RestPut(m_session, nullptr, RestPathMove("terminals", 12, 5), empty, &error)) << error;
  EXPECT_NE(s_server->Requests().find("/api/v2/terminals/12/5"), std::string::npos);
  CGroupEntity group;
  // The group is sent with -1 as its id, and the id to use afterwards, 42, is read from the
  // reply's data.
  group.groupId = -1;
  group.parentGroupId = 10;
  group.name = "New";
  CJSonItem groupJson;
  group.ToJson(groupJson, false);
  ASSERT_TRUE(RestPost(m_session, nullptr, kRestPathGroups, groupJson, reply, &error)) << error;
  CJSonItem data;
  data.RefMember(reply, "data");
  EXPECT_EQ(data.GetInt("groupId"), 42);
}

TEST_F(RestFleet, AReplyWhoseStatusLineHasNoReasonPhraseSucceeds) {
  ASSERT_TRUE(Login()) << m_error;
  CJSonItem reply, data;
  CHTTPEx::CHTTPHeaders headers;
  // Starts at -1 so that the 200 below can only have been set by the call.
  int status = -1;
  std::string error;
  // Goes through RestRequest to see the status itself. RestGet is then tried on the same path, as
  // it hides the status from its caller.
  ASSERT_TRUE(RestRequest(m_session, nullptr, "GET", "/test/noreason", "", "", reply, headers, &status, &error))
      << error;
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(RestGet(m_session, nullptr, "/test/noreason", reply, &error)) << error;
  data.RefMember(reply, "data");
  EXPECT_TRUE(data.GetBool("ok"));
}

TEST_F(RestFleet, ASlowReplyRunsOutOfTimeWithAClearError) {
  ASSERT_TRUE(Login()) << m_error;
  // Limits the call to one second, less than the server takes to answer this path.
  m_session.totalTimeoutMs = 1000;
  CJSonItem reply;
  std::string error;
  EXPECT_FALSE(RestGet(m_session, nullptr, "/test/slow", reply, &error));
  // A search from position 0 that must return 0 is a test for a prefix. The rest of the message is
  // checked in parts, so text that may vary is not pinned down.
  EXPECT_EQ(error.rfind("Unable to send HTTP request(HTTPSendRequest error to '", 0), 0u) << error;
  EXPECT_NE(error.find("The operation timed out (12002/"), std::string::npos) << error;
  // Running out of time does not end the login, so the caller can try again with the same id.
  EXPECT_TRUE(m_session.IsLoggedIn());
}

// A client that connects and never speaks (another program that took the
// port for its own and waits for its server to speak first) holds up no
// one else's login, and ends without harm to the server.
TEST_F(RestFleet, AClientThatSaysNothingHoldsUpNoOtherLogin) {
  // The close-on-exec flag keeps this descriptor out of programs started meanwhile. An inherited
  // copy would hold the connection open after close below.
  const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  const sockaddr_in address = test_support::LoopbackAddress(s_server->Port());
  ASSERT_EQ(connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The first login runs while the silent connection is open, the second after it has closed, so
  // both the wait and its end are covered.
  EXPECT_TRUE(Login()) << m_error;
  close(silent);
  EXPECT_TRUE(Login()) << m_error;
}

TEST_F(RestFleet, AnUntrustedCertificateIsRefused) {
  // A valid authority file, but of an authority that did not sign the server's certificate.
  m_session.tls.caFile = s_server->OtherCaFile();
  EXPECT_FALSE(Login());
  EXPECT_NE(m_error.find("The certificate authority is invalid or incorrect (12045/"), std::string::npos) << m_error;
  // No file configured: the system's authorities, which do not know it.
  m_session.tls.caFile = m_dir + "/missing.pem";
  // Just the failure is checked here, not its text, since this result depends on the authorities
  // installed on the machine.
  EXPECT_FALSE(Login());
  EXPECT_FALSE(m_session.IsLoggedIn());
}

TEST_F(RestFleet, TheInsecureSwitchAcceptsAnyCertificateAndSaysSo) {
  // The wrong authority file together with the switch: login would fail on the file alone, as the
  // previous test shows.
  m_session.tls = CRestTlsOptions{s_server->OtherCaFile(), true};
  // The recorder is shared by the tests, so it is emptied first. The warning found below then
  // belongs to this login.
  RestLog().Clear();
  ASSERT_TRUE(Login()) << m_error;
  EXPECT_NE(RestLog().Text().find("Certificate checks are off for '127.0.0.1'"), std::string::npos);
}

TEST_F(RestFleet, LogsAndTheSavedReplyShowNoSecret) {
  // Emptied before the login, not after it, so that the lines written while the credentials are
  // sent are searched too.
  RestLog().Clear();
  m_session.proxyPassword = "proxy-pass-9";
  ASSERT_TRUE(Login()) << m_error;
  CJSonItem reply;
  std::string error;
  ASSERT_TRUE(RestGet(m_session, TestLogger(), kRestPathTree, reply, &error)) << error;
  std::string log = RestLog().Text();
  CJSonItem data, keys, key;
  data.RefMember(reply, "data");
  keys.RefMember(data, "SSHKeys");
  key.RefArrayItem(keys, 0);
  std::string keyBase64 = key.GetString("contentBase64");
  // An empty string is found at position 0 of any text, which would make the searches below report
  // a leak that is not there.
  ASSERT_FALSE(keyBase64.empty());
  EXPECT_NE(log.find("InternetReadFile"), std::string::npos);  // the reply was dumped...
  // The credentials are searched for in plain form and in Base64, the form the Basic header
  // carries. Hiding one and logging the other would still give them away.
  for (const std::string& secret : {std::string("s3cret:pw"), Base64EncodeToString("admin:s3cret:pw", 15),
                                    m_session.GetSessionId(), std::string("rootpw12"), std::string("proxysecret"),
                                    std::string("homepw"), std::string("proxy-pass-9"), keyBase64})
    EXPECT_EQ(log.find(secret), std::string::npos) << "found in the log: " << secret;  // ...hidden

  ASSERT_TRUE(SaveJsonResponseToFile(TestLogger(), "Client-Response-Content.json", reply));
  std::string path = m_dir + "/temp/HarbixClientServer/Client-Response-Content.json";
  std::string saved = ReadFile(path);
  // Shows that the reply was really saved. ReadFile gives empty text for a missing file, and the
  // searches for secrets below would then pass without testing anything.
  EXPECT_NE(saved.find("Kiosk-12"), std::string::npos);
  for (const std::string& secret : {std::string("rootpw12"), std::string("homepw"), keyBase64})
    EXPECT_EQ(saved.find(secret), std::string::npos) << secret;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((m_dir + "/temp/HarbixClientServer").c_str(), &st), 0);
  // The folder needs the execute bit to be entered, hence 0700 against 0600 for the file.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A name that climbs out of the folder is refused, and a null logger is accepted.
  EXPECT_FALSE(SaveJsonResponseToFile(nullptr, "../escape.json", reply));
}

TEST(RestClient, ServerUrlParts) {
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {{"https://fleet1:8443", "https://fleet1:8443"},
               {"fleet1", "https://fleet1:443"},
               {"http://fleet1", "http://fleet1:443"}};
  for (const Case& c : cases) {
    ParseServerURL(c.url);
    EXPECT_EQ(GetServerUrl(), c.expected);
  }
}

TEST(RestClient, WithoutSessionNothingIsSent) {
  CRestSession session;
  CJSonItem reply;
  std::string error;
  // No server exists in this test, so the local refusal is the one way to get this text. It is the
  // same text as after a 401.
  EXPECT_FALSE(RestGet(session, nullptr, kRestPathVersion, reply, &error));
  EXPECT_EQ(error, "No more authenticated");
}

// Replies are read a megabyte at most at a time, each read logged: a short
// reply in one read, a longer one in a megabyte and the rest, whole.
TEST(RestClient, AReplyIsReadAMegabyteAtATime) {
  // The frame {"data":""} is 11 bytes, so a filler of 2 gives one read of 13. A filler of 1572864
  // gives 1572875 bytes in total: one read of 1048576 and one of 524299.
  struct Case {
    size_t filler;
    std::vector<size_t> reads;  // with the 11 bytes around the filler
  } cases[] = {{2, {13}}, {1536 * 1024, {1048576, 1536 * 1024 + 11 - 1048576}}};
  for (const Case& c : cases) {
    const std::string body = "{\"data\":\"" + std::string(c.filler, 'x') + "\"}";
    // The peer waits for the blank line that ends the request before it answers. It uses body by
    // reference, so body is declared first and outlives it.
    LoopbackPeer peer([&body](int fd) {
      std::string head;
      if (ReadUntil(fd, &head, "\r\n\r\n"))
        SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    CRestSession session;
    CJSonItem reply;
    CHTTPEx::CHTTPHeaders headers;
    int status = 0;
    std::string error;
    RestLog().Clear();
    // The reads are logged at Debug; the Trace dump of a long reply is left out.
    TestLogger()->SetLevel(LOG_LEVEL_DEBUG);
    // ReadPage is called directly because the session has no id, and RestGet would refuse it
    // before connecting.
    const BOOL done = ReadPage(session, TestLogger(), "GET", "http://127.0.0.1:" + peer.PortText() + "/api/v2/version",
                               "", reply, "Accept: application/json", headers, &status, &error);
    // The logger is shared with other tests, so its level is put back before the ASSERT, which
    // would leave the function on failure.
    TestLogger()->SetLevel(LOG_LEVEL_ALL);
    ASSERT_TRUE(done) << error;
    EXPECT_EQ(status, 200);
    EXPECT_EQ(reply.GetString("data").size(), c.filler);
    const std::string log = RestLog().Text();
    size_t at = 0;
    for (size_t bytes : c.reads) {
      const std::string line = "ReadPage: reads " + std::to_string(bytes) + " byte(s)";
      // Each search starts after the previous hit, so the reads must appear in the listed order.
      // Two reads of equal size would need two lines.
      at = log.find(line, at);
      ASSERT_NE(at, std::string::npos) << line;
      ++at;
    }
    // With the expected lines passed, one more read line means that the reply was split further
    // than planned.
    EXPECT_EQ(log.find("ReadPage: reads", at), std::string::npos) << "more than " << c.reads.size() << " read(s)";
  }
}

TEST(RestClient, EndpointPaths) {
  // The order is terminal, then template, and the true argument becomes the reboot query.
  EXPECT_EQ(RestPathAssignTemplate(12, 3, true), "/terminals/12/template/3?reboot=yes");
  EXPECT_EQ(RestPathMove("terminals", 12, 5), "/terminals/12/5");
  EXPECT_EQ(RestPathRename("groups", kHomeGroupId), "/groups/999999/rename");
  EXPECT_EQ(RestPathTerminalTemplate(4), "/terminals/4/template");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
