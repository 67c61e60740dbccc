// The terminal information page in its three forms and both languages: the
// rows and their conditions, the tab alignment, the server rows of
// client-server mode, and pages of a Linux and a Windows terminal filled
// from the stand-ins, whose texts are escaped in the HTML form.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/terminalhelpers.h"
#include "console/operations/agentclient.h"
#include "console/operations/agentoperations.h"
#include "console/operations/configformat.h"
#include "console/operations/terminfo.h"
#include "console/ui/labels/labeltable.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"
#include "tests/peers/windows_agent.h"

namespace HARBIX_TEST_FILE {

namespace {

// The interface language and the console's mode for one test, put back
// after it.
class PageSettings {
 public:
  // The initializers save the current language and mode before the body changes them. The object
  // must be a named local that outlives each page call checked under these settings, as the
  // destructor undoes them at the end of the scope.
  PageSettings(WORD language, bool clientServer) : m_language(GetInterfaceLanguage()), m_mode(IsClientServerMode()) {
    InstallLabelTable();
    SetInterfaceLanguage(language);
    SetClientServerMode(clientServer);
  }
  // Runs on a failed assertion's early return too, so one test's language and mode don't leak into
  // the next. The label table stays installed.
  ~PageSettings() {
    SetInterfaceLanguage(m_language);
    SetClientServerMode(m_mode);
  }

