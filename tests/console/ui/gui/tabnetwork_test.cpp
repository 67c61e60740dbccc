// The Network and VPN pages under Xvfb, in the real tab container beside a
// fleet tree: their tabs and controls are enabled or greyed by the kind of
// the selected object (Linux terminal, Windows terminal, group, Home), the
// Wi-Fi block shows for a terminal that reported Wi-Fi, edits are reported
// with command 105 and stored as exactly their keys, a reset leaves nothing
// of the previous terminal on screen, and the VPN file buttons act only on
// an editable page of the selected terminal. Screenshots of both pages are
// saved under the build folder for review.
#include "console/ui/tabs/tabnetwork.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/rules/tabcertificatesrules.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/rules/tabproxyrules.h"
#include "console/ui/rules/tabrdsrules.h"
#include "console/ui/tabs/tabopenvpn.h"
#include "console/ui/treectrlgroupterm.h"
#include "crypto/storedvalue.h"
#include "logging/appender.h"
#include "logging/logfactory.h"
#include "testpaths.h"
#include "tests/console/ui/gui/tabtestfleet.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace tabs_test;
using gui_test::Pump;
using gui_test::PumpUntil;

constexpr char kDate[] = "2024/03/05 14:07:09";

// Records the page logger's lines.
class RecordingAppender : public CAppenderSkeleton {
 public:
  RecordingAppender() : CAppenderSkeleton("TabNetworkTest", LOG_LEVEL_TRACE, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "RecordingAppender"; }
  void Write(const std::string& text, CLoggingEvent* /*event*/) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(HARBIX_SOURCE_DIR) + "/tests/console/ui/data/tabnetwork/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TclText(const CConfigurationTerminal& t) {
  std::string err;
  return WriteTCLConfiguration(&err, t.GetConfigTree(), "\n", kDate);
}

class TabNetworkGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    SetInterfaceLanguage(kLanguageEnglish);
    frame_ = new wxFrame(nullptr, wxID_ANY, "Network pages", wxDefaultPosition, wxSize(1280, 800));
    auto* panel = new wxPanel(frame_);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    tree_ = new CTreeCtrlGroupTerm(panel, 1000, wxDefaultPosition, wxSize(240, 500));
    tabs_ = new CTabCtrlConf(panel, 1001);
    sizer->Add(tree_, 0, wxEXPAND | wxALL, 4);
    sizer->Add(tabs_, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    frame_->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { commands_.push_back(event.GetId()); });
    CStringArray roots;
    tree_->Init(0, 1, roots, "Default group", "warning");
    tabs_->CreatePages(tree_);
    network_ = dynamic_cast<CTabNetwork*>(tabs_->GetPage(TabPage::Network));
    vpn_ = dynamic_cast<CTabOpenVPN*>(tabs_->GetPage(TabPage::OpenVPN));
    ASSERT_NE(network_, nullptr);
    ASSERT_NE(vpn_, nullptr);
    network_->SetMessageFunction([this](const std::string& text, const std::string&) { messages_.push_back(text); });
    vpn_->SetMessageFunction([this](const std::string& text, const std::string&) { messages_.push_back(text); });

    fleet_ = InsertTabTestFleet(tree_, "win-d", true);
    std::string err;
    // a: a Wi-Fi terminal with WEP keys and a VPN client; b: the same
    // without Wi-Fi; w: a Windows terminal.
    for (const wxTreeItemId& item : {fleet_.a, fleet_.b})
      ASSERT_EQ(SetConfigTreeFromTCL(&err, Terminal(item)->GetConfigTree(), ReadFixture("linux-os4-wep.tcl")), 1);
    Terminal(fleet_.a)->m_wifiSupport = 1;
    ASSERT_EQ(SetConfigTreeFromJSON(&err, Terminal(fleet_.w)->GetConfigTree(), ReadFixture("windows.json")), 1);
    frame_->Show();
    Pump();
  }

  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    Pump();
  }

  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  // Selects the item and loads it, as the main window does: the terminal
  // that loses the selection is stored first.
  void Select(const wxTreeItemId& item) {
    const wxTreeItemId previous = tree_->GetSelection();
    if (previous.IsOk() && tree_->IsTerminalLinux(previous)) tabs_->LoadConfigTerminalLinux(Terminal(previous), 0);
    if (previous.IsOk() && tree_->IsTerminalWindows(previous)) tabs_->LoadConfigTerminalWindows(Terminal(previous), 0);
    tree_->SelectItem(item);
    if (tree_->IsTerminalLinux(item)) tabs_->LoadConfigTerminalLinux(Terminal(item), 1);
    if (tree_->IsTerminalWindows(item)) tabs_->LoadConfigTerminalWindows(Terminal(item), 1);
    if (tree_->IsGroup(item)) tabs_->LoadConfigGroup(dynamic_cast<CConfigurationGroup*>(tree_->GetItemObject(item)));
    if (tree_->IsTemplate(item))
      tabs_->LoadConfigTemplate(dynamic_cast<CConfigurationTemplate*>(tree_->GetItemObject(item)));
    if (tree_->IsHomeItem(item)) tabs_->DisableAllTabs();
    Pump();
  }
  void Show(CTabDialog* page) {
    tabs_->SetSelection(tabs_->FindTab(page));
    Pump();
  }
  template <typename T = wxWindow>
  T* Control(CTabDialog* page, int id) const {
    return dynamic_cast<T*>(page->FindControl(id));
  }
  std::string Text(CTabDialog* page, int id) const { return Control<wxTextCtrl>(page, id)->GetValue().utf8_string(); }
  // What a user does: the control changes and sends its event.
  void Type(CTabDialog* page, int id, const std::string& text) {
    Control<wxTextCtrl>(page, id)->SetValue(wxString::FromUTF8(text));
    Pump(5);
  }
  void Click(CTabDialog* page, int id) {
    wxWindow* control = Control(page, id);
    wxEventType type = wxEVT_BUTTON;
    int state = 0;
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
      box->SetValue(!box->GetValue());
      type = wxEVT_CHECKBOX;
      state = box->GetValue() ? 1 : 0;
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
      radio->SetValue(true);
      type = wxEVT_RADIOBUTTON;
      state = 1;
    }
    wxCommandEvent event(type, id);
    event.SetInt(state);
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
    Pump(5);
  }
  void Choose(CTabDialog* page, int id, int row) {
    auto* choice = Control<wxChoice>(page, id);
    choice->SetSelection(row);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(choice);
    event.SetInt(row);
    choice->ProcessWindowEvent(event);
    Pump(5);
  }
  int Posted105() const { return static_cast<int>(std::count(commands_.begin(), commands_.end(), 105)); }
  bool TabEnabled(TabPage page) const { return tabs_->IsTabEnabled(TabIndexOf(page)); }

  wxFrame* frame_ = nullptr;
  CTreeCtrlGroupTerm* tree_ = nullptr;
  CTabCtrlConf* tabs_ = nullptr;
  CTabNetwork* network_ = nullptr;
  CTabOpenVPN* vpn_ = nullptr;
  TabTestFleet fleet_;
  std::vector<int> commands_;
  std::vector<std::string> messages_;
};

TEST_F(TabNetworkGui, PagesFollowTheTabTable) {
  struct Case {
    const char* name;
    wxTreeItemId item;
    bool networkTab, vpnTab;
    bool networkEditable, vpnEditable;
  };
  const Case cases[] = {
      {"Linux", fleet_.a, true, true, true, true},
      {"Windows", fleet_.w, true, false, true, false},
      {"Group", fleet_.group, false, false, false, false},
      {"Linux again", fleet_.a, true, true, true, true},
      {"Home", tree_->GetHomeItem(), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.item);
    EXPECT_EQ(TabEnabled(TabPage::Network), c.networkTab);
    EXPECT_EQ(TabEnabled(TabPage::OpenVPN), c.vpnTab);
    EXPECT_EQ(Control(network_, IDC_NETWORK_LAN_STATIC)->IsEnabled(), c.networkEditable);
    EXPECT_EQ(Control(network_, IDC_NETWORK_BRIDGE)->IsEnabled(), c.networkEditable);
    EXPECT_EQ(Control(vpn_, IDC_OPENVPN_ENABLED)->IsEnabled(), c.vpnEditable);
    EXPECT_EQ(Control(vpn_, IDC_OPENVPN_GATEWAY_KEY)->IsEnabled(), c.vpnEditable);
    EXPECT_EQ(Control(vpn_, IDC_OPENVPN_CA_BROWSE)->IsEnabled(), c.vpnEditable);
  }
}

