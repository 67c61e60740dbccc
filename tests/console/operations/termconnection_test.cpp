// The connection of one SSH session to a terminal, from the terminal and the
// process-wide proxy and gateway settings.
#include "console/operations/termconnection.h"

#include <gtest/gtest.h>

#include "commonlib/labeltext.h"
#include "commonlib/workdir.h"
#include "console/operations/puttysession.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "crypto/storedvalue.h"
#include "terminal_peer_util.h"

namespace HARBIX_TEST_FILE {

namespace {

std::unique_ptr<CConfigurationTerminalLinux> MakeTerminal() {
  auto t = std::make_unique<CConfigurationTerminalLinux>(1, "C", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0,
                                                         0, inet_addr("255.0.0.0"), 0, 0, "", 2222, "", 0, 6, 2);
  return t;
}

TEST(OperationsTerminalConnection, KeysPasswordAndTarget) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  termcmds_test::PeerEnvironment env;
  auto t = MakeTerminal();
  CTerminalConnection c;
  BuildTerminalConnection(context, *t, c);
  EXPECT_EQ(c.host, "127.0.0.1");
  EXPECT_EQ(c.port, "2222");
  EXPECT_EQ(c.user, "root");
  EXPECT_EQ(c.password, "");
  // The console's second key first, then its first.
  ASSERT_EQ(c.keyFiles.size(), 2u);
  EXPECT_EQ(c.keyFiles[0].path, GetPrivKey2Path());
  EXPECT_EQ(c.keyFiles[1].path, GetPrivKeyPath());
  EXPECT_FALSE(c.proxy.IsSet());
  EXPECT_EQ(c.identity.terminalId, "00-11-22-33-44-55@127.0.0.1:2222");

  t->m_privateKeyFile = "/keys/own";
  BuildTerminalConnection(context, *t, c);
  ASSERT_EQ(c.keyFiles.size(), 1u);
  EXPECT_EQ(c.keyFiles[0].path, "/keys/own");

  t->m_useAuthentPassword = 1;
  t->m_rootPassword = "secret";
  BuildTerminalConnection(context, *t, c);
  EXPECT_TRUE(c.keyFiles.empty());
  EXPECT_EQ(c.password, "secret");
}

// A terminal at 0.0.0.0 (listed or found without an address) is never
// connected to: that address reaches this machine. A stored root password
// that cannot be read fails a connection that logs in with the password,
// naming it; the default never stands in. One reached with keys goes on.
TEST(OperationsTerminalConnection, NoConnectionToThisMachineNorWithAnotherPassword) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  termcmds_test::PeerEnvironment env;
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  auto unspecified = std::make_unique<CConfigurationTerminalLinux>(1, "C", "00:11:22:33:44:55", "", "", 0, 0, 0, 0, 0,
                                                                   0, "", 2222, "", 0, 6, 2);
  CTerminalConnection c;
  std::string error;
  EXPECT_FALSE(BuildTerminalConnection(context, *unspecified, c, &error));
  EXPECT_EQ(error, "The terminal has no address to be reached at (0.0.0.0 would reach this machine)");

  auto t = MakeTerminal();
  t->m_useAuthentPassword = 1;
  t->m_unreadableRootPassword.why = "The stored root password of terminal 'C' cannot be read (...)";
  error.clear();
  EXPECT_FALSE(BuildTerminalConnection(context, *t, c, &error));
  EXPECT_EQ(error, t->m_unreadableRootPassword.why);
  EXPECT_EQ(c.password, "");
  t->m_useAuthentPassword = 0;
  error.clear();
  EXPECT_TRUE(BuildTerminalConnection(context, *t, c, &error)) << error;
  t->m_useAuthentPassword = 1;
  t->SetRootPassword("new one");
  EXPECT_TRUE(BuildTerminalConnection(context, *t, c, &error)) << error;
  EXPECT_EQ(c.password, "new one");
}

