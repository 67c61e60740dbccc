// The Welcome and Proxy pages under Xvfb, each alone on a frame beside a
// fleet tree: the Proxy page loads a Linux terminal (TCL) and a Windows
// terminal (JSON), reports an edit to its container with command 105 and
// stores exactly the edited keys; the Welcome page posts its search commands
// to the top-level window. Screenshots of both pages are saved under the
// build folder for review.
#include "console/ui/tabs/tabpages.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/staticex.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabproxy.h"
#include "console/ui/tabs/tabwelcome.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrltermsearch.h"
#include "logging/appender.h"
#include "logging/logfactory.h"
#include "registryfolder.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

// The proxy tests compare whole configuration texts and use these values as their reference. Type
// 2 is expected to load as manual mode. The HTTP, SSL and SOCKS servers all differ and the FTP one
// is empty, so the same-server box starts unchecked. There is no proxy_autoconfig_url key, so a
// value found under that name later came from a store. Braces hold together values with blanks and
// stand for the empty one.
constexpr char kLinuxTcl[] = R"(namespace eval basic {
    variable language en_US
    variable preloadpkg {ssh vncserv citrix}
}

namespace eval network {
    variable name T-tcl50
    variable dhcp y
    variable sshd_port 22
    variable proxy_type 2
    variable proxy_http proxy.example.lan:3128
    variable proxy_ssl proxy.example.lan:3129
    variable proxy_ftp {}
    variable proxy_socks socks.example.lan:1080
    variable proxy_except {localhost, 127.0.0.1, .example.lan}
    variable proxy_user jdoe
    variable proxy_password s3cr.t
    variable proxy_socks_version 5
}
)";

// Flags 53 is 32 + 16 + 4 + 1, so the bit worth 2 is clear; the Windows store test sets it and
// expects 55. The four servers are identical, in line with the same-server box that the test
// expects checked after a load.
constexpr char kWindowsJson[] = R"({
	"network":	{
		"name":	"W-office-12",
		"proxy_flags":	"53",
		"proxy_http":	"10.0.0.8:8080",
		"proxy_ssl":	"10.0.0.8:8080",
		"proxy_ftp":	"10.0.0.8:8080",
		"proxy_socks":	"10.0.0.8:8080",
		"proxy_except":	"*.corp.lan;<local>",
		"proxy_autoconfig_url":	"http://wpad.corp.lan/wpad.dat"
	}
})";

constexpr DWORD kConfigLoaded = 0x2;

// A frame with the fleet tree on the left and, on the right, a panel that
// stands for the tab container and holds one page. Commands reaching the
// container (105) and the frame (the Welcome page's) are recorded.
template <typename Page>
struct CPageWindow {
  // The frame belongs to wxWidgets: the destructor ends it with Destroy(), never with delete, and
  // its child windows go with it.
  wxFrame* frame = nullptr;
  CTreeCtrlGroupTerm* tree = nullptr;
  wxPanel* container = nullptr;
  // Plain pointer for the tests' use; it refers to the same object as owner and stays valid until
  // the frame is destroyed.
  Page* page = nullptr;
  // Holds the page only until the destructor releases it. Once CreatePage has given the page a
  // parent window, the parent deletes it.
  std::unique_ptr<Page> owner;
  std::vector<int> containerCommands;
  // One command as the frame received it. The client data is kept as a bare pointer because the
  // Welcome tests compare it with the ID of a tree item, or with null.
  struct Posted {
    int command;
    void* item;
  };
  std::vector<Posted> frameCommands;