TEST_F(TabNetworkGui, LinuxWifiTerminalShowsItsValues) {
  Select(fleet_.a);
  Show(network_);
  EXPECT_EQ(network_->IsWifiSupported(), 1);
  EXPECT_TRUE(Control<wxRadioButton>(network_, IDC_NETWORK_LAN_STATIC)->GetValue());
  EXPECT_EQ(Text(network_, IDC_NETWORK_LAN_IP), "192.168.20.41");
  EXPECT_EQ(Text(network_, IDC_NETWORK_DNS2), "192.168.20.3");
  EXPECT_EQ(Text(network_, IDC_NETWORK_DNS3), "");
  EXPECT_TRUE(Control(network_, IDC_NETWORK_LAN_IP)->IsEnabled());
  EXPECT_EQ(Text(network_, IDC_NETWORK_ESSID), "Atelier");
  EXPECT_TRUE(Control(network_, IDC_NETWORK_ESSID)->IsShown());
  EXPECT_EQ(Control<wxChoice>(network_, IDC_NETWORK_CHANNEL)->GetStringSelection(), "6 / 2.437GHz");
  EXPECT_EQ(Control<wxChoice>(network_, IDC_NETWORK_AUTH)->GetStringSelection(), "WEP Shared key");
  // WEP keys shown (as password fields), the passphrase group hidden.
  EXPECT_TRUE(Control(network_, IDC_NETWORK_WEP_KEY1)->IsShown());
  EXPECT_TRUE(Control(network_, IDC_NETWORK_WEP_KEY1)->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(Text(network_, IDC_NETWORK_WEP_KEY1), "Wep-Key-One");
  EXPECT_EQ(Text(network_, IDC_NETWORK_WEP_KEY3), "[NotDecoded]");
  EXPECT_TRUE(Control<wxRadioButton>(network_, IDC_NETWORK_WEP_TX2)->GetValue());
  EXPECT_FALSE(Control(network_, IDC_NETWORK_PSK)->IsShown());
  EXPECT_TRUE(Control(network_, IDC_NETWORK_AP_MAC)->IsEnabled());
  EXPECT_EQ(Control(network_, IDC_NETWORK_LAN_GROUP)->GetLabel(), "LAN IP configration");
  EXPECT_EQ(Posted105(), 0);
  gui_test::SaveScreenshot(frame_, "tabnetwork-linux-wep");

  // WPA2: the passphrase in place of the keys, its Show button for
  // administrators only.
  Choose(network_, IDC_NETWORK_AUTH, 4);
  EXPECT_FALSE(Control(network_, IDC_NETWORK_WEP_KEY1)->IsShown());
  EXPECT_TRUE(Control(network_, IDC_NETWORK_PSK)->IsShown());
  EXPECT_TRUE(Control(network_, IDC_NETWORK_PSK)->HasFlag(wxTE_PASSWORD));
  EXPECT_FALSE(Control(network_, IDC_NETWORK_SHOW_PSK)->IsShown());
  Click(network_, IDC_NETWORK_SHOW_PSK);
  EXPECT_TRUE(messages_.empty());
  Type(network_, IDC_NETWORK_PSK, "a long enough passphrase");
  tree_->SetAdministrator(true);
  network_->EnableControls("test");
  EXPECT_TRUE(Control(network_, IDC_NETWORK_SHOW_PSK)->IsShown());
  Click(network_, IDC_NETWORK_SHOW_PSK);
  EXPECT_EQ(messages_, std::vector<std::string>{"a long enough passphrase"});
  gui_test::SaveScreenshot(frame_, "tabnetwork-linux-wpa");
  tree_->SetAdministrator(false);

  ASSERT_TRUE(PumpUntil([&] { return Posted105() > 0; }));
  const std::string before = TclText(*Terminal(fleet_.a));
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.a), 0);
  CConfigurationTerminal* t = Terminal(fleet_.a);
  EXPECT_EQ(GetConfigValue(*t, "wifi/auth", "key_mgmt", 1), "WPA2-PSK");
  std::string psk;
  ASSERT_TRUE(DecryptString(GetConfigValue(*t, "wifi/auth", "psk", 1), psk));
  EXPECT_EQ(psk, "a long enough passphrase");
  EXPECT_EQ(GetConfigValue(*t, "wifi/auth", "wep_key0", 1), "");
  // Nothing else moved.
  EXPECT_EQ(GetConfigValue(*t, "network", "parameter", 1), "Manual");
  EXPECT_EQ(GetConfigValue(*t, "network", "ip", 1), "192.168.20.41");
  EXPECT_EQ(GetConfigValue(*t, "wifi/ap", "hwaddr", 1), "00:1b:2c:3d:4e:5f");
  EXPECT_NE(TclText(*t), before);
}

