#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "crypto/ssh/sshknownhosts.h"
#include "crypto/ssh/sshsession.h"
#include "net/proxyparameters.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/proxies.h"

namespace HARBIX_TEST_FILE {

namespace {

struct ProxyCase {
  const char* name;
  const char* program;
  int type;
};
void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }

// The suite's tests share one started terminal (peers::SharedLinuxTerminal).
class SSHProxyTest : public ::testing::TestWithParam<ProxyCase> {
 protected:
  static void SetUpTestSuite() { peers::SharedLinuxTerminal::Open(); }
  static void TearDownTestSuite() { peers::SharedLinuxTerminal::Close(); }
};

// The same command and copies as directly, through a real proxy that asks
// for a user and password.
TEST_P(SSHProxyTest, CommandAndCopiesGoThroughTheProxy) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  const ProxyCase& c = GetParam();
  std::string reason = peers::ProxyPeer::Unavailable(c.program);
  if (!reason.empty()) GTEST_SKIP() << reason;

  peers::LinuxTerminal& term = peers::SharedLinuxTerminal::Get();
  std::string error;
  ASSERT_TRUE(peers::SharedLinuxTerminal::Ready(&error)) << error;
  peers::ProxyPeer proxy;
  ASSERT_TRUE(c.type == PROXY_TYPE_HTTP ? proxy.StartTinyproxy("proxyuser", "proxy-pw")
                                        : proxy.StartMicrosocks("proxyuser", "proxy-pw"));
  std::string local = peers::MakeTempFolder("harbix-ssh-proxy");
  SetSSHKnownHostsFile(local + "/known_hosts");

  CProxyParameters params;
  params.Set(c.type, PROXY_HTTP_AUTH_BASIC, "127.0.0.1", proxy.PortText(), "proxyuser", "proxy-pw", "", "", 2);
  std::string output;
  ASSERT_TRUE(SSHExecCommandLine(nullptr, "127.0.0.1", term.PortText(), "root", term.RootPassword(), {}, nullptr,
                                 &params, "id -u; pkg list", &output, &error))
      << error << "\n"
      << proxy.Log();
  EXPECT_EQ(output, "0\n");
  EXPECT_EQ(term.RecordedCommands(), (std::vector<std::string>{"pkg\tlist"}));

  std::mt19937 gen(3);
  std::string data(1024 * 1024 + 5, '\0');
  for (char& ch : data) ch = static_cast<char>(gen());
  ASSERT_TRUE(peers::WriteWholeFile(local + "/up", data));
  ASSERT_TRUE(SSHPutFile(nullptr, "127.0.0.1", term.PortText(), "root", term.RootPassword(), {}, nullptr, &params,
                         local + "/up", "/pkg/up", &error))
      << error;
  ASSERT_TRUE(SSHGetFile(nullptr, "127.0.0.1", term.PortText(), "root", term.RootPassword(), {}, nullptr, &params,
                         "/pkg/up", local + "/down", &error))
      << error;
  EXPECT_EQ(peers::ReadWholeFile(local + "/down"), data);

  // A wrong proxy password is refused by the proxy: no connection.
  params.Set(c.type, PROXY_HTTP_AUTH_BASIC, "127.0.0.1", proxy.PortText(), "proxyuser", "wrong", "", "", 2);
  EXPECT_FALSE(SSHExecCommandLine(nullptr, "127.0.0.1", term.PortText(), "root", term.RootPassword(), {}, nullptr,
                                  &params, "reboot", &output, &error));
  EXPECT_EQ(error.rfind("Unable to connect to 127.0.0.1:" + term.PortText() + " (", 0), 0u) << error;
  EXPECT_EQ(error.find("wrong"), std::string::npos);
  EXPECT_EQ(term.RecordedCommands().size(), 1u);
  std::filesystem::remove_all(local);
}

INSTANTIATE_TEST_SUITE_P(Proxies, SSHProxyTest,
                         ::testing::Values(ProxyCase{"HttpBasic", "/usr/bin/tinyproxy", PROXY_TYPE_HTTP},
                                           ProxyCase{"Socks5", "/usr/bin/microsocks", PROXY_TYPE_SOCKS5}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace HARBIX_TEST_FILE