  // Builds the frame, puts the page into the container and shows both, so a test starts with a
  // live window. The event handlers capture this, so the object must stay where it was built; the
  // unique_ptr member and the declared destructor already rule out copies and moves.
  explicit CPageWindow(std::unique_ptr<Page> made, wxSize size = wxSize(1100, 700)) : owner(std::move(made)) {
    frame = new wxFrame(nullptr, wxID_ANY, "Pages", wxDefaultPosition, size);
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    tree = new CTreeCtrlGroupTerm(panel, 1000, wxDefaultPosition, wxSize(260, -1));
    container = new wxPanel(panel, 1001);
    sizer->Add(tree, 0, wxEXPAND | wxALL, 4);
    sizer->Add(container, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    tree->SetMainWindow(frame);
    CStringArray roots;
    tree->Init(0, 1, roots, "Default group", "warning");
    // The handler does not call Skip(), so a command handled here does not travel on to the frame.
    // That keeps containerCommands and frameCommands separate records.
    container->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { containerCommands.push_back(event.GetId()); });
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
      frameCommands.push_back({event.GetId(), event.GetClientData()});
    });
    page = owner.get();
    page->SetTreeGroupTerm(tree);
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // creation is reported and the remaining setup still runs.
    EXPECT_TRUE(page->CreatePage(container));
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(page, 1, wxEXPAND);
    container->SetSizer(inner);
    page->Show();
    frame->Show();
    frame->Layout();
    Pump();
  }
  // The order matters: ownership is given up first, then the frame is destroyed. Destroy() only
  // schedules a top-level window for deletion, so Pump() runs while the members still exist,
  // because the handlers write into them.
  ~CPageWindow() {
    // The page window goes with the frame; the object must not be freed twice.
    owner.release();
    frame->Destroy();
    Pump();
  }

  // Hands the terminal over to the tree and returns its item; the caller reaches the object again
  // through Select(). The changed result is required by the call but not used here.
  wxTreeItemId AddLinux(std::unique_ptr<CConfigurationTerminalLinux> t) {
    int changed = 0;
    return tree->AddTerminalLinux(0, 1, std::move(t), tree->GetHomeItem(), &changed);
  }
  wxTreeItemId AddWindows(std::unique_ptr<CConfigurationTerminalWindows> t) {
    int changed = 0;
    return tree->AddTerminalWindows(0, 1, std::move(t), tree->GetHomeItem(), &changed);
  }
  // Selects the item, lets the resulting events run, then returns the object the tree holds for
  // it. The result is null when that object is not a terminal. It is a borrowed pointer, not to be
  // deleted by the test.
  CConfigurationTerminal* Select(const wxTreeItemId& item) {
    tree->SelectAndShow(item);
    Pump(3);
    return dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(item));
  }

  // Searches the page and its descendants by ID. The result is null when no such control exists or
  // when it is not a T, and most callers use it without a check, so the ID and the type must match
  // the page.
  template <typename T = wxWindow>
  T* Control(int id) const {
    return dynamic_cast<T*>(page->FindWindow(id));
  }
  std::string Text(int id) const { return Control<wxTextCtrl>(id)->GetValue().utf8_string(); }
  // What a user does: the control changes and sends its event.
  void Type(int id, const std::string& text) {
    // SetValue replaces the whole text and, unlike ChangeValue, sends a text event. Callers
    // therefore pass the complete new content, not just the added characters. It also works on a
    // disabled field, which one test below relies on.
    Control<wxTextCtrl>(id)->SetValue(wxString::FromUTF8(text));
    Pump(5);
  }
  // Setting a check box or radio button from code sends no event, so each branch changes the state
  // first and then delivers the event a real click would cause. The event goes straight to the
  // control, whether it is enabled or not. With an unknown ID no branch applies and only the pump
  // runs.
  void Click(int id) {
    wxWindow* control = Control(id);
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
      // A check box toggles, so a second Click() on the same ID undoes the first. The event
      // carries the new state, 1 or 0.
      box->SetValue(!box->GetValue());
      wxCommandEvent event(wxEVT_CHECKBOX, id);
      event.SetEventObject(box);
      event.SetInt(box->GetValue() ? 1 : 0);
      box->ProcessWindowEvent(event);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
      // A radio button is only ever switched on, which clears the others of its group; leaving a
      // mode means clicking another button.
      radio->SetValue(true);
      wxCommandEvent event(wxEVT_RADIOBUTTON, id);
      event.SetEventObject(radio);
      event.SetInt(1);
      radio->ProcessWindowEvent(event);
    } else if (auto* button = dynamic_cast<wxButton*>(control)) {
      wxCommandEvent event(wxEVT_BUTTON, id);
      event.SetEventObject(button);
      button->ProcessWindowEvent(event);
    }
    Pump(5);
  }
};

// Makes a terminal whose identity follows from n: with n = 1 the first argument is 11, the MAC
// ends in 11 and the last address byte is 1. Two terminals made with the same n share their MAC,
// which the Welcome test uses. Keep n below 90, or the MAC's last part grows to three digits.
std::unique_ptr<CConfigurationTerminalLinux> LinuxTerminal(const std::string& name, int n, const char* tcl) {
  auto t = std::make_unique<CConfigurationTerminalLinux>(10 + n, name, "00:1A:2B:00:00:" + std::to_string(10 + n), "",
                                                         "", htonl(0x0A000000u | n), 0, 0, inet_addr("255.0.0.0"), 0, 0,
                                                         "", 22, "SN", 5003, 5, 0);
  std::string err;
  // EXPECT rather than ASSERT, since the function returns a value: a parse error is reported with
  // its text and the terminal is still returned.
  EXPECT_EQ(SetConfigTreeFromTCL(&err, t->GetConfigTree(), tcl), 1) << err;
  t->SetStatusBit(1, 1);  // ConfigLoaded
  return t;
}

// The Windows counterpart, with its own number ranges: n = 1 gives 21 as first argument, a MAC
// ending in 01:11 and a last address byte of 101. With the small n used here, none of these meets
// a Linux terminal's. The content is always kWindowsJson.
std::unique_ptr<CConfigurationTerminalWindows> WindowsTerminal(const std::string& name, int n) {
  auto t = std::make_unique<CConfigurationTerminalWindows>(
      20 + n, name, "00:1A:2B:00:01:" + std::to_string(10 + n), "", "", htonl(0x0A000000u | (100 + n)), 0, 0,
      inet_addr("255.0.0.0"), 0, 0, 9000, WINDOWS_TERMINAL_MODEL, 10, 0);
  std::string err;
  EXPECT_EQ(SetConfigTreeFromJSON(&err, t->GetConfigTree(), kWindowsJson), 1) << err;
  // The same ConfigLoaded bit that LinuxTerminal() sets.
  t->SetStatusBit(1, 1);
  return t;
}