TEST_F(TabNetworkGui, AnEditStoresExactlyItsKey) {
  Select(fleet_.b);
  EXPECT_EQ(network_->IsWifiSupported(), 0);
  EXPECT_FALSE(Control(network_, IDC_NETWORK_ESSID)->IsShown());
  EXPECT_FALSE(Control(network_, IDC_NETWORK_WEP_KEY1)->IsShown());
  EXPECT_TRUE(Control(network_, IDC_NETWORK_NO_WLAN_ON_LAN)->IsShown());
  const std::string before = TclText(*Terminal(fleet_.b));
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.b), 0);
  EXPECT_EQ(TclText(*Terminal(fleet_.b)), before);
  // A store leaves the page greyed until the next load.
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.b), 1);

  // A character the VLAN edit refuses is taken out of what was typed.
  Type(network_, IDC_NETWORK_VLAN, "2x1");
  ASSERT_TRUE(PumpUntil([&] { return Text(network_, IDC_NETWORK_VLAN) == "21"; }));
  ASSERT_TRUE(PumpUntil([&] { return Posted105() == 1; }));
  EXPECT_EQ(network_->IsConfigurationChanged(), 1);
  // DHCP: the address fields are greyed, the DNS ones too (no Wi-Fi).
  Click(network_, IDC_NETWORK_LAN_DHCP);
  EXPECT_FALSE(Control(network_, IDC_NETWORK_LAN_IP)->IsEnabled());
  EXPECT_FALSE(Control(network_, IDC_NETWORK_DNS1)->IsEnabled());
  Click(network_, IDC_NETWORK_LAN_STATIC);
  EXPECT_TRUE(Control(network_, IDC_NETWORK_DNS1)->IsEnabled());

  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.b), 0);
  std::string expected = before;
  expected.replace(expected.find("variable vlan 20"), 16, "variable vlan 21");
  EXPECT_EQ(TclText(*Terminal(fleet_.b)), expected);
}

TEST_F(TabNetworkGui, WindowsTerminalGetsNoWifiValue) {
  Select(fleet_.w);
  Show(network_);
  EXPECT_EQ(network_->IsWifiSupported(), 0);
  EXPECT_FALSE(Control(network_, IDC_NETWORK_WIFI_GROUP)->IsShown());
  EXPECT_FALSE(Control(network_, IDC_NETWORK_AUTH)->IsShown());
  EXPECT_EQ(Text(network_, IDC_NETWORK_LAN_GATEWAY), "10.0.0.254");
  // Without the Wi-Fi block the two columns share the page's width: the
  // right one reaches the page's right edge, no empty band is left there.
  const wxRect page = network_->GetScreenRect();
  const wxRect advanced = Control(network_, IDC_NETWORK_ADVANCED_GROUP)->GetScreenRect();
  EXPECT_GE(advanced.GetRight(), page.GetRight() - 40) << "page ends at " << page.GetRight();
  gui_test::SaveScreenshot(frame_, "tabnetwork-windows");
  Type(network_, IDC_NETWORK_LAN_GATEWAY, "10.0.0.1");
  ASSERT_TRUE(PumpUntil([&] { return Posted105() == 1; }));
  tabs_->LoadConfigTerminalWindows(Terminal(fleet_.w), 0);
  CConfigurationTerminal* t = Terminal(fleet_.w);
  EXPECT_EQ(GetConfigValue(*t, "network", "gateway", 1), "10.0.0.1");
  EXPECT_EQ(t->GetConfigTree().FindNamespace("wifi"), nullptr);
}