 private:
  WORD m_language;
  bool m_mode;
};

std::unique_ptr<CConfigurationTerminalLinux> Linux(int osMajor = 6, int osMinor = 2) {
  auto t = std::make_unique<CConfigurationTerminalLinux>(1, "T1", "00:11:22:33:44:55", "", "", inet_addr("10.0.0.5"), 0,
                                                         0, inet_addr("255.255.255.0"), 0, 0, "", 22, "", 6001, osMajor,
                                                         osMinor);
  // The constructor's port argument and this field get the same value, 22, which the page tests
  // expect in the port row.
  t->m_configuredPort = 22;
  return t;
}

// Comparing whole pages pins the order of the rows and also proves that fields left empty add no
// row. In these calls the second argument picks the form: 0 aligned with tabs, 1 HTML table rows,
// 2 plain "label: value" lines.
TEST(TerminalInfoPage, AMinimalTerminalInEachForm) {
  PageSettings settings(kLanguageEnglish, false);
  auto t = Linux();
  const std::string model = t->GetModelName();
  EXPECT_EQ(t->GetTerminalInfoHTML(1, 2), "Terminal type: " + model +
                                              "\r\n"
                                              "ZazOD: 6.2\r\n"
                                              "Comm. Port: 22\r\n"
                                              "MAC address: 00:11:22:33:44:55\r\n"
                                              "IP address: 10.0.0.5/255.255.255.0\r\n"
                                              "\r\n");
  // The blank line that closes the block in the text form becomes a table row with two empty cells
  // here.
  EXPECT_EQ(t->GetTerminalInfoHTML(1, 1), "<tr><td>Terminal type</td><td>" + model +
                                              "</td></tr>"
                                              "<tr><td>ZazOD</td><td>6.2</td></tr>"
                                              "<tr><td>Comm. Port</td><td>22</td></tr>"
                                              "<tr><td>MAC address</td><td>00:11:22:33:44:55</td></tr>"
                                              "<tr><td>IP address</td><td>10.0.0.5/255.255.255.0</td></tr>"
                                              "<tr><td></td><td></td></tr>");
  // Tabs: 1 + floor((25 - length) / 5.1), one past 25 characters.
  t->m_uptime = "1d 02:03:04";
  // "UpTime  " counts its two trailing spaces: 8 characters give 1 + floor(17 / 5.1) = 4 tabs.
  // "ZazOD" (5) gives 1 + floor(20 / 5.1) = 4, and "IP address" (10) gives 1 + floor(15 / 5.1) =
  // 3. The uptime row appears only now that m_uptime is set.
  EXPECT_EQ(t->GetTerminalInfoHTML(1, 0),
            "UpTime  \t\t\t\t: 1d 02:03:04\r\n"
            "Terminal type\t\t\t: " +
                model +
                "\r\n"
                "ZazOD\t\t\t\t: 6.2\r\n"
                "Comm. Port\t\t\t: 22\r\n"
                "MAC address\t\t\t: 00:11:22:33:44:55\r\n"
                "IP address\t\t\t: 10.0.0.5/255.255.255.0\r\n"
                "\r\n");
  // Without a system version the port follows the type.
  auto bare = Linux(0, 0);
  const std::string text = bare->GetTerminalInfoHTML(0, 2);
  EXPECT_EQ(text.find("ZazOD"), std::string::npos);
  // The model name taken from the first terminal also fits this one, whose only difference is the
  // missing version.
  EXPECT_NE(text.find(model + "\r\nComm. Port: 22\r\n"), std::string::npos) << text;
}

// Gives the optional fields a value and checks the rows as one unbroken text, so a row that moves
// or slips in between fails the test. The fields are set in another order than the rows are
// printed in.
TEST(TerminalInfoPage, OptionalRowsInOrder) {
  PageSettings settings(kLanguageEnglish, false);
  auto t = Linux();
  t->m_mac1 = "00:00:00:00:00:00";
  t->m_connectAddress = "192.168.1.50";
  t->m_mac2 = "00:00:00:00:00:00";
  t->m_ip2 = "0.0.0.0";
  t->m_mac3 = "aa:bb:cc:dd:ee:ff";
  t->m_ip3 = "172.16.0.9";
  t->m_netmask3 = "255.255.0.0";
  t->m_serialNumber = "SN-1";
  t->m_userName = "marie";
  t->m_sshInfos = "Port 22";
  t->m_templateName = "Kiosk";
  t->m_kernel = "4.19.88-lrp6001.6-amd64";
  t->m_packageSpaceUsed = "1.2G";
  t->m_packageSpacePercent = "40%";
  t->m_configSpaceUsed = "16M";
  t->m_configSpacePercent = "3%";
  t->m_runningPrograms = "Running programs: Firefox";
  const std::string tail =
      "MAC address: [TUN]\r\n"
      "IP address: 10.0.0.5/255.255.255.0\r\n"
      "HBG IP address: 192.168.1.50\r\n"
      "MAC address: [TUN]\r\n"
      "IP address: [None]\r\n"
      "MAC address: aa:bb:cc:dd:ee:ff\r\n"
      "IP address: 172.16.0.9/255.255.0.0\r\n"
      "Serial number: SN-1\r\n"
      "User name: marie\r\n"
      "SSH info: Port 22\r\n"
      "Template: Kiosk\r\n"
      "\r\n";
  // The leading line end is printed with or without the kernel row: a page without that row has
  // two empty lines here. /config comes before /pkg, and the running programs text brings its own
  // prefix after "Other info: ".
  const std::string disks =
      "\r\n"
      "/config: 16M (3%)\r\n"
      "/pkg: 1.2G (40%)\r\n"
      "\r\n"
      "Other info: Running programs: Firefox\r\n";
  const std::string admin = t->GetTerminalInfoHTML(1, 2);
  EXPECT_NE(admin.find(tail + "Kernel: 4.19.88-lrp6001.6-amd64\r\n" + disks), std::string::npos) << admin;
  // With 0 as the first argument the kernel row disappears and the disk block follows the rest
  // directly; the other rows stay the same.
  const std::string user = t->GetTerminalInfoHTML(0, 2);
  EXPECT_NE(user.find(tail + disks), std::string::npos) << user;
  EXPECT_EQ(user.find("Kernel"), std::string::npos);
  // Labels longer than 25 characters get one tab; "/config" (7) gets four.
  EXPECT_NE(t->GetTerminalInfoHTML(0, 0).find("/config\t\t\t\t: 16M (3%)\r\n"), std::string::npos);
}

// One terminal object serves both languages, so each pass has to reset what the previous one left
// in it.
TEST(TerminalInfoPage, ServerRowsOfClientServerModeInBothLanguages) {
  auto t = Linux();
  t->m_lastHeartbeat = "2024/03/05 14:07:09";
  t->m_creationDate = "2023/01/02 03:04:05";
  t->m_lastUpdate = "2024/02/01 10:00:00";
  for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
    const bool french = language == kLanguageFrench;
    {
      // The inner scope ends these settings before the next ones are made, so the two don't
      // overlap. The heartbeat date is already set here, which shows that the mode, not a missing
      // value, hides the row.
      PageSettings settings(language, false);
      EXPECT_EQ(t->GetTerminalInfoHTML(1, 2).find(french ? "Dernier message" : "Last heart beat"), std::string::npos);
    }
    PageSettings settings(language, true);
    // The French pass would otherwise start with the date and the reboot flag set at the end of
    // the English pass, and miss "[A jour]" and "non".
    t->m_configToSend.clear();
    t->m_rebootAfter = 0;
    std::string text = t->GetTerminalInfoHTML(1, 2);
    // Dates are passed through FormatDateText instead of being spelled out, so the test checks
    // that the page uses that format without fixing the format itself.
    const std::string expected = french ? "Config à envoyer: [A jour]\r\n"
                                          "Redémarrer suite config: non\r\n"
                                          "Dernier message: " +
                                              FormatDateText(t->m_lastHeartbeat) +
                                              "\r\n"
                                              "Date de création: " +
                                              FormatDateText(t->m_creationDate) +
                                              "\r\n"
                                              "Date de dernière MAJ: " +
                                              FormatDateText(t->m_lastUpdate) + "\r\n"
                                        : "Config to send: [Up to date]\r\n"
                                          "Reboot after: no\r\n"
                                          "Last heart beat: " +
                                              FormatDateText(t->m_lastHeartbeat) +
                                              "\r\n"
                                              "Creation date: " +
                                              FormatDateText(t->m_creationDate) +
                                              "\r\n"
                                              "Last update: " +
                                              FormatDateText(t->m_lastUpdate) + "\r\n";
    // The two line ends in front require the server rows to begin a block of their own after an
    // empty line.
    EXPECT_NE(text.find("\r\n\r\n" + expected), std::string::npos) << text;
    EXPECT_NE(text.find(french ? "Type de terminal: " : "Terminal type: "), std::string::npos) << text;
    EXPECT_EQ(text.find(french ? "Erreur serveur" : "Server error"), std::string::npos);

    // Second state of the same rows: a pending configuration shows its date in place of the up to
    // date mark, the flag turns to yes, and a server message adds the error row.
    t->m_configToSend = "2024/04/01 08:00:00";
    t->m_rebootAfter = 1;
    t->m_serverLastConfigMessage = "refused <by> server & \"co\"";
    text = t->GetTerminalInfoHTML(1, 2);
    EXPECT_NE(text.find((french ? "Config à envoyer: " : "Config to send: ") + FormatDateText(t->m_configToSend)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(french ? "Redémarrer suite config: oui" : "Reboot after: yes"), std::string::npos);
    EXPECT_NE(text.find(french ? "Erreur serveur: refused <by> server & \"co\"\r\n"
                               : "Server error: refused <by> server & \"co\"\r\n"),
              std::string::npos)
        << text;
    // The text form above keeps the message as it is; only the HTML form replaces <, >, & and the
    // double quote.
    const std::string html = t->GetTerminalInfoHTML(1, 1);
    EXPECT_NE(html.find("<td>refused &lt;by&gt; server &amp; &quot;co&quot;</td>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<by>"), std::string::npos);
    // The next pass expects no error row in its first page.
    t->m_serverLastConfigMessage.clear();
  }
}

// ---- pages filled from the stand-ins ----

void ExpectEscapedInHtml(const std::string& html, const std::string& raw, const std::string& escaped) {
  // Both halves are needed: the first catches a raw copy left anywhere in the page, the second a
  // text that was dropped instead of escaped. `raw` must hold a character that escaping changes,
  // and may be just a part of the text.
  EXPECT_EQ(html.find(raw), std::string::npos) << html;
  EXPECT_NE(html.find(escaped), std::string::npos) << html;
}

class TerminalInfoPagePeer : public termcmds_test::PeerTerminalTest {};

TEST_F(TerminalInfoPagePeer, ALinuxTerminalAsItAnswers) {
  // The replies and the file have to be in place before the first load, because the pages below
  // are made from what the load stored in the terminal object.
  peer_.SetReplyFor("uname", "-r", "4.19.88-lrp6001.6-amd64\n");
  const std::string sshInfos = "<b>Port & \"2222\"</b>";
  std::filesystem::create_directories(peer_.HostPath("/config"));
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read. The line end written here is not part of the value expected in m_sshInfos below.
  std::ofstream(peer_.HostPath("/config/sshinfos"), std::ios::binary) << sshInfos << "\n";
  std::string error;
  int tz = 0, ex = 0;
  // The first read gives the stand-in's own MAC address.
  if (LoadTerminalInfos(context, *terminal_, &error, &tz, &ex) == 0 && terminal_->m_macMismatch) {
    // MakePeerTerminal made up the address 00:11:22:33:44:11, so the load can refuse the terminal
    // and name the real one in quotes. The prefix is 25 characters long; with a 17-character
    // address the closing quote is at 42, and substr(25, 17) yields the address.
    const std::string prefix = "MAC addresses mismatch: '";
    terminal_->m_mac1 = error.substr(prefix.size(), error.find('\'', prefix.size()) - prefix.size());
    terminal_->m_macMismatch = 0;
  }
  // Fatal on purpose, as the checks below read the fields this load fills. If the first load
  // already succeeded, this one merely repeats it.
  ASSERT_EQ(LoadTerminalInfos(context, *terminal_, &error, &tz, &ex), 1u) << error;
  ASSERT_EQ(terminal_->m_sshInfos, sshInfos);
  terminal_->m_configuredPort = static_cast<WORD>(peer_.Port());
  // Set by hand so that the row depends on the mode alone in the loop below.
  terminal_->m_lastHeartbeat = "2024/03/05 14:07:09";

  for (bool clientServer : {false, true}) {
    for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
      PageSettings settings(language, clientServer);
      const bool french = language == kLanguageFrench;
      const std::string plain = terminal_->GetTerminalInfoHTML(1, 2);
      // rfind with position 0 can match only at the start, so a result of 0 means the page begins
      // with the uptime row.
      EXPECT_EQ(plain.rfind(french ? "Allumé depuis: " : "UpTime  : ", 0), 0u) << plain;
      EXPECT_NE(plain.find("ZazOD: 6.0\r\n"), std::string::npos) << plain;
      EXPECT_NE(plain.find((french ? "Port de comm.: " : "Comm. Port: ") + std::to_string(peer_.Port())),
                std::string::npos)
          << plain;
      EXPECT_NE(plain.find((french ? "Infos SSH: " : "SSH info: ") + sshInfos + "\r\n"), std::string::npos) << plain;
      EXPECT_NE(plain.find((french ? "Noyau: " : "Kernel: ") + terminal_->m_kernel), std::string::npos) << plain;
      EXPECT_NE(plain.find(french ? "Autres infos: Running programs: " : "Other info: Running programs: "),
                std::string::npos)
          << plain;
      // Comparing with clientServer checks both directions at once: the row is there in
      // client-server mode and absent outside it.
      EXPECT_EQ(plain.find(french ? "Dernier message: " : "Last heart beat: ") != std::string::npos, clientServer);

      const std::string html = terminal_->GetTerminalInfoHTML(1, 1);
      EXPECT_EQ(html.rfind(french ? "<tr><td>Allumé depuis</td><td>" : "<tr><td>UpTime  </td><td>", 0), 0u);
      ExpectEscapedInHtml(html, sshInfos, "<td>&lt;b&gt;Port &amp; &quot;2222&quot;&lt;/b&gt;</td>");
      EXPECT_EQ(html.find("\r\n"), std::string::npos);

      const std::string aligned = terminal_->GetTerminalInfoHTML(1, 0);
      // "Type de terminal" has 16 characters, so 1 + floor(9 / 5.1) = 2 tabs; "Terminal type" has
      // 13, so 1 + floor(12 / 5.1) = 3.
      EXPECT_NE(aligned.find(french ? "Type de terminal\t\t: " : "Terminal type\t\t\t: "), std::string::npos)
          << aligned;
    }
  }
}

// The agent is started once for the suite and held in static pointers, while the temporary
// environment is made anew for each test.
class TerminalInfoPageAgent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSuiteAgent("harbix-infopage", s_peer, s_folder); }
  static void TearDownTestSuite() { StopSuiteAgent(s_peer, s_folder); }
  void SetUp() override {
    // The null check comes first because the pointer stays null when no agent was created; the
    // skip message then says "no folder" instead of asking the agent for its problem.
    if (!s_peer || !s_peer->Started())
      GTEST_SKIP() << "stand-in agent: " << (s_peer ? s_peer->Problem() : std::string("no folder"));
    CAgentTlsSettings s;
    s.rootCertFile = s_peer->CaFile();
    s.clientCertFile = s_peer->ClientFile();
    s.keyPassword = s_peer->ClientPassword();
    SetAgentTlsSettings(s);
  }
  // The fixture lives in the shared agent, so it is removed after each test. This also runs after
  // a skipped SetUp, hence the null check.
  void TearDown() override {
    if (s_peer) s_peer->ClearFixture("version");
  }
  static WindowsAgentPeer* s_peer;
  static std::string* s_folder;
  ops_test::TempEnvironment env_;
};
WindowsAgentPeer* TerminalInfoPageAgent::s_peer = nullptr;
std::string* TerminalInfoPageAgent::s_folder = nullptr;

