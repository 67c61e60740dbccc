// The Network and VPN pages in the main window under Xvfb, against the
// stand-in Linux terminal (a real sshd on loopback) dressed as the oldest
// generation (OS 4, TCL, files in /config) and as a generic newer one
// (zazod6, JSON, VPN files in /config/cert/vpn): a stand-in that reports a
// wlan interface is read as a Wi-Fi terminal and its Network page shows the
// Wi-Fi block; choosing a CA, a certificate and a key on the VPN page puts
// each file on the terminal at once; an edit on each page and the send
// button put the changed keys into the terminal's configuration.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/operationshost.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabnetwork.h"
#include "console/ui/tabs/tabopenvpn.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

constexpr char kMac[] = "00:11:22:33:44:4E";

struct GenerationCase {
  peers::TerminalGeneration generation;
  const char* label;
  bool newGeneration;  // VPN files under /config/cert/vpn
};

class MainWindowNetworkGui : public StandInWindowTest, public ::testing::WithParamInterface<GenerationCase> {
 protected:
  MainWindowNetworkGui() : StandInWindowTest("harbix-networkpages") {}

  void SetUp() override {
    StandInWindowTest::SetUp();
    if (SetUpStopped()) return;
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, GetParam().generation, kMac, &error)) << error;
    ReportWlan();
    ResetConsoleState();
    ResetSSHTransport();

    COperationsHostParts parts;
    CHarbixDlg::Options options = StandInWindowOptions("Harbix - network pages [window test]", std::move(parts));
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    network_ = dynamic_cast<CTabNetwork*>(window_->Tabs()->GetPage(TabPage::Network));
    vpn_ = dynamic_cast<CTabOpenVPN*>(window_->Tabs()->GetPage(TabPage::OpenVPN));
    ASSERT_NE(network_, nullptr);
    ASSERT_NE(vpn_, nullptr);
    ShowWindow();
  }

  // The stand-in's interface listings name a wlan interface besides eth0.
  void ReportWlan() {
    const std::string wlan =
        "3: wlan0: <BROADCAST,MULTICAST> mtu 1500 qdisc noop state DOWN group default qlen 1000\n"
        "    link/ether 00:11:22:33:44:4f brd ff:ff:ff:ff:ff:ff\n";
    const std::string ip = peers::ReadWholeFile(peer_.Folder() + "/peer/replies/ip@address.out");
    peer_.SetReplyFor("ip", "address", ip + wlan);
    const std::string ifconfig = peers::ReadWholeFile(peer_.Folder() + "/peer/replies/ifconfig@-a.out");
    peer_.SetReplyFor("ifconfig", "-a",
                      ifconfig +
                          "wlan0     Link encap:Ethernet  HWaddr 00:11:22:33:44:4f  \n"
                          "          BROADCAST MULTICAST  MTU:1500  Metric:1\n\n");
  }

  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  static bool Free(const CConfigurationTerminal* terminal) {
    return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }
  template <typename T = wxWindow>
  T* Control(CTabDialog* page, int id) const {
    return dynamic_cast<T*>(page->FindControl(id));
  }
  void Type(CTabDialog* page, int id, const std::string& text) {
    Control<wxTextCtrl>(page, id)->SetValue(wxString::FromUTF8(text));
    Pump(5);
  }
  void Click(CTabDialog* page, int id) {
    wxWindow* control = Control(page, id);
    wxEventType type = wxEVT_BUTTON;
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
      box->SetValue(!box->GetValue());
      type = wxEVT_CHECKBOX;
    }
    wxCommandEvent event(type, id);
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
    Pump(5);
  }
  // A local file for the VPN page to put on the terminal.
  std::string LocalFile(const std::string& name, const std::string& text) {
    const std::string folder = peer_.Folder() + "/local-vpn";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(peers::WriteWholeFile(path, text));
    return path;
  }

  CTabNetwork* network_ = nullptr;
  CTabOpenVPN* vpn_ = nullptr;
};