TEST_F(TabNetworkGui, ResetLeavesNothingOfThePreviousTerminal) {
  Select(fleet_.a);
  EXPECT_EQ(Text(vpn_, IDC_OPENVPN_GATEWAY_KEY), "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG=");
  EXPECT_EQ(Text(network_, IDC_NETWORK_WEP_KEY1), "Wep-Key-One");
  Select(fleet_.c);  // not read yet
  for (int id : {IDC_NETWORK_WEP_KEY1, IDC_NETWORK_WEP_KEY2, IDC_NETWORK_PSK, IDC_NETWORK_ESSID, IDC_NETWORK_LAN_IP,
                 IDC_NETWORK_DNS1, IDC_NETWORK_VLAN})
    EXPECT_EQ(Text(network_, id), "") << id;
  for (int id : {IDC_OPENVPN_HOST, IDC_OPENVPN_PORT, IDC_OPENVPN_CA, IDC_OPENVPN_KEY, IDC_OPENVPN_GATEWAY_HOST,
                 IDC_OPENVPN_GATEWAY_KEY})
    EXPECT_EQ(Text(vpn_, id), "") << id;
  EXPECT_FALSE(Control<wxCheckBox>(vpn_, IDC_OPENVPN_ENABLED)->GetValue());
  EXPECT_FALSE(Control(vpn_, IDC_OPENVPN_HOST)->IsEnabled());
  EXPECT_FALSE(Control(network_, IDC_NETWORK_WEP_KEY1)->IsShown());
}

TEST_F(TabNetworkGui, VpnPageEnablingAndItsStore) {
  Select(fleet_.a);
  Show(vpn_);
  EXPECT_TRUE(Control<wxCheckBox>(vpn_, IDC_OPENVPN_ENABLED)->GetValue());
  EXPECT_EQ(Text(vpn_, IDC_OPENVPN_HOST), "vpn.corp.example");
  EXPECT_EQ(Control<wxChoice>(vpn_, IDC_OPENVPN_CIPHER)->GetStringSelection(), "AES");
  EXPECT_TRUE(Control(vpn_, IDC_OPENVPN_GATEWAY_KEY)->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(Control(vpn_, IDC_OPENVPN_GATEWAY_GROUP)->GetLabel(), "Harbix Gateway");
  for (int id : CTabOpenVPNRules::VpnControls()) EXPECT_TRUE(Control(vpn_, id)->IsEnabled()) << id;
  gui_test::SaveScreenshot(frame_, "tabopenvpn-linux");

  Click(vpn_, IDC_OPENVPN_ENABLED);
  for (int id : CTabOpenVPNRules::VpnControls()) EXPECT_FALSE(Control(vpn_, id)->IsEnabled()) << id;
  EXPECT_TRUE(Control(vpn_, IDC_OPENVPN_GATEWAY_HOST)->IsEnabled());
  // Fifty characters pasted into the key keep the first 44.
  Type(vpn_, IDC_OPENVPN_GATEWAY_KEY, std::string(50, 'K'));
  ASSERT_TRUE(PumpUntil([&] { return Text(vpn_, IDC_OPENVPN_GATEWAY_KEY).size() == 44; }));
  ASSERT_TRUE(PumpUntil([&] { return Posted105() > 0; }));
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.a), 0);
  CConfigurationTerminal* t = Terminal(fleet_.a);
  EXPECT_EQ(GetConfigValue(*t, "openvpn", "enabled", 1), "false");
  EXPECT_EQ(GetConfigValue(*t, "hbgateway", "key", 1), std::string(44, 'K'));
  EXPECT_EQ(GetConfigValue(*t, "openvpn", "cipher", 1), "aes-128-cbc");  // untouched
}

