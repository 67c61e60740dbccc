// The console's typed fleet server calls against the stand-in fleet server
// over TLS on 127.0.0.1, without a window: the tree read into values, the
// last update's stamp, the group requests and their refusals, the session's
// state after a lost login, and a started call whose answer comes back
// through the caller's post.
#include "console/operations/fleetserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "console/ui/labels/labeltable.h"
#include "fleetserversuite.h"
#include "otheruser.h"
#include "net/restsession.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"
#include "tests/peers/proxies.h"

namespace HARBIX_TEST_FILE {

namespace {

class FleetServerCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = fleet_test::StartSuiteFleetServer("harbix-fleetcalls", s_folder); }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(s_server, s_folder); }
  void SetUp() override {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    fleet_test::MakeTestFolder(s_folder, m_env);
    fleet_test::UseFleetServer(*m_session, *s_server);
    bool admin = false;
    std::string error;
    ASSERT_TRUE(RestLogin(*m_session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;
  }
  void TearDown() override { m_env.Restore(); }
  // How many requests the stand-in recorded with this text.
  size_t Count(const std::string& request) const {
    const std::string all = s_server->Requests();
    size_t count = 0;
    for (size_t at = all.find(request); at != std::string::npos; at = all.find(request, at + 1)) ++count;
    return count;
  }

  static std::string s_folder;
  static FleetServerPeer* s_server;
  ScopedEnvironmentVariables m_env;
  std::shared_ptr<CRestSession> m_session = std::make_shared<CRestSession>();
  CFleetServer m_server{m_session, nullptr};
};
std::string FleetServerCalls::s_folder;
FleetServerPeer* FleetServerCalls::s_server = nullptr;

TEST_F(FleetServerCalls, TheTreeComesReadIntoValues) {
  const CServerTreeReply reply = m_server.GetTree();
  ASSERT_TRUE(reply.result.ok) << reply.result.error;
  ASSERT_TRUE(reply.read);
  EXPECT_FALSE(reply.empty);
  EXPECT_EQ(reply.tree.productVersion, "3.3.0100");
  EXPECT_EQ(reply.tree.remoteControlWarning, "Be careful");
  ASSERT_EQ(reply.tree.groups.size(), 1u);
  const CServerTreeGroup& site = reply.tree.groups[0];
  EXPECT_EQ(site.record.name, "Site A");
  ASSERT_EQ(site.groups.size(), 1u);
  ASSERT_EQ(site.groups[0].terminals.size(), 2u);
  EXPECT_EQ(site.groups[0].terminals[1].aliasName, "Kiosk-13");
  ASSERT_EQ(site.templates.size(), 1u);
  EXPECT_EQ(site.templates[0].name, "Kiosk");
}

TEST_F(FleetServerCalls, GroupRequestsAndTheirRefusals) {
  CGroupEntity group;
  group.groupId = -1;
  group.parentGroupId = 10;
  group.name = "New site";
  int id = 0;
  const CFleetServerResult created = m_server.CreateGroup(group, id);
  ASSERT_TRUE(created.ok) << created.error;
  EXPECT_EQ(id, 42);
  group.groupId = 42;
  EXPECT_TRUE(m_server.UpdateGroup(group, false).ok);
  EXPECT_EQ(Count("\"method\": \"PUT\", \"path\": \"/api/v2/groups/42\""), 1u);
  EXPECT_TRUE(m_server.ReassignGroupsFromAddresses({10, 11}).ok);
  // Object 666 is one the stand-in refuses: the server's text comes back.
  for (const CFleetServerResult& refused : {m_server.DeleteGroup(666), m_server.DeleteTemplate(666)}) {
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("Refused <by> policy & rules"), std::string::npos) << refused.error;
  }
  EXPECT_TRUE(m_server.IsLoggedIn());
}

TEST_F(FleetServerCalls, LastUpdateAndALostLogin) {
  std::string stamp;
  bool loggedIn = false;
  ASSERT_TRUE(m_server.GetLastUpdate(stamp, &loggedIn).ok);
  EXPECT_EQ(stamp, "2024/05/01 10:20:30");
  // The session ends on the server: the next request fails and says so.
  CJSonItem reply;
  std::string error;
  RestGet(*m_session, nullptr, "/test/expire", reply, &error);
  loggedIn = true;
  EXPECT_FALSE(m_server.GetLastUpdate(stamp, &loggedIn).ok);
  EXPECT_FALSE(loggedIn);
  EXPECT_FALSE(m_server.IsLoggedIn());
}