TEST_F(TerminalInfoPageAgent, AWindowsTerminalAsItsAgentAnswers) {
  // Two raw literals joined into one JSON text. Its own escapes decode to C:\Agent <new> & "x",
  // which holds the characters that HTML must escape.
  s_peer->SetFixture("version", R"({"status": "S_OK", "version": "3.2.1", "builddate": "2024-05-06",)"
                                R"( "installpath": "C:\\Agent <new> & \"x\""})");
  CConfigurationTerminalWindows t(7, "W1", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0, 0,
                                  inet_addr("255.0.0.0"), 0, 0, s_peer->Port("good"), WINDOWS_TERMINAL_MODEL, 10, 0);
  t.m_configuredPort = s_peer->Port("good");
  ops_test::SharedTestHost().Attach(t);
  ASSERT_TRUE(t.CreateTerminalDirs());
  std::string error, detail;
  // The agent's configuration, written as a terminal of this kind writes it.
  SetConfigFormatFromOSVersion(t);
  SetConfigValue(t, "network", "name", "W1");
  // Has to come before GetWinTerminalConfig, which reads the configuration back through the agent.
  ASSERT_TRUE(WriteConfigurationFile(t, s_peer->StoredFilePath(""), &error, 0)) << error;
  ASSERT_TRUE(GetWinTerminalConfig(t, error, detail)) << error << " " << detail;
  ASSERT_NE(t.m_sshInfos.find("C:\\Agent <new> & \"x\""), std::string::npos) << t.m_sshInfos;
  // An empty uptime would make the prefix check in the loop below fail for a reason that has
  // nothing to do with the page.
  ASSERT_FALSE(t.m_uptime.empty());

  for (bool clientServer : {false, true}) {
    for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
      PageSettings settings(language, clientServer);
      const bool french = language == kLanguageFrench;
      const std::string plain = t.GetTerminalInfoHTML(0, 2);
      EXPECT_EQ(plain.rfind((french ? "Allumé depuis: " : "UpTime  : ") + t.m_uptime + "\r\n", 0), 0u) << plain;
      // No line end after 10.0, so a longer version that starts this way is accepted too.
      EXPECT_NE(plain.find((french ? "Type de terminal: " : "Terminal type: ") + t.GetModelName() + "\r\nZazOD: 10.0"),
                std::string::npos)
          << plain;
      EXPECT_NE(plain.find((french ? "Infos SSH: " : "SSH info: ") + t.m_sshInfos + "\r\n"), std::string::npos);
      EXPECT_EQ(plain.find(french ? "Config à envoyer" : "Config to send") != std::string::npos, clientServer);

      const std::string html = t.GetTerminalInfoHTML(0, 1);
      // Only "<new>" is searched for as raw text, while the whole path is expected in escaped
      // form; its backslash stays as it is.
      ExpectEscapedInHtml(html, "<new>", "C:\\Agent &lt;new&gt; &amp; &quot;x&quot;");
      const std::string aligned = t.GetTerminalInfoHTML(0, 0);
      // Both labels come to four tabs: "Infos SSH" (9) gives 1 + floor(16 / 5.1) and "SSH info"
      // (8) gives 1 + floor(17 / 5.1).
      EXPECT_NE(aligned.find(french ? "Infos SSH\t\t\t\t: " : "SSH info\t\t\t\t: "), std::string::npos) << aligned;
    }
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