// A value the terminal cannot take stops the send on its page, which the
// message names, with the control to fix focused: the VPN port ("abc" loses its letters, an empty
// port while OpenVPN is enabled, 70000), the SSOX port (70000 is kept as
// typed, not cut), the RDS page's AppliDis server port (70000, abc) and an
// emptied host name, which a store keeps as stored.
TEST_F(TabNetworkGui, PortsAndNameTheTerminalCannotTakeStopTheSend) {
  CTabDialog* general = tabs_->GetPage(TabPage::General);
  CTabDialog* security = tabs_->GetPage(TabPage::Certificates);
  ASSERT_NE(general, nullptr);
  ASSERT_NE(security, nullptr);
  Select(fleet_.a);
  EXPECT_EQ(tabs_->CheckPages(), "");
  auto focused = [&](CTabDialog* page, int id) {
    return PumpUntil([&] { return wxWindow::FindFocus() == page->FindControl(id); });
  };

  Show(vpn_);
  Type(vpn_, IDC_OPENVPN_PORT, "abc");
  ASSERT_TRUE(PumpUntil([&] { return Text(vpn_, IDC_OPENVPN_PORT).empty(); }));
  Show(general);
  EXPECT_EQ(tabs_->CheckPages(), "VPN page:\nThe VPN port is empty: the port must be a number from 1 to 65535.");
  EXPECT_EQ(tabs_->GetCurrentPage(), vpn_);
  EXPECT_TRUE(focused(vpn_, IDC_OPENVPN_PORT));
  Type(vpn_, IDC_OPENVPN_PORT, "70000");
  ASSERT_TRUE(PumpUntil([&] { return Text(vpn_, IDC_OPENVPN_PORT) == "70000"; }));
  EXPECT_EQ(tabs_->CheckPages(),
            "VPN page:\nThe VPN port '70000' is not a valid port: the port must be a number from 1 to 65535.");
  gui_test::SaveScreenshot(frame_, "tabopenvpn-port-refused");
  Type(vpn_, IDC_OPENVPN_PORT, "1195");
  ASSERT_TRUE(PumpUntil([&] { return Text(vpn_, IDC_OPENVPN_PORT) == "1195"; }));
  EXPECT_EQ(tabs_->CheckPages(), "");

  Show(security);
  Type(security, IDC_CERTS_PORT, "70000");
  Pump(5);
  EXPECT_EQ(Text(security, IDC_CERTS_PORT), "70000");
  Show(vpn_);
  EXPECT_EQ(tabs_->CheckPages(),
            "Security page:\nThe SSOX port '70000' is not a valid port: the port must be a number from 1 to 65535.");
  EXPECT_EQ(tabs_->GetCurrentPage(), security);
  EXPECT_TRUE(focused(security, IDC_CERTS_PORT));
  Type(security, IDC_CERTS_PORT, "1888");
  Pump(5);

  CTabDialog* rds = tabs_->GetPage(TabPage::RDS);
  ASSERT_NE(rds, nullptr);
  for (const char* port : {"70000", "abc"}) {
    Show(rds);
    Type(rds, IDC_SYST_PORT, port);
    Pump(5);
    Show(vpn_);
    EXPECT_EQ(tabs_->CheckPages(), std::string("RDS/Systancia page:\nThe AppliDis server port '") + port +
                                       "' is not a valid port: the port must be a number from 1 to 65535.");
    EXPECT_EQ(tabs_->GetCurrentPage(), rds);
    EXPECT_TRUE(focused(rds, IDC_SYST_PORT));
  }
  Type(rds, IDC_SYST_PORT, "3389");
  Pump(5);

  Show(general);
  const std::string name = Text(general, IDC_GENERAL_HOSTNAME);
  ASSERT_FALSE(name.empty());
  Type(general, IDC_GENERAL_HOSTNAME, "");
  Show(vpn_);
  EXPECT_EQ(tabs_->CheckPages(),
            "General page:\nThe host name is empty: the terminal needs a name of letters, digits, '-', '.', ':' and "
            "'_'.");
  EXPECT_EQ(tabs_->GetCurrentPage(), general);
  EXPECT_TRUE(focused(general, IDC_GENERAL_HOSTNAME));

  // Stored all the same (the selection moves): the refused values stay.
  CConfigurationTerminal* t = Terminal(fleet_.a);
  const std::string storedName = GetConfigValue(*t, "network", "name", 1);
  tabs_->LoadConfigTerminalLinux(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "openvpn", "port", 1), "1195");
  EXPECT_EQ(GetConfigValue(*t, "ssox", "port", 1), "1888");
  EXPECT_EQ(GetConfigValue(*t, "network", "name", 1), storedName);
}

