// Commands on the stand-in terminal through the SSH library: directly,
// through a SOCKS5 proxy and through the console gateway; the errors of a
// wrong key and a wrong port.
#include "console/operations/termcommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "commonlib/base/errortext.h"
#include "commonlib/labeltext.h"
#include "console/operations/terminfo.h"
#include "console/settings/builtinvalues.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "platform/winerror.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"
#include "tests/peers/proxies.h"
#include "tests/support/nonetwork.h"

namespace HARBIX_TEST_FILE {

namespace {

using termcmds_test::MakePeerTerminal;
using termcmds_test::PeerEnvironment;

bool HasLine(const CStringArray& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class OperationsTerminalCommandPeer : public termcmds_test::PeerTerminalTest {
 protected:
  // Runs the information command (SSH library form, a terminal of an
  // unknown model with OS 6.2) and checks the answer's lines.
  void ExpectInformationLines() {
    std::string errorText, errorDetail;
    CStringArray lines;
    const std::string command = BuildTerminalInfoCommand(*terminal_, false);
    ASSERT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, command.c_str(), &lines), 1)
        << errorText << " - " << errorDetail << "\n"
        << peer_.Log();
    ASSERT_GE(lines.size(), 3u);
    std::string release;
    peers::RunProgram({"/usr/bin/uname", "-r"}, {}, &release);
    EXPECT_EQ(lines[0] + "\n", release);
    EXPECT_FALSE(lines[1].empty());                    // uname -n
    EXPECT_NE(lines[2].find('.'), std::string::npos);  // uptime seconds
    for (const char* key :
         {"_QELOSGE55=", "MACADDR=", "SSHINFOS=", "MODEL=", "ZAZOD=", "CONFIG_FILES_PERMS=", "PRGRUNNING=",
          "_______BEGIN_APLAY_______", "_______END_XRANDR_______", "DISPLAYNAMES=HDMI-1"})
      EXPECT_TRUE(HasLine(lines, key)) << key;
    EXPECT_TRUE(HasLine(lines, "HDMI-1 connected primary"));
  }
};

TEST_F(OperationsTerminalCommandPeer, InformationCommandRunsAsRoot) {
  ExpectInformationLines();
  std::string errorText, errorDetail;
  CStringArray lines{"kept"};
  ASSERT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "id -un; printf 'a\\r\\nb'", &lines),
            1);
  // Appended after the caller's lines; CR stays, a last line without LF counts.
  EXPECT_EQ(lines, (CStringArray{"kept", "root", "a\r", "b"}));
}

TEST_F(OperationsTerminalCommandPeer, ThroughSocks5Proxy) {
  peers::ProxyPeer proxy;
  ASSERT_TRUE(proxy.StartMicrosocks("proxyuser", "proxy-pw")) << "microsocks did not start";
  SetSSHAndVNCProxies(5, "127.0.0.1", proxy.PortText(), "proxyuser", "proxy-pw", "", "");
  ExpectInformationLines();
  // The proxy carried it: without it the same settings cannot connect.
  proxy.Stop();
  std::string errorText, errorDetail;
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "uname -r"), 0);
  EXPECT_EQ(errorText, "unable to execute command 'uname -r' on 127.0.0.1:" + peer_.PortText());
}

TEST_F(OperationsTerminalCommandPeer, ThroughTheConsoleGateway) {
  // The gateway is a SOCKS5 proxy without credentials; the terminal is
  // reached at its gateway address. A configured HTTP proxy does not apply.
  peers::ProxyPeer gateway;
  ASSERT_TRUE(gateway.StartMicrosocks("", "")) << "microsocks did not start";
  SetSSHAndVNCProxies(1, "127.0.0.1", std::to_string(peers::FreeLoopbackPort()), "", "", "", "");
  SetConsoleGateway("127.0.0.1", gateway.PortText());
  terminal_->m_connectAddress = "127.0.0.1";
  ExpectInformationLines();

  gateway.Stop();
  std::string errorText, errorDetail;
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "uname -r"), 0);
  EXPECT_EQ(errorDetail.rfind("Unable to connect to 127.0.0.1:", 0), 0u) << errorDetail;
}

// The host that could not be reached is named: a gateway, not the terminal
// behind it, whose port takes no connection.
TEST_F(OperationsTerminalCommandPeer, TheUnreachedHostIsNamed) {
  const std::string refused = std::to_string(peers::FreeLoopbackPort());
  SetConsoleGateway("127.0.0.1", refused);
  terminal_->m_connectAddress = "127.0.0.1";
  std::string errorText, errorDetail;
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "uname -r"), 0);
  EXPECT_EQ(errorDetail.rfind("Unable to connect to 127.0.0.1:" + refused + " (", 0), 0u) << errorDetail;
}