// A started call runs on its own thread and hands its answer to the post,
// which here runs it on the test's thread.
TEST_F(FleetServerCalls, AStartedCallAnswersThroughThePost) {
  std::mutex lock;
  std::condition_variable posted;
  std::vector<std::function<void()>> bodies;
  const CFleetServer::Post post = [&](std::function<void()> body) {
    std::lock_guard<std::mutex> hold(lock);
    bodies.push_back(std::move(body));
    posted.notify_all();
  };
  std::string got;
  m_server.StartGetLastUpdate(post, [&](const CFleetServerResult& result, const std::string& stamp, bool) {
    got = result.ok ? stamp : "failed: " + result.error;
  });
  std::unique_lock<std::mutex> hold(lock);
  ASSERT_TRUE(posted.wait_for(hold, std::chrono::seconds(30), [&] { return !bodies.empty(); }));
  EXPECT_TRUE(got.empty());
  bodies[0]();
  EXPECT_EQ(got, "2024/05/01 10:20:30");
}

// The login takes the user's proxy settings (LoadSessionSettings): with no
// proxy a ProxyPassword that does not decode is never needed; through
// tinyproxy the login goes through it; with the proxy set and that password
// it fails naming the setting, and nothing reaches the proxy.
TEST_F(FleetServerCalls, TheLoginNeedsTheProxyPasswordOnlyThroughAProxy) {
  if (!peers::ProxyPeer::Unavailable("/usr/bin/tinyproxy").empty()) GTEST_SKIP() << "tinyproxy is needed";
  const std::string undecodable = "{CRYPTED_VALUE}ABC";
  const struct Case {
    const char* name;
    int type;
    std::string password;
    bool works;
    bool throughProxy;
  } cases[] = {
      {"no proxy, undecodable password", 0, undecodable, true, false},
      {"HTTP proxy", 1, EncodeCryptedString("Px-secret1"), true, true},
      {"HTTP proxy, undecodable password", 1, undecodable, false, false},
      {"HTTP proxy, wrong password", 1, EncodeCryptedString("wrong"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers::ProxyPeer proxy;
    ASSERT_TRUE(proxy.StartTinyproxy("puser", "Px-secret1")) << "tinyproxy did not start";
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(static_cast<DWORD>(c.type)));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort(proxy.PortText()));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(c.password));
    auto session = std::make_shared<CRestSession>();
    CFleetServer server(session, nullptr);
    server.LoadSessionSettings();
    // The stand-in's authority and the tests' time limits; the proxy stays.
    fleet_test::UseFleetServer(*session, *s_server);
    const size_t logins = Count("/auth/login");
    bool admin = false;
    const CFleetServerResult result = server.Login("admin", "s3cret:pw", admin);
    EXPECT_EQ(result.ok, c.works) << result.error;
    EXPECT_EQ(Count("/auth/login") > logins, c.works);
    if (c.type != 0 && c.password == undecodable) {
      EXPECT_NE(result.error.find("The setting ProxyPassword cannot be decoded"), std::string::npos) << result.error;
    }
    const std::string url = s_server->Url();
    const std::string hostPort = url.substr(url.find("://") + 3);
    EXPECT_EQ(proxy.Log().find("CONNECT " + hostPort) != std::string::npos, c.throughProxy) << proxy.Log();
  }
}