// Only what the send stores for the selected object is checked: a value no
// terminal could take, put on a page whose tab is greyed for that object
// (Windows terminal, group, template, Home) or in a control the page hides
// for it, never stops the send; on a page the object's tabs enable it does,
// naming the page. A Windows terminal's greyed Security page keeps its SSOX
// port empty: nothing is typed there for it to refuse.
TEST_F(TabNetworkGui, OnlyThePagesAndControlsShownForTheObjectAreChecked) {
  struct Kind {
    const char* name;
    wxTreeItemId item;
  };
  const Kind kinds[] = {{"Linux", fleet_.a},
                        {"Windows", fleet_.w},
                        {"Group", fleet_.group},
                        {"Template", fleet_.templ},
                        {"Home", tree_->GetHomeItem()}};
  // Nothing changed: every object can be sent as loaded.
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Select(kind.item);
    EXPECT_EQ(tabs_->CheckPages(), "");
  }

  constexpr char kPort[] = "the port must be a number from 1 to 65535.";
  struct Row {
    TabPage page;
    int control;
    const char* typed;
    std::string refusal;
    bool refusedFor[5];  // Linux, Windows, group, template, Home
  };
  const Row rows[] = {
      {TabPage::Certificates,
       IDC_CERTS_PORT,
       "",
       std::string("Security page:\nThe SSOX port is empty: ") + kPort,
       {true, false, false, false, false}},
      {TabPage::OpenVPN,
       IDC_OPENVPN_PORT,
       "70000",
       std::string("VPN page:\nThe VPN port '70000' is not a valid port: ") + kPort,
       {true, false, false, false, false}},
      {TabPage::RDS,
       IDC_SYST_PORT,
       "abc",
       std::string("RDS/Systancia page:\nThe AppliDis server port 'abc' is not a valid port: ") + kPort,
       {true, false, false, false, false}},
      {TabPage::Proxy,
       IDC_TABPROXY_HTTP,
       "proxy:abc",
       std::string("Proxy page:\nThe HTTP proxy 'proxy:abc' has no valid port: ") + kPort,
       {true, true, false, false, false}},
      // Shown to Linux terminals only.
      {TabPage::Proxy,
       IDC_TABPROXY_GOPHER,
       "gopher:abc",
       std::string("Proxy page:\nThe Gopher proxy 'gopher:abc' has no valid port: ") + kPort,
       {true, false, false, false, false}},
      {TabPage::General,
       IDC_GENERAL_HOSTNAME,
       "",
       "General page:\nThe host name is empty: the terminal needs a name of letters, digits, '-', '.', ':' and '_'.",
       {true, true, false, false, false}},
  };
  CTabDialog* welcome = tabs_->GetPage(TabPage::Welcome);
  ASSERT_NE(welcome, nullptr);
  for (const Row& row : rows) {
    CTabDialog* page = tabs_->GetPage(row.page);
    ASSERT_NE(page, nullptr);
    for (size_t k = 0; k < std::size(kinds); ++k) {
      SCOPED_TRACE(std::string(kinds[k].name) + " / " + TabPageInfoOf(row.page).tabName + " " + row.typed);
      Select(kinds[k].item);
      Show(welcome);
      Type(page, row.control, row.typed);
      ASSERT_EQ(Text(page, row.control), row.typed);
      if (!row.refusedFor[k]) {
        EXPECT_EQ(tabs_->CheckPages(), "");
        EXPECT_EQ(tabs_->GetCurrentPage(), welcome);
        continue;
      }
      EXPECT_EQ(tabs_->CheckPages(), row.refusal);
      EXPECT_EQ(tabs_->GetCurrentPage(), page);
      EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == page->FindControl(row.control); }));
      if (k == 1) gui_test::SaveScreenshot(frame_, "tabcontainer-windows-refused-" + std::to_string(row.control));
    }
  }
}

