// The user's proxy settings as the program's start takes them
// (ApplyUserRunSettings), then a terminal read and a send in the main window
// against the stand-in Linux terminal: with no proxy a ProxyPassword that
// does not decode is never needed; through tinyproxy the proxy carries the
// connections; with a proxy set and the password undecodable the read
// fails naming the setting and nothing reaches the terminal.
#include <gtest/gtest.h>

#include <string>

#include "console/model/configobjects.h"
#include "console/operations/runsettings.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/tabs/tabicewm.h"
#include "crypto/storedvalue.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/peers/proxies.h"
#include "tests/peers/terminal_generations.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::PumpUntil;

constexpr char kUndecodable[] = "{CRYPTED_VALUE}ABC";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class MainWindowProxySettingsGui : public PageSendTest<CTabIceWM, TabPage::IceWM> {
 protected:
  MainWindowProxySettingsGui() : PageSendTest("harbix-proxysettings", "Harbix - proxy settings [window test]") {}
  void TearDown() override {
    PageSendTest::TearDown();
    ResetConnections();
  }

  // The user's proxy settings, then the run's start.
  static void StoreAndStart(int type, const std::string& port, const std::string& password) {
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(static_cast<DWORD>(type)));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort(port));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(password));
    ApplyUserRunSettings(false);
  }
};

TEST_F(MainWindowProxySettingsGui, TheReadAndTheSendNeedTheProxyPasswordOnlyThroughAProxy) {
  if (!peers::ProxyPeer::Unavailable("/usr/bin/tinyproxy").empty()) GTEST_SKIP() << "tinyproxy is needed";
  peers::ProxyPeer proxy;
  ASSERT_TRUE(proxy.StartTinyproxy("puser", "Px-secret1")) << "tinyproxy did not start";
  const std::string terminalAt = "CONNECT 127.0.0.1:" + peer_.PortText();
  const struct Case {
    const char* name;
    int type;
    std::string password;
    bool works;
    bool throughProxy;
  } cases[] = {
      {"no proxy, undecodable password", 0, kUndecodable, true, false},
      {"HTTP proxy", 1, EncodeCryptedString("Px-secret1"), true, true},
      {"HTTP proxy, undecodable password", 1, kUndecodable, false, false},
  };
  std::string error;
  ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, "00:11:22:33:44:61", &error)) << error;
  // The first case's settings are the start's; the window reads them no more.
  ASSERT_NO_FATAL_FAILURE(StoreAndStart(cases[0].type, proxy.PortText(), cases[0].password));
  Open();
  ASSERT_NE(page_, nullptr);
  DWORD id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StoreAndStart(c.type, proxy.PortText(), c.password));
    const size_t connectsBefore = Count(proxy.Log(), terminalAt);
    const size_t commandsBefore = peer_.SentCommands().size();
    CConfigurationTerminal* terminal = AddSelected(id, "P" + std::to_string(id), "00:11:22:33:44:61");
    ++id;
    if (c.works) {
      ASSERT_NO_FATAL_FAILURE(ReadAndShowPage(terminal));
      terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
      ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));
      EXPECT_GT(peer_.SentCommands().size(), commandsBefore);
    } else {
      window_->OnTreeDoubleClick(false);
      ASSERT_TRUE(PumpUntil([&] { return Free(terminal) && terminal->HasStatusBit(STATUS_BIT_ERROR); }));
      EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
      const std::string said = terminal->GetErrorText() + " / " + terminal->GetErrorDetail();
      EXPECT_NE(said.find("The setting ProxyPassword cannot be decoded"), std::string::npos) << said;
      EXPECT_EQ(peer_.SentCommands().size(), commandsBefore);
    }
    // The read and the send each went through the proxy, or neither did.
    if (c.throughProxy) {
      EXPECT_GE(Count(proxy.Log(), terminalAt), connectsBefore + 2) << proxy.Log();
    } else {
      EXPECT_EQ(Count(proxy.Log(), terminalAt), connectsBefore) << proxy.Log();
    }
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