// The fleet server's requests take the one proxy decision of every
// connection (type x host x password, and a setting of another type than
// the catalogue's): a proxy the settings cannot say, a type no road can go
// through, a proxy without a host, or its password that does not decode,
// fail the login naming the setting, with nothing at the proxy or the
// server; type 0 goes out directly whatever the rest holds.
TEST_F(FleetServerCalls, TheLoginTakesTheOneProxyDecision) {
  InstallLabelTable();
  if (!peers::ProxyPeer::Unavailable("/usr/bin/tinyproxy").empty()) GTEST_SKIP() << "tinyproxy is needed";
  const std::string undecodable = "{CRYPTED_VALUE}ABC";
  const std::string good = EncodeCryptedString("Px-secret1");
  enum Result { Direct, Proxy, Fails };
  const struct Case {
    const char* name;
    int type;
    const char* host;
    std::string password;
    const char* typeAsText;  // ProxyType stored as REG_SZ when set
    Result result;
    const char* named;
  } cases[] = {
      {"none, undecodable password", 0, "127.0.0.1", undecodable, nullptr, Direct, ""},
      {"none, no host", 0, "", good, nullptr, Direct, ""},
      {"HTTP", 1, "127.0.0.1", good, nullptr, Proxy, ""},
      {"HTTP, no host", 1, "", good, nullptr, Fails, "ProxyType 1 names a proxy, but ProxyHostName is empty"},
      {"HTTP, no host, undecodable password", 1, "", undecodable, nullptr, Fails, "ProxyHostName is empty"},
      {"HTTP, undecodable password", 1, "127.0.0.1", undecodable, nullptr, Fails,
       "The setting ProxyPassword cannot be decoded"},
      {"type 2", 2, "127.0.0.1", good, nullptr, Fails, "ProxyType 2 is not a proxy type"},
      {"type 3", 3, "127.0.0.1", undecodable, nullptr, Fails, "ProxyType 3 is not a proxy type"},
      {"type 10", 10, "127.0.0.1", good, nullptr, Fails, "ProxyType 10 is not a proxy type"},
      {"type stored as text \"1\"", 0, "127.0.0.1", good, "1", Fails,
       "its value 'ProxyType' is of the type REG_SZ where REG_DWORD is expected"},
      {"type stored as text \"0\"", 0, "127.0.0.1", good, "0", Fails,
       "its value 'ProxyType' is of the type REG_SZ where REG_DWORD is expected"},
  };
  const std::string url = s_server->Url();
  const std::string hostPort = url.substr(url.find("://") + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers::ProxyPeer proxy;
    ASSERT_TRUE(proxy.StartTinyproxy("puser", "Px-secret1")) << "tinyproxy did not start";
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(static_cast<DWORD>(c.type)));
    if (c.typeAsText != nullptr) {
      CRegistry reg(HKEY_CURRENT_USER, kSettingsKey_Client, nullptr, KEY_ALL_ACCESS);
      ASSERT_TRUE(reg.Open(FALSE));
      ASSERT_TRUE(reg.SetValue("ProxyType", std::string(c.typeAsText)));
    }
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName(c.host));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort(proxy.PortText()));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(c.password));
    auto session = std::make_shared<CRestSession>();
    CFleetServer server(session, nullptr);
    server.LoadSessionSettings();
    fleet_test::UseFleetServer(*session, *s_server);
    const size_t logins = Count("/auth/login");
    bool admin = false;
    const CFleetServerResult result = server.Login("admin", "s3cret:pw", admin);
    EXPECT_EQ(result.ok, c.result != Fails) << result.error;
    EXPECT_EQ(Count("/auth/login") > logins, c.result != Fails);
    if (c.result == Fails) {
      EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
    }
    EXPECT_EQ(proxy.Log().find("CONNECT " + hostPort) != std::string::npos, c.result == Proxy) << proxy.Log();
  }
  ASSERT_TRUE(CRegistrySettings::SetUserProxyType(0));
}

// A proxy password the user's store refuses (a 0700 store folder of root's,
// read by the user 65534) fails the login naming the setting; no request
// goes out without the password.
TEST(FleetServerSettings, ARefusedProxyPasswordFailsTheLoginNamingIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the settings as another user (CI runs as root)";
  std::string unreachable;
  const std::filesystem::path dir = MakeOtherUserFolder("harbix-proxypw", &unreachable);
  if (!unreachable.empty()) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << unreachable;
  }
  ScopedEnvironmentVariables env;
  env.Set("HARBIX_REGISTRY_DIR", (dir / "registry").string());
  env.Set("HOME", dir.string());
  std::filesystem::create_directory(dir / "registry");
  ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword("{CRYPTED_VALUE}00112233445566778899AABBCCDDEEFF"));
  chmod((dir / "registry").c_str(), 0700);
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    if (!BecomeOtherUser()) _exit(10);
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
    ParseServerURL("https://127.0.0.1:1");
    CRestSession session;
    CFleetServer server(session, nullptr);
    server.LoadSessionSettings();
    bool admin = false;
    const CFleetServerResult result = server.Login("admin", "pw", admin);
    const std::string named =
        "HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\\ProxyPassword cannot "
        "be read: Access is denied.";
    // Whether the login would go through a proxy cannot be told either.
    const std::string type =
        "HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\\ProxyType cannot be read: Access is denied.";
    if (result.ok || result.error.find(named) == std::string::npos || result.error.find(type) == std::string::npos) {
      std::fprintf(stderr, "login: %d '%s'\n", result.ok ? 1 : 0, result.error.c_str());
      _exit(11);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setresuid, 11 the login did not fail naming ProxyPassword";
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