// One proxy decision for both roads to a terminal, the SSH library
// (BuildTerminalConnection) and the PuTTY tools (ChooseSessionProxy, the
// scripts of NoLibSSH2 1), over type x host x password as the user's
// settings hold them: type 0 goes out directly and never needs the
// password; a type a road cannot go through, or a proxy without a host,
// fails naming the setting, never goes out directly; a password that does
// not decode fails only a connection through the proxy. The console
// gateway is no proxy of the settings.
TEST(OperationsTerminalConnection, OneProxyDecisionForEveryRoadToATerminal) {
  InstallLabelTable();
  COperationContext context(&ops_test::SharedTestHost().Host());
  termcmds_test::PeerEnvironment env;
  auto t = MakeTerminal();
  const std::string undecodable = "{CRYPTED_VALUE}ABC";
  const std::string good = EncodeCryptedString("proxy pw");
  enum Result { Direct, Proxy, Fails };
  const char* const kType = "ProxyType";
  const char* const kHost = "ProxyHostName";
  const char* const kPassword = "ProxyPassword cannot be decoded";
  const struct Case {
    int type;
    const char* host;
    bool badPassword;
    bool gateway;
    Result library, tools;
    const char* named;  // what a failure names
  } cases[] = {
      {0, "127.0.0.1", true, false, Direct, Direct, ""},
      {0, "", false, false, Direct, Direct, ""},
      {1, "127.0.0.1", false, false, Proxy, Proxy, ""},
      {1, "127.0.0.1", true, false, Fails, Fails, kPassword},
      {4, "127.0.0.1", true, false, Fails, Fails, kPassword},
      {5, "127.0.0.1", false, false, Proxy, Proxy, ""},
      {5, "127.0.0.1", true, false, Fails, Fails, kPassword},
      {1, "", false, false, Fails, Fails, kHost},
      {1, "", true, false, Fails, Fails, kHost},
      {2, "127.0.0.1", false, false, Fails, Fails, kType},
      {3, "127.0.0.1", true, false, Fails, Fails, kType},
      {49, "127.0.0.1", false, false, Fails, Fails, kType},
      // Telnet: a proxy of the PuTTY tools only.
      {10, "127.0.0.1", false, false, Fails, Proxy, kType},
      {10, "127.0.0.1", true, false, Fails, Fails, ""},
      {5, "127.0.0.1", true, true, Proxy, Proxy, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " '" + k.host + "'" + (k.badPassword ? " undecodable" : "") +
                 (k.gateway ? " gateway" : ""));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(static_cast<DWORD>(k.type)));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName(k.host));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort("1080"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName("proxyuser"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(k.badPassword ? undecodable : good));
    LoadSSHAndVNCProxiesFromSettings();
    SetConsoleGateway(k.gateway ? "127.0.0.1" : "", "1081");
    t->m_connectAddress = k.gateway ? "127.0.0.1" : "";
    CTerminalConnection c;
    std::string error;
    EXPECT_EQ(BuildTerminalConnection(context, *t, c, &error), k.library != Fails) << error;
    if (k.library == Fails) {
      EXPECT_NE(error.find(k.named), std::string::npos) << error;
    } else {
      EXPECT_EQ(c.proxy.IsSet() != 0, k.library == Proxy);
      if (k.library == Proxy && !k.gateway) {
        EXPECT_EQ(c.proxy.GetPassword(), "proxy pw");
      }
    }
    const CSessionProxy tools = ChooseSessionProxy(*t, GetSSHProxySettings());
    EXPECT_EQ(tools.route == ProxyRoute::Unusable, k.tools == Fails) << tools.error;
    EXPECT_EQ(tools.InUse(), k.tools == Proxy);
    if (k.tools == Fails) {
      EXPECT_NE(tools.error.find(k.named), std::string::npos) << tools.error;
    }
  }
  SetConsoleGateway("", "");
  t->m_connectAddress = "";
  SetSSHAndVNCProxies(0, "", "", "", "", "", "");
}