// Writes the whole configuration as text, so that comparing two results shows a change in any key,
// not only in the one a test looks at. The time is a constant, otherwise two texts of an unchanged
// terminal could differ.
std::string TclText(const CConfigurationTerminal& t) {
  std::string err;
  return WriteTCLConfiguration(&err, t.GetConfigTree(), "\n", "2026/12/14 04:00:00");
}

// The JSON form of the same comparison text, used for Windows terminals; this writer takes no
// time.
std::string JsonText(const CConfigurationTerminal& t) {
  std::string err;
  return WriteJSONConfiguration(&err, t.GetConfigTree(), "\n");
}

// Starts wxWidgets once for the whole suite rather than once per test. The label table and the
// English language are set before any page is created, because the tests compare captions with
// English text.
class TabPagesGui : public RegistryFolderTest {
 protected:
  TabPagesGui() : RegistryFolderTest("tabpages") {}
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { EndWxForTests(); }
};

using ProxyWindow = CPageWindow<CTabProxy>;
using WelcomeWindow = CPageWindow<CTabWelcome>;

// ---- Proxy page ----

TEST_F(TabPagesGui, ProxyLoadsLinuxTerminalAndStoresTheEditedKey) {
  ProxyWindow w(std::make_unique<CTabProxy>());
  EXPECT_STREQ(w.page->GetTabName(), "TabProxy");
  CConfigurationTerminal* t = w.Select(w.AddLinux(LinuxTerminal("lx-1", 1, kLinuxTcl)));
  ASSERT_NE(t, nullptr);
  // Taken before the page has seen the terminal, so a value altered by the load itself would also
  // show up in the later comparisons.
  const std::string before = TclText(*t);

  // The last argument selects the direction: 1 fills the controls from the terminal, 0 stores the
  // edited controls into it. The tests below use both calls in this way, for Linux and Windows
  // alike.
  w.page->LoadConfigTerminalLinux(t, 1);
  Pump(5);
  EXPECT_TRUE(w.containerCommands.empty());  // a load reports nothing
  EXPECT_EQ(w.page->IsConfigurationChanged(), 0);
  // Linux controls.
  EXPECT_TRUE(w.Control(IDC_TABPROXY_RADIO_MANUAL)->IsShown());
  EXPECT_FALSE(w.Control(IDC_TABPROXY_CHECK_LAN_PROXY)->IsShown());
  EXPECT_TRUE(w.Control(IDC_TABPROXY_GOPHER)->IsShown());
  EXPECT_TRUE(w.Control<wxRadioButton>(IDC_TABPROXY_RADIO_MANUAL)->GetValue());
  EXPECT_TRUE(w.Control<wxRadioButton>(IDC_TABPROXY_SOCKS_V5)->GetValue());
  EXPECT_EQ(w.Text(IDC_TABPROXY_HTTP), "proxy.example.lan:3128");
  EXPECT_EQ(w.Text(IDC_TABPROXY_EXCEPT), "localhost, 127.0.0.1, .example.lan");
  EXPECT_EQ(w.Text(IDC_TABPROXY_PASSWORD), "s3cr.t");
  // The password's characters are hidden.
  EXPECT_TRUE(w.Control(IDC_TABPROXY_PASSWORD)->HasFlag(wxTE_PASSWORD));
  // Manual mode: the servers are editable, the script address is not.
  EXPECT_TRUE(w.Control(IDC_TABPROXY_SSL)->IsEnabled());
  EXPECT_TRUE(w.Control(IDC_TABPROXY_PASSWORD)->IsEnabled());
  EXPECT_FALSE(w.Control(IDC_TABPROXY_AUTOCONFIG_URL)->IsEnabled());
  // Captions.
  EXPECT_EQ(w.Control(IDC_TABPROXY_RADIO_DIRECT)->GetLabel(), "Direct connection to Internet");
  EXPECT_EQ(w.Control(IDC_TABPROXY_PASSWORD_LABEL)->GetLabel(), "Proxy password: ");
  gui_test::SaveScreenshot(w.frame, "tabproxy_linux");

  // A store right after the load writes nothing.
  w.page->LoadConfigTerminalLinux(t, 0);
  EXPECT_EQ(TclText(*t), before);

  w.Type(IDC_TABPROXY_HTTP, "proxy2.example.lan:8080");
  // The notice is waited for instead of expected at once. The ASSERT also protects the next line,
  // as front() on an empty vector is undefined.
  ASSERT_TRUE(PumpUntil([&] { return !w.containerCommands.empty(); }));
  EXPECT_EQ(w.containerCommands.front(), kCmdTabConfigChanged);
  EXPECT_EQ(w.page->IsConfigurationChanged(), 1);
  EXPECT_EQ(t->m_firefoxPrefsPending, 0);  // nothing is stored before the store

  w.page->LoadConfigTerminalLinux(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_http", 1), "proxy2.example.lan:8080");
  // Storing a changed proxy on a Linux terminal raises this mark; the Windows store further down
  // leaves it at 0.
  EXPECT_EQ(t->m_firefoxPrefsPending, 1);
  std::string expected = before;
  // 22 is the length of the old server text; the new one has 23 characters. The search finds only
  // the HTTP entry, since the SSL server has the same host but port 3129. Comparing the full text
  // then proves that no other key was touched.
  expected.replace(expected.find("proxy.example.lan:3128"), 22, "proxy2.example.lan:8080");
  EXPECT_EQ(TclText(*t), expected);
}

TEST_F(TabPagesGui, ProxyModeRadiosDriveTheEnabling) {
  ProxyWindow w(std::make_unique<CTabProxy>());
  CConfigurationTerminal* t = w.Select(w.AddLinux(LinuxTerminal("lx-2", 2, kLinuxTcl)));
  w.page->LoadConfigTerminalLinux(t, 1);
  // Walks through the modes, starting from manual as loaded: direct disables the server fields,
  // and autoconfig enables only the script address.
  w.Click(IDC_TABPROXY_RADIO_DIRECT);
  EXPECT_FALSE(w.Control(IDC_TABPROXY_HTTP)->IsEnabled());
  EXPECT_FALSE(w.Control(IDC_TABPROXY_SOCKS)->IsEnabled());
  w.Click(IDC_TABPROXY_RADIO_AUTOCONFIG);
  EXPECT_TRUE(w.Control(IDC_TABPROXY_AUTOCONFIG_URL)->IsEnabled());
  EXPECT_FALSE(w.Control(IDC_TABPROXY_HTTP)->IsEnabled());
  w.Type(IDC_TABPROXY_AUTOCONFIG_URL, "http://wpad.example.lan/proxy.pac");
  ASSERT_TRUE(PumpUntil([&] { return !w.containerCommands.empty(); }));
  const std::string before = TclText(*t);
  w.page->LoadConfigTerminalLinux(t, 0);
  // Type 2 has become 3, and the script address appears under a key the terminal did not have
  // before.
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_type", 1), "3");
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_autoconfig_url", 1), "http://wpad.example.lan/proxy.pac");
  // The HTTP field is disabled in this mode but was not edited, so its stored server must survive
  // the change of mode.
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_http", 1), "proxy.example.lan:3128");
  EXPECT_NE(TclText(*t), before);
}

TEST_F(TabPagesGui, ProxySameServerBoxCopiesTheHttpServer) {
  ProxyWindow w(std::make_unique<CTabProxy>());
  CConfigurationTerminal* t = w.Select(w.AddLinux(LinuxTerminal("lx-3", 3, kLinuxTcl)));
  w.page->LoadConfigTerminalLinux(t, 1);
  EXPECT_FALSE(w.Control<wxCheckBox>(IDC_TABPROXY_SAME_FOR_ALL)->GetValue());
  // Checking the box overwrites the other four fields with the HTTP server and locks them, so they
  // can only change through the HTTP field.
  w.Click(IDC_TABPROXY_SAME_FOR_ALL);
  for (int id : {IDC_TABPROXY_SSL, IDC_TABPROXY_FTP, IDC_TABPROXY_SOCKS, IDC_TABPROXY_GOPHER}) {
    EXPECT_EQ(w.Text(id), "proxy.example.lan:3128") << id;
    EXPECT_FALSE(w.Control(id)->IsEnabled()) << id;
  }
  // A refused character typed into the HTTP field is taken out before the
  // copies are made.
  w.Type(IDC_TABPROXY_HTTP, "cache.lan:8080!");
  // Waits on a copy rather than on the HTTP field: once the SOCKS field shows the text without the
  // exclamation mark, both the filtering and the copying have happened.
  ASSERT_TRUE(PumpUntil([&] { return w.Text(IDC_TABPROXY_SOCKS) == "cache.lan:8080"; }));
  EXPECT_EQ(w.Text(IDC_TABPROXY_HTTP), "cache.lan:8080");
  // Unchecking empties the four copies and does not bring back what was there before: the SSL
  // field, loaded with port 3129, ends up blank. The HTTP field keeps its text.
  w.Click(IDC_TABPROXY_SAME_FOR_ALL);
  for (int id : {IDC_TABPROXY_SSL, IDC_TABPROXY_FTP, IDC_TABPROXY_SOCKS, IDC_TABPROXY_GOPHER})
    EXPECT_EQ(w.Text(id), "") << id;
  EXPECT_EQ(w.Text(IDC_TABPROXY_HTTP), "cache.lan:8080");
}

TEST_F(TabPagesGui, ProxyLoadsWindowsTerminalAndStoresTheFlags) {
  ProxyWindow w(std::make_unique<CTabProxy>());
  CConfigurationTerminal* t = w.Select(w.AddWindows(WindowsTerminal("win-1", 1)));
  const std::string before = JsonText(*t);
  w.page->LoadConfigTerminalWindows(t, 1);
  Pump(5);
  EXPECT_TRUE(w.containerCommands.empty());
  // The page holds the controls of both systems and shows one set at a time. For Windows the mode
  // radios give way to check boxes, and the Gopher and password fields disappear.
  EXPECT_FALSE(w.Control(IDC_TABPROXY_RADIO_MANUAL)->IsShown());
  EXPECT_TRUE(w.Control(IDC_TABPROXY_CHECK_LAN_PROXY)->IsShown());
  EXPECT_FALSE(w.Control(IDC_TABPROXY_GOPHER)->IsShown());
  EXPECT_FALSE(w.Control(IDC_TABPROXY_PASSWORD)->IsShown());
  EXPECT_TRUE(w.Control<wxCheckBox>(IDC_TABPROXY_CHECK_LAN_PROXY)->GetValue());
  EXPECT_TRUE(w.Control<wxCheckBox>(IDC_TABPROXY_CHECK_AUTODETECT)->GetValue());
  EXPECT_FALSE(w.Control<wxCheckBox>(IDC_TABPROXY_CHECK_AUTOCONFIG)->GetValue());
  EXPECT_TRUE(w.Control<wxCheckBox>(IDC_TABPROXY_SAME_FOR_ALL)->GetValue());
  EXPECT_TRUE(w.Control(IDC_TABPROXY_HTTP)->IsEnabled());
  EXPECT_FALSE(w.Control(IDC_TABPROXY_SSL)->IsEnabled());  // same server for all
  EXPECT_FALSE(w.Control(IDC_TABPROXY_AUTOCONFIG_URL)->IsEnabled());
  gui_test::SaveScreenshot(w.frame, "tabproxy_windows");

  w.Click(IDC_TABPROXY_CHECK_AUTOCONFIG);
  EXPECT_TRUE(w.Control(IDC_TABPROXY_AUTOCONFIG_URL)->IsEnabled());
  ASSERT_TRUE(PumpUntil([&] { return !w.containerCommands.empty(); }));
  w.page->LoadConfigTerminalWindows(t, 0);
  // 53 with the script bit: the other bits, 32 among them, stay.
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_flags", 1), "55");
  EXPECT_EQ(t->m_firefoxPrefsPending, 0);
  std::string expected = before;
  // The quotes are part of the search, so only a complete value of 53 can match. Old and new text
  // are both four characters long, quotes included.
  expected.replace(expected.find("\"53\""), 4, "\"55\"");
  EXPECT_EQ(JsonText(*t), expected);
}

TEST_F(TabPagesGui, ProxyBusyTerminalIsShownDisabledAndNeverStored) {
  ProxyWindow w(std::make_unique<CTabProxy>());
  CConfigurationTerminal* win = w.Select(w.AddWindows(WindowsTerminal("win-2", 2)));
  w.page->LoadConfigTerminalWindows(win, 1);
  // This edit is never stored. It only leaves the page in a state that would enable the script
  // address, so the next load has to override it.
  w.Click(IDC_TABPROXY_CHECK_AUTOCONFIG);  // the script box is left checked
  auto busy = WindowsTerminal("win-3", 3);
  // Bit 31 makes the terminal busy, and is set before the tree takes the object over. Its
  // configuration is loaded like any other, so the blank fields below come from the busy state and
  // not from missing data.
  busy->SetStatusBit(31, 1);
  CConfigurationTerminal* t = w.Select(w.AddWindows(std::move(busy)));
  const std::string before = JsonText(*t);
  w.page->LoadConfigTerminalWindows(t, 1);
  EXPECT_FALSE(w.Control(IDC_TABPROXY_AUTOCONFIG_URL)->IsEnabled());
  EXPECT_FALSE(w.Control(IDC_TABPROXY_HTTP)->IsEnabled());
  EXPECT_EQ(w.Text(IDC_TABPROXY_HTTP), "");
  // The fields are blank at this point while the terminal has servers. A store that copied the
  // controls would wipe them, so the call must leave the text exactly as it was.
  w.page->LoadConfigTerminalWindows(t, 0);
  EXPECT_EQ(JsonText(*t), before);
}

TEST_F(TabPagesGui, ProxyKeepsStoredValuesTheFiltersWouldRefuse) {
  ProxyWindow w(std::make_unique<CTabProxy>());
  auto made = LinuxTerminal("lx-4", 4, kLinuxTcl);
  // Both values are put in before the load, as if they had been written elsewhere. They reach the
  // page as stored content and not as typing, which is the difference this test is about.
  SetConfigValue(*made, "network", "proxy_http", "http://user@[fd00::1]:3128/");
  SetConfigValue(*made, "network", "proxy_type", "7");  // a mode this console does not know
  CConfigurationTerminal* t = w.Select(w.AddLinux(std::move(made)));
  w.page->LoadConfigTerminalLinux(t, 1);
  Pump(5);
  EXPECT_EQ(w.Text(IDC_TABPROXY_HTTP), "http://user@[fd00::1]:3128/");
  // With type 7 no mode button may be on. Showing a default instead would invite a store to
  // replace the unknown value.
  for (int id : {IDC_TABPROXY_RADIO_DIRECT, IDC_TABPROXY_RADIO_AUTODETECT, IDC_TABPROXY_RADIO_MANUAL,
                 IDC_TABPROXY_RADIO_AUTOCONFIG})
    EXPECT_FALSE(w.Control<wxRadioButton>(id)->GetValue()) << id;
  // An edit to an unrelated field makes the following store a real one. Only the user may be
  // written; the server and type 7 must come out unchanged.
  w.Type(IDC_TABPROXY_USER, "operator");
  ASSERT_TRUE(PumpUntil([&] { return !w.containerCommands.empty(); }));
  w.page->LoadConfigTerminalLinux(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_user", 1), "operator");
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_http", 1), "http://user@[fd00::1]:3128/");
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_type", 1), "7");
}

TEST_F(TabPagesGui, ProxyFiltersOnlyTheTypedCharacters) {
  ProxyWindow w(std::make_unique<CTabProxy>());
  auto made = LinuxTerminal("lx-6", 6, kLinuxTcl);
  SetConfigValue(*made, "network", "proxy_http", "http://user@[fd00::1]:3128/");
  CConfigurationTerminal* t = w.Select(w.AddLinux(std::move(made)));
  w.page->LoadConfigTerminalLinux(t, 1);
  Pump(5);
  // One character typed at the end, then a pasted piece with a refused
  // blank: only those are filtered, the stored characters stay.
  w.Type(IDC_TABPROXY_HTTP, "http://user@[fd00::1]:3128/x");
  EXPECT_EQ(w.Text(IDC_TABPROXY_HTTP), "http://user@[fd00::1]:3128/x");
  w.Type(IDC_TABPROXY_HTTP, "http://user@[fd00::1]:3128/x y");
  // The text before this edit ended in x, so the new piece is a blank followed by y. The blank is
  // dropped and y stays, while the slashes, brackets and at sign loaded earlier are left alone.
  EXPECT_EQ(w.Text(IDC_TABPROXY_HTTP), "http://user@[fd00::1]:3128/xy");
  ASSERT_TRUE(PumpUntil([&] { return !w.containerCommands.empty(); }));
  w.page->LoadConfigTerminalLinux(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_http", 1), "http://user@[fd00::1]:3128/xy");
}

TEST_F(TabPagesGui, ProxyEditWhileAGroupIsSelectedPostsNothing) {
  ProxyWindow w(std::make_unique<CTabProxy>());
  CConfigurationTerminal* t = w.Select(w.AddLinux(LinuxTerminal("lx-5", 5, kLinuxTcl)));
  w.page->LoadConfigTerminalLinux(t, 1);
  // The selection moves to the home item before the group load, so the page no longer has a
  // terminal selected when the edit below arrives.
  w.tree->SelectAndShow(w.tree->GetHomeItem());
  w.page->LoadConfigGroup(nullptr, 1);
  Pump(3);
  EXPECT_FALSE(w.Control(IDC_TABPROXY_HTTP)->IsEnabled());
  EXPECT_EQ(w.Text(IDC_TABPROXY_HTTP), "");
  // The field is disabled, but SetValue still sends its event, so the page does receive an edit
  // and has to decide not to report it.
  w.Type(IDC_TABPROXY_SSL, "x:1");
  // There is no condition to wait for when nothing should happen, so the events are simply given
  // more time before the check.
  Pump(5);
  EXPECT_TRUE(w.containerCommands.empty());
}

// Records the page logger's lines.
class ProxyLogRecorder : public CAppenderSkeleton {
 public:
  ProxyLogRecorder() : CAppenderSkeleton("TabProxyLogTest", LOG_LEVEL_TRACE, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "ProxyLogRecorder"; }
  // Keeps the text as received and ignores the event. Lines pile up until a test clears the
  // vector.
  void Write(const std::string& text, CLoggingEvent*) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Everything the page logs at the finest level, through a load, a change of
// the password and a store: the password never appears, old or new.
TEST_F(TabPagesGui, ProxyNeverLogsThePassword) {
  // A static initialised by a lambda, so the recorder is attached to the shared logger only once
  // even if the test is repeated in one process; a second attachment would record every line
  // twice.
  static ProxyLogRecorder* const recorder = [] {
    auto* r = new ProxyLogRecorder();  // lives as long as the logger
    std::string error;
    r->Start(error);
    CTabDialog::Logger()->AddAppender(r);
    return r;
  }();
  CLogger* log = CTabDialog::Logger();
  // The logger is shared with the other tests, so its level is remembered here and put back after
  // the window is gone.
  const int level = log->GetLevel();
  log->SetLevel(LOG_LEVEL_TRACE);
  recorder->lines.clear();
  {
    // The window lives in an inner block so that its destruction is over, and anything logged by
    // it recorded, before the lines are examined.
    ProxyWindow w(std::make_unique<CTabProxy>());
    CConfigurationTerminal* t = w.Select(w.AddLinux(LinuxTerminal("lx-6", 6, kLinuxTcl)));
    w.page->LoadConfigTerminalLinux(t, 1);
    w.Type(IDC_TABPROXY_PASSWORD, "Tr0ub4dor&3");
    ASSERT_TRUE(PumpUntil([&] { return !w.containerCommands.empty(); }));
    w.page->LoadConfigTerminalLinux(t, 0);
    // Confirms that the new password really went through the store; otherwise its absence from the
    // log would mean little.
    EXPECT_EQ(GetConfigValue(*t, "network", "proxy_password", 1), "Tr0ub4dor&3");
  }
  log->SetLevel(level);
  bool named = false, editable = false, enabling = false;
  for (const std::string& line : recorder->lines) {
    EXPECT_EQ(line.find("s3cr.t"), std::string::npos) << line;
    // Searches for the typed password without its last two characters, so a line that cut or
    // escaped the ending would still be caught.
    EXPECT_EQ(line.find("Tr0ub4dor"), std::string::npos) << line;
    named |= line.find("proxy_password") != std::string::npos;
    editable |= line.find("TermCanDisplayConfig=Yes") != std::string::npos;
    enabling |= line.find("CTabProxy::EnableControls(OnEnChangeEditProxyPassword)") != std::string::npos;
  }
  // These three guard against an empty success: with nothing logged, the password checks above
  // would pass as well. They require the key's name, the load's state line and the enabling caused
  // by the password edit.
  EXPECT_TRUE(named);
  EXPECT_TRUE(editable);
  EXPECT_TRUE(enabling);
}

// ---- Welcome page ----

TEST_F(TabPagesGui, WelcomeStandaloneOffersTheSearch) {
  // The constructor argument selects the mode: false is standalone with the search controls, true
  // is client/server without them.
  WelcomeWindow w(std::make_unique<CTabWelcome>(false));
  EXPECT_STREQ(w.page->GetTabName(), "TabWelcome");
  EXPECT_EQ(w.Control<CStaticEx>(IDC_TABWELCOME_TITLE)->GetText(), "Welcome to Harbix");
  EXPECT_EQ(w.page->GetInformationText(),
            "QelTerm Terminal Management Software.\n\nTo start, click on the \"Search for new terminals\" button");
  EXPECT_EQ(w.Control(IDC_TABWELCOME_SEARCH)->GetLabel(), "Search for new terminals...");
  EXPECT_TRUE(w.Control(IDC_TABWELCOME_SEARCH_TREE)->IsShown());
  EXPECT_TRUE(w.Control(IDC_TABWELCOME_SEARCH)->IsShown());
  EXPECT_FALSE(w.Control(IDC_TABWELCOME_STOP_SEARCH)->IsShown());

  // A terminal of the fleet and a search that found it and a stranger.
  auto known = LinuxTerminal("shop-1", 1, kLinuxTcl);
  auto stranger = LinuxTerminal("new-9", 9, kLinuxTcl);
  const std::string knownMac = known->GetMACAddress();
  // A second object made from the same name and number as known, so both have the same MAC. The
  // double-click on the found terminal must lead to this fleet item, although the search was given
  // the other object.
  const wxTreeItemId fleetItem = w.AddLinux(LinuxTerminal("shop-1", 1, kLinuxTcl));
  CTreeCtrlTermSearch* search = w.page->GetSearchTree();
  search->AddSearch("Search 10.0.0.1 - 10.0.0.20");
  search->AddTerminal(*known, false, false, known.get());
  search->AddTerminal(*stranger, true, false, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return search->CountChildren(search->GetCurrentSearch()) == 2; }));
  search->ExpandAll();
  gui_test::SaveScreenshot(w.frame, "tabwelcome_standalone");

  w.Click(IDC_TABWELCOME_SEARCH);
  ASSERT_EQ(w.frameCommands.size(), 1u);
  // 32818 starts a search and 32819, further down, stops one. Each is checked together with the
  // number of commands so far, so an extra post would fail the test too.
  EXPECT_EQ(w.frameCommands[0].command, 32818);

  // While a search runs: the stop button stands at the search button's place.
  w.page->UpdateSearchButtons(false, true);
  EXPECT_FALSE(w.Control(IDC_TABWELCOME_SEARCH)->IsShown());
  EXPECT_TRUE(w.Control(IDC_TABWELCOME_STOP_SEARCH)->IsShown());
  w.Click(IDC_TABWELCOME_STOP_SEARCH);
  ASSERT_EQ(w.frameCommands.size(), 2u);
  EXPECT_EQ(w.frameCommands[1].command, 32819);
  // The root does not start a second search meanwhile.
  search->SelectItem(search->GetSearchesItem());
  w.page->OnSearchTreeDoubleClick();
  Pump(3);
  EXPECT_EQ(w.frameCommands.size(), 2u);
  w.page->UpdateSearchButtons(true, false);
  w.page->OnSearchTreeDoubleClick();
  Pump(3);
  ASSERT_EQ(w.frameCommands.size(), 3u);
  EXPECT_EQ(w.frameCommands[2].command, 32818);

  // A search node: nothing. A found terminal: its fleet item, or none.
  search->SelectItem(search->GetCurrentSearch());
  w.page->OnSearchTreeDoubleClick();
  Pump(3);
  EXPECT_EQ(w.frameCommands.size(), 3u);
  wxTreeItemIdValue cookie;
  // Goes through the found terminals without assuming their order, and tells them apart by MAC.
  // Each double-click posts 32827, with the fleet item for the known terminal and null for the
  // stranger.
  for (wxTreeItemId found = search->GetFirstChild(search->GetCurrentSearch(), cookie); found.IsOk();
       found = search->GetNextChild(search->GetCurrentSearch(), cookie)) {
    search->SelectItem(found);
    w.page->OnSearchTreeDoubleClick();
    Pump(3);
    ASSERT_FALSE(w.frameCommands.empty());
    EXPECT_EQ(w.frameCommands.back().command, 32827);
    if (search->GetItemMAC(found) == knownMac) {
      EXPECT_EQ(w.frameCommands.back().item, fleetItem.GetID());
    } else {
      EXPECT_EQ(w.frameCommands.back().item, nullptr);
    }
  }
  // Three commands before the loop plus one for each of the two found terminals.
  EXPECT_EQ(w.frameCommands.size(), 5u);
}

TEST_F(TabPagesGui, WelcomeClientServerShowsTheTallerInformation) {
  WelcomeWindow standalone(std::make_unique<CTabWelcome>(false));
  // The height is measured on a standalone page instead of being written down, so the test checks
  // only the difference of 400 and not the absolute size.
  const int standaloneHeight = standalone.Control(IDC_TABWELCOME_INFO)->GetSize().y;
  WelcomeWindow w(std::make_unique<CTabWelcome>(true), wxSize(1100, 760));
  EXPECT_FALSE(w.Control(IDC_TABWELCOME_SEARCH_TREE)->IsShown());
  EXPECT_FALSE(w.Control(IDC_TABWELCOME_HISTORY_LABEL)->IsShown());
  EXPECT_FALSE(w.Control(IDC_TABWELCOME_SEARCH)->IsShown());
  EXPECT_EQ(w.Control(IDC_TABWELCOME_INFO)->GetSize().y, standaloneHeight + 400);
  EXPECT_EQ(w.page->GetInformationText(), "QelTerm Terminal Management Software.\n");
  // The main window's command states never bring the search button back.
  w.page->UpdateSearchButtons(true, false);
  EXPECT_FALSE(w.Control(IDC_TABWELCOME_SEARCH)->IsShown());
  // Text set by the caller replaces the built-in one and comes back with its line breaks
  // unchanged.
  w.page->SetInformationText("Terminal shop-1\nModel lrp5003\nVersion 5.0");
  EXPECT_EQ(w.page->GetInformationText(), "Terminal shop-1\nModel lrp5003\nVersion 5.0");
  gui_test::SaveScreenshot(w.frame, "tabwelcome_clientserver");
}

// ---- both pages in the tab container ----

TEST_F(TabPagesGui, PagesInTheTabContainer) {
  // Built by hand because the real tab control takes the place of the plain panel that CPageWindow
  // uses.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Tabs", wxDefaultPosition, wxSize(1100, 700));
  auto* panel = new wxPanel(frame);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* tree = new CTreeCtrlGroupTerm(panel, 1000, wxDefaultPosition, wxSize(260, -1));
  auto* tabs = new CTabCtrlConf(panel, 1001);
  sizer->Add(tree, 0, wxEXPAND | wxALL, 4);
  sizer->Add(tabs, 1, wxEXPAND | wxALL, 4);
  panel->SetSizer(sizer);
  std::vector<int> commands;
  // The handler refers to a local vector, so the frame has to be destroyed and the events pumped
  // before the test returns, as the last two lines do.
  frame->Bind(wxEVT_MENU, [&commands](wxCommandEvent& event) { commands.push_back(event.GetId()); });
  CStringArray roots;
  tree->Init(0, 1, roots, "Default group", "warning");
  // The factory is asked for a page by its kind, and null means that there is none; only the two
  // pages under test are made.
  tabs->CreatePages(tree, [](TabPage page) -> std::unique_ptr<CTabDialog> {
    if (page == TabPage::Welcome) return std::make_unique<CTabWelcome>(false);
    if (page == TabPage::Proxy) return std::make_unique<CTabProxy>();
    return nullptr;
  });
  auto* welcome = dynamic_cast<CTabWelcome*>(tabs->GetPage(TabPage::Welcome));
  auto* proxy = dynamic_cast<CTabProxy*>(tabs->GetPage(TabPage::Proxy));
  ASSERT_NE(welcome, nullptr);
  ASSERT_NE(proxy, nullptr);
  int changed = 0;
  const wxTreeItemId item =
      tree->AddTerminalLinux(0, 1, LinuxTerminal("lx-9", 9, kLinuxTcl), tree->GetHomeItem(), &changed);
  frame->Show();
  Pump();

  tree->SelectItem(item);
  auto* t = dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(item));
  // From here on the test talks to the container only, which passes the load, and later the store,
  // on to its pages.
  tabs->LoadConfigTerminalLinux(t, 1);
  EXPECT_TRUE(tabs->IsTabEnabled(TabIndexOf(TabPage::Welcome)));
  EXPECT_TRUE(tabs->IsTabEnabled(TabIndexOf(TabPage::Proxy)));
  tabs->SetSelection(TabIndexOf(TabPage::Proxy));
  Pump();
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(proxy->FindWindow(IDC_TABPROXY_HTTP))->GetValue(), "proxy.example.lan:3128");
  gui_test::SaveScreenshot(frame, "tabproxy_in_container");
  // Set directly on the control, as CPageWindow's Type() is not available here; SetValue sends the
  // text event just the same.
  dynamic_cast<wxTextCtrl*>(proxy->FindWindow(IDC_TABPROXY_USER))->SetValue("operator");
  // The change reaches the main window through the container.
  ASSERT_TRUE(PumpUntil([&] { return !commands.empty(); }));
  EXPECT_EQ(commands.front(), kCmdTabConfigChanged);
  tabs->LoadConfigTerminalLinux(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "network", "proxy_user", 1), "operator");

  // The Home item greys the configuration tabs, never the Welcome tab.
  tree->SelectItem(tree->GetHomeItem());
  // The tab control is told explicitly, since the test has no main window to react to the
  // selection of the home item.
  tabs->DisableAllTabs();
  Pump();
  EXPECT_TRUE(tabs->IsTabEnabled(TabIndexOf(TabPage::Welcome)));
  EXPECT_FALSE(tabs->IsTabEnabled(TabIndexOf(TabPage::Proxy)));
  frame->Destroy();
  Pump();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