// The same for a name that does not resolve (under the reserved .invalid
// domain, looked up where no network leads anywhere, which needs a network
// namespace): a gateway's, and a terminal address.
TEST_F(OperationsTerminalCommandPeer, TheUnresolvedHostIsNamed) {
  const struct Case {
    std::string gatewayHost, gatewayPort, terminalAddress, named;
  } cases[] = {
      {"gw.harbix-test.invalid", "8443", "127.0.0.1", "gw.harbix-test.invalid:8443"},
      {"", "", "kiosk.harbix-test.invalid", "kiosk.harbix-test.invalid:" + PortText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    SetConsoleGateway(c.gatewayHost, c.gatewayPort);
    terminal_->m_connectAddress = c.terminalAddress;
    std::string errorText, errorDetail;
    int result = -1;
    if (!test_support::RunWithoutNetwork(
            [&] { result = ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "uname -r"); }))
      GTEST_SKIP() << "a network namespace is needed (root)";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errorDetail.rfind("Unable to connect to " + c.named + " (", 0), 0u) << errorDetail;
  }
}

TEST_F(OperationsTerminalCommandPeer, KeyFilesLogIn) {
  const std::string key = peer_.MakeClientKey("console", true);
  ASSERT_FALSE(key.empty());
  terminal_->m_useAuthentPassword = 0;
  terminal_->m_privateKeyFile = key;
  std::string errorText, errorDetail, keyUsed;
  CStringArray lines;
  ASSERT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "id -un", &lines, &keyUsed), 1)
      << errorText << " - " << errorDetail;
  EXPECT_EQ(lines, CStringArray{"root"});
  EXPECT_EQ(keyUsed, key);
}

TEST_F(OperationsTerminalCommandPeer, WrongKeyAndWrongPortGiveTheirErrors) {
  const std::string stranger = peer_.MakeClientKey("stranger", false);
  terminal_->m_useAuthentPassword = 0;
  terminal_->m_privateKeyFile = stranger;
  std::string errorText, errorDetail = "earlier";
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "uname -r"), 0);
  EXPECT_EQ(errorText, "unable to execute command 'uname -r' on 127.0.0.1:" + peer_.PortText());
  EXPECT_EQ(errorDetail.rfind("Unable to authenticate (", 0), 0u) << errorDetail;

  terminal_->m_useAuthentPassword = 1;
  terminal_->m_configuredPort = static_cast<WORD>(peers::FreeLoopbackPort());
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "uname -r"), 0);
  EXPECT_EQ(errorText,
            "unable to execute command 'uname -r' on 127.0.0.1:" + std::to_string(terminal_->m_configuredPort));
  EXPECT_EQ(
      errorDetail.rfind("Unable to connect to 127.0.0.1:" + std::to_string(terminal_->m_configuredPort) + " (", 0), 0u)
      << errorDetail;
}

TEST_F(OperationsTerminalCommandPeer, DefaultRootPasswordComesFromItsSetting) {
  // A terminal without a password of its own logs in with the setting's.
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalDefaultRootPassword(peer_.RootPassword()));
  UseSettingsForBuiltInValues();
  terminal_->m_rootPassword.clear();
  terminal_->m_modelId = 4001;
  EXPECT_EQ(terminal_->GetModelName(), "lrp4001");
  std::string errorText, errorDetail;
  CStringArray lines;
  ASSERT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "id -un", &lines), 1)
      << errorText << " - " << errorDetail;
  EXPECT_EQ(lines, CStringArray{"root"});
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalDefaultRootPassword("not-the-password"));
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "id -un"), 0);
  EXPECT_EQ(errorDetail.rfind("Unable to authenticate (", 0), 0u) << errorDetail;
}