TEST_P(MainWindowNetworkGui, WifiTerminalVpnFilesAndASend) {
  auto made = std::make_unique<CConfigurationTerminalLinux>(1, "T-net", kMac, "", "", inet_addr("127.0.0.1"), 0, 0,
                                                            inet_addr("255.255.255.0"), 0, 0, "",
                                                            static_cast<WORD>(peer_.Port()), "", 0, 4, 2);
  made->m_useAuthentPassword = 1;
  made->m_rootPassword = peer_.RootPassword();
  const wxTreeItemId item = tree_->InsertTerminalItem(std::move(made), tree_->GetHomeItem());
  CConfigurationTerminal* terminal = Terminal(item);
  tree_->SelectItem(item);
  Pump();

  // The read: the terminal reports its wlan interface.
  window_->OnTreeDoubleClick(false);
  ASSERT_TRUE(PumpUntil([&] { return Free(terminal) && terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }))
      << terminal->GetErrorText();
  window_->OnTimerTick();
  Pump();
  EXPECT_EQ(terminal->m_wifiSupport, 1);
  EXPECT_EQ(terminal->m_newGeneration, GetParam().newGeneration ? 1 : 0);
  EXPECT_EQ(network_->IsWifiSupported(), 1);
  EXPECT_TRUE(Control(network_, IDC_NETWORK_ESSID)->IsShown());
  EXPECT_TRUE(Control(network_, IDC_NETWORK_ESSID)->IsEnabled());
  window_->Tabs()->SetSelection(TabIndexOf(TabPage::Network));
  Pump();
  gui_test::SaveScreenshot(window_, std::string("main_window_network_") + GetParam().label);

  // The VPN files, each put on the terminal at once.
  window_->Tabs()->SetSelection(TabIndexOf(TabPage::OpenVPN));
  Pump();
  ASSERT_FALSE(Control<wxCheckBox>(vpn_, IDC_OPENVPN_ENABLED)->GetValue());
  EXPECT_FALSE(Control(vpn_, IDC_OPENVPN_CA_BROWSE)->IsEnabled());
  Click(vpn_, IDC_OPENVPN_ENABLED);
  ASSERT_TRUE(Control(vpn_, IDC_OPENVPN_CA_BROWSE)->IsEnabled());
  struct Chosen {
    int button;
    int edit;
    std::string name, text;
  };
  const std::vector<Chosen> files = {
      {IDC_OPENVPN_CA_BROWSE, IDC_OPENVPN_CA, "lab-ca.crt", "-----BEGIN CERTIFICATE-----\nlab authority\n"},
      {IDC_OPENVPN_CERT_BROWSE, IDC_OPENVPN_CERT, "lab-client.crt", "-----BEGIN CERTIFICATE-----\nlab client\n"},
      {IDC_OPENVPN_KEY_BROWSE, IDC_OPENVPN_KEY, "lab-client.key", "-----BEGIN PRIVATE KEY-----\nlab key\n"},
  };
  const std::string folder = GetParam().newGeneration ? "/config/cert/vpn" : "/config";
  for (const Chosen& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = LocalFile(file.name, file.text);
    vpn_->SetChooseFileFunction([path](const std::string&, std::string* chosen) {
      *chosen = path;
      return true;
    });
    Click(vpn_, file.button);
    EXPECT_EQ(Control<wxTextCtrl>(vpn_, file.edit)->GetValue().utf8_string(), file.name);
    ASSERT_TRUE(PumpUntil([&] { return Free(terminal); }));
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath(folder + "/" + file.name)), file.text) << terminal->GetErrorText();
  }
  EXPECT_TRUE(messages_.empty());
  gui_test::SaveScreenshot(window_, std::string("main_window_vpn_") + GetParam().label);

  // An edit on each page, then the send.
  Type(vpn_, IDC_OPENVPN_HOST, "vpn.lab.example");
  // An enabled VPN needs its port: the send refuses an empty one.
  Type(vpn_, IDC_OPENVPN_PORT, "1194");
  window_->Tabs()->SetSelection(TabIndexOf(TabPage::Network));
  Pump();
  Type(network_, IDC_NETWORK_ESSID, "Harbix-Lab");
  ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  ASSERT_TRUE(window_->SendButton()->IsEnabled());
  answers_ = {wxYES};
  wxCommandEvent click(wxEVT_BUTTON, kIdSendButton);
  click.SetEventObject(window_->SendButton());
  window_->SendButton()->ProcessWindowEvent(click);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  ASSERT_TRUE(PumpUntil([&] {
    return Free(terminal) && !terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED) &&
           window_->GetStatusPartText(5).find("send configuration") != std::string::npos;
  })) << window_->GetStatusPartText(5)
      << " " << terminal->GetErrorText();
  EXPECT_EQ(terminal->GetErrorText(), "");

  // What the terminal now holds, read back as the console reads it.
  const std::string onTerminal = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  CConfigurationTerminalLinux sent(2, "sent", kMac, "", "", 0, 0, 0, 0, 0, 0, "", 22, "", 0, 4, 2);
  std::string err;
  const bool json = onTerminal.find("namespace eval") == std::string::npos;
  ASSERT_EQ(json ? SetConfigTreeFromJSON(&err, sent.GetConfigTree(), onTerminal)
                 : SetConfigTreeFromTCL(&err, sent.GetConfigTree(), onTerminal),
            1)
      << err;
  EXPECT_EQ(GetConfigValue(sent, "wifi/ap", "essid", 1), "Harbix-Lab");
  EXPECT_EQ(GetConfigValue(sent, "openvpn", "enabled", 1), "true");
  EXPECT_EQ(GetConfigValue(sent, "openvpn", "server", 1), "vpn.lab.example");
  EXPECT_EQ(GetConfigValue(sent, "openvpn", "port", 1), "1194");
  EXPECT_EQ(GetConfigValue(sent, "openvpn", "ca", 1), "lab-ca.crt");
  EXPECT_EQ(GetConfigValue(sent, "openvpn", "cert", 1), "lab-client.crt");
  EXPECT_EQ(GetConfigValue(sent, "openvpn", "key", 1), "lab-client.key");
  // Only what was edited: no addressing mode appeared, no Wi-Fi default.
  EXPECT_EQ(GetConfigValue(sent, "network", "parameter", 1), "");
  EXPECT_EQ(GetConfigValue(sent, "wifi/auth", "key_mgmt", 1), "");
  EXPECT_EQ(GetConfigValue(sent, "wifi/ap", "mode", 1), "");
  EXPECT_EQ(GetConfigValue(sent, "network", "name", 1), GetConfigValue(*terminal, "network", "name", 1));
}

INSTANTIATE_TEST_SUITE_P(Generations, MainWindowNetworkGui,
                         ::testing::Values(GenerationCase{peers::TerminalGeneration::kTcl4, "tcl4", false},
                                           GenerationCase{peers::TerminalGeneration::kZazod6, "zazod6", true}),
                         [](const ::testing::TestParamInfo<GenerationCase>& info) { return info.param.label; });

}  // namespace

}  // namespace HARBIX_TEST_FILE