TEST(OperationsTerminalConnection, ProxyAndGatewayChoice) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  termcmds_test::PeerEnvironment env;
  auto t = MakeTerminal();
  struct {
    int type;
    const char* terminalGateway;
    const char* gatewayHost;
    int proxyType;  // of the connection, 0 when none is used
    const char* proxyHost;
    const char* connectTo;
  } const cases[] = {
      {0, "", "", 0, "", "127.0.0.1"},
      {1, "", "", 1, "127.0.0.1", "127.0.0.1"},
      {4, "", "", 4, "127.0.0.1", "127.0.0.1"},
      {5, "", "", 5, "127.0.0.1", "127.0.0.1"},
      // Gateway mode needs both the terminal's gateway address and the host.
      {1, "127.0.0.1", "", 1, "127.0.0.1", "127.0.0.1"},
      {1, "", "localhost", 1, "127.0.0.1", "127.0.0.1"},
      {1, "127.0.0.1", "localhost", 5, "localhost", "127.0.0.1"},
  };
  for (const auto& k : cases) {
    SetSSHAndVNCProxies(k.type, "127.0.0.1", "3128", "u", "p", "", "");
    SetConsoleGateway(k.gatewayHost, "1080");
    t->m_connectAddress = k.terminalGateway;
    CTerminalConnection c;
    BuildTerminalConnection(context, *t, c);
    SCOPED_TRACE(k.type);
    EXPECT_EQ(c.proxy.IsSet() ? c.proxy.GetProxyType() : 0, k.proxyType);
    if (k.proxyType) {
      EXPECT_EQ(c.proxy.GetHost(), k.proxyHost);
    }
    EXPECT_EQ(c.host, k.connectTo);
    EXPECT_EQ(c.gateway, std::string(k.gatewayHost) == "localhost" && *k.terminalGateway);
    if (c.gateway) {
      EXPECT_EQ(c.proxy.GetPort(), "1080");
      EXPECT_EQ(c.proxy.GetUser(), "");
      EXPECT_EQ(c.proxy.GetPassword(), "");
    } else if (k.proxyType) {
      EXPECT_EQ(c.proxy.GetUser(), "u");
      EXPECT_EQ(c.proxy.GetPassword(), "p");
    }
  }
}

}  // namespace

namespace {

TEST(OperationsProxySettings, StandaloneModeReadsTheUsersSettings) {
  termcmds_test::PeerEnvironment env;
  ASSERT_TRUE(CRegistrySettings::SetUserProxyType(5));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyPort("1080"));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("proxy user")));
  ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(EncodeCryptedString("pa'ss")));
  ASSERT_TRUE(CRegistrySettings::SetUserVNCRepeaterHostName("127.0.0.1"));
  ASSERT_TRUE(CRegistrySettings::SetUserVNCRepeaterPort("5901"));
  SetConsoleGateway("127.0.0.1", "1081");
  LoadSSHAndVNCProxiesFromSettings();
  const CSSHProxySettings s = GetSSHProxySettings();
  EXPECT_EQ(s.sshProxyType, 5);
  EXPECT_EQ(s.sshProxyHost, "127.0.0.1");
  EXPECT_EQ(s.sshProxyPort, "1080");
  EXPECT_EQ(s.sshProxyUser, "proxy user");
  EXPECT_EQ(s.sshProxyPassword, "pa'ss");
  EXPECT_EQ(s.vncProxyHost, "127.0.0.1");
  EXPECT_EQ(s.vncProxyPort, "5901");
  // The gateway is the fleet server's, not a user setting.
  EXPECT_EQ(s.gatewayHost, "127.0.0.1");
  EXPECT_EQ(s.gatewayPort, "1081");
}

}  // namespace

namespace {

// The server's eight texts land in the one store the connections read; the
// proxy type is left as it was.
TEST(OperationsTerminalConnection, ProxyAndGatewayTextsInOneStore) {
  SetSSHAndVNCProxies(5, "old", "1", "u0", "p0", "vold", "2");
  // As the fleet server's tree changes them: in one step.
  UpdateSSHProxySettings([](CSSHProxySettings& settings) {
    settings.sshProxyHost = "ssh.proxy";
    settings.vncProxyHost = "vnc.proxy";
    settings.sshProxyPort = "3128";
    settings.vncProxyPort = "5500";
    settings.sshProxyPassword = "pw";
    settings.sshProxyUser = "user";
    settings.gatewayHost = "gw.host";
    settings.gatewayPort = "1081";
  });
  const CSSHProxySettings s = GetSSHProxySettings();
  EXPECT_EQ(s.sshProxyType, 5);
  EXPECT_EQ(s.sshProxyHost, "ssh.proxy");
  EXPECT_EQ(s.vncProxyHost, "vnc.proxy");
  EXPECT_EQ(s.sshProxyPort, "3128");
  EXPECT_EQ(s.vncProxyPort, "5500");
  EXPECT_EQ(s.sshProxyPassword, "pw");
  EXPECT_EQ(s.sshProxyUser, "user");
  EXPECT_EQ(s.gatewayHost, "gw.host");
  EXPECT_EQ(s.gatewayPort, "1081");
  SetSSHAndVNCProxies(0, "", "", "", "", "", "");
  SetConsoleGateway("", "");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