// A file button does nothing on a page that cannot be edited, nor for a
// terminal other than the one loaded, nor for a busy terminal; a chosen
// path whose last part is not a bare name is refused with a message.
TEST_F(TabNetworkGui, VpnFileButtonsCheckThePageAndTheTerminal) {
  int asked = 0;
  std::string chosen = "/tmp/";
  vpn_->SetChooseFileFunction([&](const std::string& filter, std::string* path) {
    ++asked;
    EXPECT_NE(filter.find("*.crt"), std::string::npos);
    *path = chosen;
    return true;
  });
  Select(fleet_.c);  // not read: the page is greyed
  Control(vpn_, IDC_OPENVPN_CA_BROWSE)->Enable(true);
  Click(vpn_, IDC_OPENVPN_CA_BROWSE);
  EXPECT_EQ(asked, 0);

  Select(fleet_.a);
  // Another terminal selected without a load of the page.
  tree_->SelectItem(fleet_.b);
  Pump();
  Click(vpn_, IDC_OPENVPN_CA_BROWSE);
  EXPECT_EQ(asked, 0);
  tree_->SelectItem(fleet_.a);
  Pump();
  Terminal(fleet_.a)->SetStatusBit(STATUS_BIT_BUSY, 1);
  Click(vpn_, IDC_OPENVPN_CA_BROWSE);
  EXPECT_EQ(asked, 0);
  Terminal(fleet_.a)->SetStatusBit(STATUS_BIT_BUSY, 0);

  Click(vpn_, IDC_OPENVPN_CA_BROWSE);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Unable to deposit certificate '/tmp/"), std::string::npos);
  EXPECT_EQ(Text(vpn_, IDC_OPENVPN_CA), "vpnca.crt");
  EXPECT_EQ(vpn_->IsConfigurationChanged(), 0);
}

// A passphrase too short for WPA is said when the field is left, and not
// stored; no key or passphrase reaches the page logger.
TEST_F(TabNetworkGui, PassphraseLimitsAndNoSecretInTheLog) {
  static RecordingAppender* const appender = [] {
    auto* a = new RecordingAppender();  // lives as long as the logger
    std::string error;
    a->Start(error);
    CTabDialog::Logger()->AddAppender(a);
    return a;
  }();
  CLogger* log = CTabDialog::Logger();
  const int level = log->GetLevel();
  log->SetLevel(LOG_LEVEL_TRACE);
  appender->lines.clear();

  Select(fleet_.a);
  Show(network_);
  Choose(network_, IDC_NETWORK_AUTH, 5);
  Type(network_, IDC_NETWORK_WEP_KEY1, "unused");
  Type(network_, IDC_NETWORK_PSK, "short");
  wxFocusEvent left(wxEVT_KILL_FOCUS, IDC_NETWORK_PSK);
  left.SetEventObject(Control(network_, IDC_NETWORK_PSK));
  Control(network_, IDC_NETWORK_PSK)->ProcessWindowEvent(left);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_NE(messages_[0].find("'8' and '63'"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("filled: '5'"), std::string::npos) << messages_[0];
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.a), 0);
  EXPECT_EQ(GetConfigValue(*Terminal(fleet_.a), "wifi/auth", "psk", 1), "");
  EXPECT_EQ(GetConfigValue(*Terminal(fleet_.a), "wifi/auth", "key_mgmt", 1), "WPA/WPA2-PSK");

  Select(fleet_.a);
  Type(network_, IDC_NETWORK_PSK, "a secret passphrase");
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.a), 0);
  EXPECT_NE(GetConfigValue(*Terminal(fleet_.a), "wifi/auth", "psk", 1), "");
  log->SetLevel(level);

  bool storedLine = false;
  for (const std::string& line : appender->lines) {
    for (const char* secret : {"short", "secret passphrase", "Wep-Key-One", "1234567890", "unused",
                               "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG="})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    if (line.find("TabNetwork stored for 'term-a': wifi/auth/psk") != std::string::npos) storedLine = true;
  }
  EXPECT_TRUE(storedLine);
  // The refused passphrase was named, not shown.
  EXPECT_NE(std::find_if(appender->lines.begin(), appender->lines.end(),
                         [](const std::string& l) {
                           return l.find("'wifi/auth/psk' of 'term-a' not stored") != std::string::npos;
                         }),
            appender->lines.end());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