TEST_F(OperationsTerminalCommandPeer, ARefusedDefaultRootPasswordFailsNamingItsSetting) {
  // A terminal without a password of its own needs the setting's; when the
  // store refuses it (here a folder where the user's store file should
  // be), the command fails naming the setting and the terminal's address,
  // and the built-in default is never tried.
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  UseSettingsForBuiltInValues();
  terminal_->m_rootPassword.clear();
  const char* was = std::getenv("HARBIX_REGISTRY_DIR");
  ASSERT_NE(was, nullptr);
  const std::string before = was;
  const std::string folder = before + "-refused";
  ASSERT_TRUE(std::filesystem::create_directories(folder + "/HKEY_CURRENT_USER.db"));
  setenv("HARBIX_REGISTRY_DIR", folder.c_str(), 1);
  std::string errorText, errorDetail;
  const int done = ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "id -un");
  setenv("HARBIX_REGISTRY_DIR", before.c_str(), 1);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  EXPECT_EQ(done, 0);
  // The terminal is named although no connection began.
  EXPECT_EQ(errorText, "unable to execute command 'id -un' on 127.0.0.1:" + peer_.PortText());
  EXPECT_EQ(
      errorDetail,
      std::string(
          "The setting HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\TerminalDefaultRootPassword cannot be read: ") +
          FormatErrorText(ERROR_ACCESS_DENIED));
}

TEST_F(OperationsTerminalCommandPeer, FailingCommandGivesItsExitCode) {
  std::string errorText, errorDetail;
  const std::string longCommand = "false; echo " + std::string(100, 'x');
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "exit 3"), 0);
  EXPECT_EQ(errorDetail, "Unable to execute command (exit code 3)");
  peer_.SetReply("pkg", "", 1);
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail,
                                   ("pkg list; " + longCommand + "; pkg x").c_str()),
            0);
  EXPECT_EQ(errorText, "unable to execute command '" + ShortenText("pkg list; " + longCommand + "; pkg x") +
                           "' on 127.0.0.1:" + peer_.PortText());
}

TEST(OperationsTerminalCommand, VirtualTerminalRunsNothing) {
  COperationContext context;
  PeerEnvironment env;
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(1, "V", "00:11:22:33:44:55", "", "", 0, 0, 0, 0, 0, 0,
                                                                "", 22, "", 0, 6, 2);
  terminal->m_virtualFolder = env.Folder() + "/virtual";
  std::string errorText, errorDetail = "kept";
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal, errorText, errorDetail, "reboot"), 0);
  EXPECT_EQ(errorText, "Call to commmands 'reboot' for a virtual terminal");
  EXPECT_EQ(errorDetail, "kept");
  EXPECT_FALSE(std::filesystem::exists(terminal->GetTerminalDir()));
}

TEST(OperationsTerminalCommand, ScriptTransportWithoutItsModuleFails) {
  COperationContext context;
  PeerEnvironment env;
  SetScriptTransportSelected(true);
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(1, "S", "00:11:22:33:44:55", "", "", 0, 0, 0, 0, 0, 0,
                                                                "", 22, "", 0, 6, 2);
  std::string errorText, errorDetail;
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal, errorText, errorDetail, "uname -r"), 0);
  EXPECT_EQ(errorText, "the script transport is not available");
  SetScriptTransportSelected(false);
}

}  // namespace

namespace {

// Secrets of a command are written "****" in what is logged or shown, for
// as long as their scope lives and in their operation's context only.
TEST(OperationsCommandSecrets, MaskedWhileTheirScopeLives) {
  COperationContext context;
  EXPECT_EQ(MaskCommandSecrets(context, "echo abc"), "echo abc");
  {
    const CScopedCommandSecret outer(context, "abc");
    EXPECT_EQ(MaskCommandSecrets(context, "echo abc;echo xabcx"), "echo ****;echo x****x");
    {
      const CScopedCommandSecret inner(context, "def");
      const CScopedCommandSecret empty(context, "");
      EXPECT_EQ(MaskCommandSecrets(context, "abc def"), "**** ****");
    }
    EXPECT_EQ(MaskCommandSecrets(context, "abc def"), "**** def");
    std::string other;
    std::thread([&] {
      COperationContext another;
      other = MaskCommandSecrets(another, "abc");
    }).join();
    EXPECT_EQ(other, "abc");

    // A virtual terminal refuses commands; the refusal names the command
    // without the secret.
    auto terminal = ops_test::MakeLinuxTerminal();
    terminal->m_virtualFolder = "/nonexistent-virtual-terminal";
    std::string errorText, errorDetail;
    EXPECT_EQ(ExecuteTerminalCommand(context, *terminal, errorText, errorDetail, "echo 'root:abc'"), 0);
    EXPECT_EQ(errorText, "Call to commmands 'echo 'root:****'' for a virtual terminal");
  }
  EXPECT_EQ(MaskCommandSecrets(context, "abc"), "abc");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
