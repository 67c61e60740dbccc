// The General configuration page under Xvfb, alone on a frame beside a
// fleet tree: a Linux terminal (TCL configuration) and a Windows terminal
// (JSON configuration) are loaded, controls are changed as a user changes
// them, and the change notice and the store are checked against the
// configuration text. A screenshot of the page for each kind of terminal is
// saved under the build folder for review.
#include "console/ui/tabs/tabgeneral.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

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
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/support/registryfolder.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

using tabgeneral_test::kDate;
using tabgeneral_test::ReadFixture;

// Builds a Linux terminal that counts as already read and belongs to no tree yet. The parser
// follows the fixture's extension: "linux-os4.tcl" goes through the TCL reader,
// "linux-os6-quirks.json" through the JSON one. The model matters to the page: with 3 the mouse
// controls are visible and HDMI sound is greyed, with 4002 it is the other way round.
std::unique_ptr<CConfigurationTerminalLinux> MakeLinux(DWORD model, const std::string& fixture = "linux-os4.tcl") {
  auto t = std::make_unique<CConfigurationTerminalLinux>(1, "Accueil 1", "00:11:22:33:44:01", "", "",
                                                         inet_addr("10.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
                                                         "", 22, "SN-1", model, 4, 2);
  // Europe/Paris has to be in this list, as the first test expects it as the selected zone.
  t->m_timeZones.zones = {"America/New_York", "Europe/London", "Europe/Paris"};
  // Differs on purpose from the "qt-accueil-01" of the TCL fixture, so that a check of the host
  // name edit tells which of the two sources the page used.
  t->m_hostName = "qt-reported";
  std::string err;
  const std::string text = ReadFixture(fixture);
  const int ok = fixture.ends_with(".json") ? SetConfigTreeFromJSON(&err, t->GetConfigTree(), text)
                                            : SetConfigTreeFromTCL(&err, t->GetConfigTree(), text);
  EXPECT_EQ(ok, 1) << err;
  // Parsing a text into the tree is not enough for the page: it goes by this bit, and
  // TerminalNotReadYetShowsPageResetAndDisabled clears it again to get a blank, greyed page from
  // the same tree.
  t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  return t;
}

// The 9000 passed here is the port the Windows test expects in the SSH port edit.
std::unique_ptr<CConfigurationTerminalWindows> MakeWindows() {
  auto t = std::make_unique<CConfigurationTerminalWindows>(2, "Accueil 2", "00:11:22:33:44:02", "", "",
                                                           inet_addr("10.0.0.2"), 0, 0, inet_addr("255.255.255.0"), 0,
                                                           0, 9000, WINDOWS_TERMINAL_MODEL, 10, 0);
  std::string err;
  EXPECT_EQ(SetConfigTreeFromJSON(&err, t->GetConfigTree(), ReadFixture("windows.json")), 1) << err;
  t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  return t;
}

// Writes the whole tree as text, so a comparison also catches a variable that changed without
// being meant to. The date is an argument of the writer; passing the same kDate each time keeps
// two texts of an unchanged tree equal.
std::string TclText(const CConfigurationTerminal& t) {
  std::string err;
  return WriteTCLConfiguration(&err, t.GetConfigTree(), "\n", kDate);
}
std::string JsonText(const CConfigurationTerminal& t) {
  std::string err;
  return WriteJSONConfiguration(&err, t.GetConfigTree(), "\n");
}

// Fixture for one page and one terminal at a time. A test hands a terminal to Select, works the
// controls through Type, Click and Choose, then calls Load with direction 0 and compares the
// configuration text with the one taken before. The frame, the tree, the container and the count
// of change notices come from PageFrameTest.
class TabGeneralGui : public tabs_test::PageFrameTest {
 protected:
  TabGeneralGui() : PageFrameTest("tabgeneral") {}
  static void SetUpTestSuite() { StartPageSuite("tabgeneral_gui_tests"); }

  void SetUp() override {
    OpenFrame("TabGeneralGui");
    MakePage();
    ShowFrame();
  }

  void TearDown() override {
    CloseFrame();
    // The interface language outlives the test. Left in French by FrenchCaptionsFit, it would make
    // the English captions checked by other tests fail when they run later in the same process.
    SetInterfaceLanguage(kLanguageEnglish);
  }

  // The page as the container makes it: its captions are those of the
  // interface language at that moment.
  void MakePage() {
    // A test may call this again after SetUp, as FrenchCaptionsFit does; the old page then has to
    // go first, so that one page is left on the frame.
    if (page_ != nullptr) page_->Destroy();
    page_ = new CTabGeneral();
    // A fatal failure leaves only the function it occurs in, so without this wrapper MakePage
    // would carry on with a page that was not added.
    ASSERT_NO_FATAL_FAILURE(AddPage(page_));
    // Messages of the page are collected instead of displayed, and the second string is dropped.
    // The lambda holds this, so the page must not send messages after the fixture is gone.
    page_->SetMessageFunction([this](const std::string& text, const std::string&) { shown_.push_back(text); });
  }

  // Puts the terminal in the tree, selects it and loads the page.
  CConfigurationTerminal* Select(std::unique_ptr<CConfigurationTerminal> terminal) {
    int changed = -1;
    // Taken before release() empties the unique_ptr. The tree owns the terminal from then on, and
    // the tests work through this plain pointer.
    CConfigurationTerminal* t = terminal.get();
    wxTreeItemId item;
    // The type decides the static_cast as well as the tree method. Ownership moves from the base
    // class pointer to one of the derived class, because the add methods take the concrete type.
    if (t->GetType() == CONFIG_TYPE_TERMINAL_LINUX) {
      item = tree_->AddTerminalLinux(
          0, 1,
          std::unique_ptr<CConfigurationTerminalLinux>(static_cast<CConfigurationTerminalLinux*>(terminal.release())),
          tree_->GetHomeItem(), &changed);
    } else {
      item = tree_->AddTerminalWindows(0, 1,
                                       std::unique_ptr<CConfigurationTerminalWindows>(
                                           static_cast<CConfigurationTerminalWindows*>(terminal.release())),
                                       tree_->GetHomeItem(), &changed);
    }
    EXPECT_TRUE(item.IsOk());
    tree_->SelectAndShow(item);
    EXPECT_EQ(tree_->GetSelectedObject(), t);
    Load(t, 1);
    return t;
  }

  // Direction 1 fills the controls from the terminal, direction 0 stores the controls into it. The
  // layout and the pump follow in both cases, so that sizes and pending events are settled before
  // a test looks at the page.
  void Load(CConfigurationTerminal* t, int direction) {
    if (t->GetType() == CONFIG_TYPE_TERMINAL_LINUX) {
      page_->LoadConfigTerminalLinux(t, direction);
    } else {
      page_->LoadConfigTerminalWindows(t, direction);
    }
    container_->Layout();
    Pump();
  }

  // Gives null when the id is not on the page or belongs to another kind of control. The tests use
  // the result without a check, so T has to be the control's real class.
  template <class T>
  T* Control(int id) {
    return dynamic_cast<T*>(page_->FindWindow(id));
  }
  // Reads the control's own flag, whatever the state of its parents. An id that is not found
  // counts as not shown.
  bool Shown(int id) {
    wxWindow* w = page_->FindPageControl(id);
    return w != nullptr && w->IsShown();
  }
  // IsThisEnabled ignores the parents, whereas IsEnabled would also be false inside a greyed
  // parent. The tests thus check that the page greys the single control.
  bool Enabled(int id) {
    wxWindow* w = page_->FindPageControl(id);
    return w != nullptr && w->IsThisEnabled();
  }

  // A user's change of an edit: the text control raises its change event.
  void Type(int id, const std::string& text) {
    // SetValue sends the text event; ChangeValue would set the same text silently, and the page
    // would neither filter it nor report a change.
    Control<wxTextCtrl>(id)->SetValue(wxString::FromUTF8(text));
    Control<wxTextCtrl>(id)->SetInsertionPointEnd();
    Pump();
  }
  void Click(int id) { tabs_test::ClickControl(page_, id); }
  void Choose(int id, const std::string& text) { tabs_test::ChooseEntry(page_, id, text); }

  // Never deleted by the fixture: MakePage ends a replaced page with Destroy, and the last one
  // goes with its window.
  CTabGeneral* page_ = nullptr;
  // Message texts in the order they came. It starts empty for each test, as gtest builds a new
  // fixture object every time.
  std::vector<std::string> shown_;
};

TEST_F(TabGeneralGui, LinuxTerminalIsShownEditedAndStored) {
  // Set before Select, so that the load already sees an administrator;
  // ShowButtonIsForAdministratorsOnly checks the opposite case.
  tree_->SetAdministrator(true);
  CConfigurationTerminal* t = Select(MakeLinux(3));
  const std::string before = TclText(*t);
  EXPECT_EQ(page_->GetTabName(), std::string("TabGeneral"));
  EXPECT_EQ(CTabGeneral::GetTerminalHostName(*t), "qt-accueil-01");

  // What the controls show.
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_HOSTNAME)->GetValue(), "qt-accueil-01");
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_SSH_PORT)->GetValue(), "22");
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_VNC_PASSWORD)->GetValue(), "S3cr3t-vnc");
  EXPECT_EQ(Control<wxChoice>(IDC_GENERAL_KEYMAP)->GetStringSelection(), "French (France)");
  EXPECT_EQ(Control<wxChoice>(IDC_GENERAL_TIMEZONE)->GetStringSelection(), "Europe/Paris");
  EXPECT_TRUE(Control<wxRadioButton>(IDC_GENERAL_KIOSK_RESTART)->GetValue());
  EXPECT_TRUE(Control<wxRadioButton>(IDC_GENERAL_MOUSE_PS2)->GetValue());
  EXPECT_TRUE(Control<wxCheckBox>(IDC_GENERAL_DISABLE_OPTICAL_DISK)->GetValue());
  EXPECT_EQ(Control<wxStaticBox>(IDC_GENERAL_FQDN_GROUP)->GetLabel(), "FQDN");
  EXPECT_EQ(Control<wxStaticText>(IDC_GENERAL_HOSTNAME_LABEL)->GetLabel(), "Hostname :");

  // Linux controls, the mouse of a mouse model, the administrator's Show.
  for (int id : GetTabGeneralLinuxOnlyControls()) EXPECT_TRUE(Shown(id)) << id;
  for (int id : GetTabGeneralMouseControls()) EXPECT_TRUE(Shown(id)) << id;
  EXPECT_TRUE(Shown(IDC_GENERAL_SHOW_VNC_PASSWORD));
  EXPECT_TRUE(Enabled(IDC_GENERAL_SSH_PORT));
  EXPECT_TRUE(Enabled(IDC_GENERAL_MOUSE_2BUTTONS));
  // Model 3 leaves the HDMI sound box greyed; HiddenMouseAndHdmiFollowTheModel finds it enabled
  // with model 4002.
  EXPECT_FALSE(Enabled(IDC_GENERAL_HDMI_SOUND));
  EXPECT_TRUE(Enabled(IDC_GENERAL_KIOSK_NOTHING));

  // The load reported nothing; a store without a change writes nothing.
  EXPECT_EQ(ChangeNotices(), 0);
  EXPECT_EQ(page_->IsConfigurationChanged(), 0);
  // Stores with untouched controls. The text must come out identical, which shows that loading and
  // storing are exact inverses for this fixture.
  Load(t, 0);
  EXPECT_EQ(TclText(*t), before);

  gui_test::SaveScreenshot(frame_, "tabgeneral-linux");

  // Changes as the user makes them.
  Type(IDC_GENERAL_DOMAIN, "site2.corp.example");
  EXPECT_EQ(ChangeNotices(), 1);
  EXPECT_EQ(page_->IsConfigurationChanged(), 1);
  Click(IDC_GENERAL_MOUSE_USB);
  // The two button choices go with the PS/2 mouse: they were enabled while PS2 was selected and
  // are greyed as soon as USB is.
  EXPECT_FALSE(Enabled(IDC_GENERAL_MOUSE_2BUTTONS));
  EXPECT_FALSE(Enabled(IDC_GENERAL_MOUSE_3BUTTONS));
  Choose(IDC_GENERAL_KEYMAP, "Belge");
  Type(IDC_GENERAL_SSH_PORT, "2022");
  Type(IDC_GENERAL_VNC_PASSWORD, "n3w-vnc");
  // One notice for each change: domain, mouse, keymap, SSH port and password make 5.
  EXPECT_EQ(ChangeNotices(), 5);

  // A blank typed into the NTP edit goes at once.
  Type(IDC_GENERAL_NTP_SERVER, "ntp1.corp.example ");
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_NTP_SERVER)->GetValue(), "ntp1.corp.example");
  EXPECT_EQ(ChangeNotices(), 5);

  // The Show button shows the password to the administrator.
  Click(IDC_GENERAL_SHOW_VNC_PASSWORD);
  // Fatal, because the next line reads element 0.
  ASSERT_EQ(shown_.size(), 1u);
  // The button shows what is in the edit, not what is stored: the terminal still holds
  // "S3cr3t-vnc" until the store below.
  EXPECT_EQ(shown_[0], "n3w-vnc");
  EXPECT_EQ(ChangeNotices(), 5);

  Load(t, 0);
  // The expected text is the old one with single lines exchanged, so every other line is checked
  // to be unchanged. The newline in each pattern stops "sshd_port 22" from matching the start of a
  // longer number.
  std::string expected = before;
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  replace("variable keymap fr\n", "variable keymap be\n");
  // The click on USB writes two variables, this one and "mouse". That is why five changes need six
  // replacements. The NTP server has none, as its filtered text left the stored value as it was.
  replace("variable nousbmouse y\n", "variable nousbmouse n\n");
  replace("variable mouse PS2\n", "variable mouse USB\n");
  replace("variable domain corp.example\n", "variable domain site2.corp.example\n");
  replace("variable sshd_port 22\n", "variable sshd_port 2022\n");
  replace("variable vncpasswd S3cr3t-vnc\n", "variable vncpasswd n3w-vnc\n");
  EXPECT_EQ(TclText(*t), expected);
  EXPECT_EQ(t->m_sshPortChanged, 1);
  EXPECT_EQ(t->m_vncPasswordChanged, 1);

  // A second store of the same controls changes nothing more.
  t->m_sshPortChanged = 0;
  t->m_vncPasswordChanged = 0;
  Load(t, 0);
  EXPECT_EQ(TclText(*t), expected);
  EXPECT_EQ(t->m_sshPortChanged, 0);
  EXPECT_EQ(t->m_vncPasswordChanged, 0);
}

TEST_F(TabGeneralGui, WindowsTerminalHidesLinuxControls) {
  tree_->SetAdministrator(true);
  CConfigurationTerminal* t = Select(MakeWindows());
  const std::string before = JsonText(*t);

  for (int id : GetTabGeneralLinuxOnlyControls()) EXPECT_FALSE(Shown(id)) << id;
  for (int id : GetTabGeneralMouseControls()) EXPECT_FALSE(Shown(id)) << id;
  EXPECT_FALSE(Shown(IDC_GENERAL_SHOW_VNC_PASSWORD));
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_SSH_PORT)->GetValue(), "9000");
  // The port is displayed for information only on a Windows terminal: the edit has a value but
  // cannot be changed.
  EXPECT_FALSE(Enabled(IDC_GENERAL_SSH_PORT));
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_NTP_SERVER)->GetValue(), "ntp1.corp.example");
  for (int id : GetTabGeneralLinuxOptionControls()) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(page_->GetForm().kiosk, kKioskUnchecked);
  EXPECT_TRUE(Enabled(IDC_GENERAL_DISABLE_USB_DISK));

  gui_test::SaveScreenshot(frame_, "tabgeneral-windows");

  Type(IDC_GENERAL_NTP_SERVER, "ntp9.corp.example");
  Click(IDC_GENERAL_DISABLE_OPTICAL_DISK);
  EXPECT_EQ(ChangeNotices(), 2);
  Load(t, 0);
  std::string expected = before;
  // The edit showed only the name before the comma, and the store must keep what follows it. The
  // pattern is 19 characters long: the quote, the 17 of the name and the comma. Were it not found,
  // replace would throw out_of_range and the test would fail.
  expected.replace(expected.find("\"ntp1.corp.example,"), 19, "\"ntp9.corp.example,");
  expected.replace(expected.find("\"disable_opticaldisk\":\t\"0\""), 26, "\"disable_opticaldisk\":\t\"1\"");
  EXPECT_EQ(JsonText(*t), expected);
}

TEST_F(TabGeneralGui, FrenchCaptionsFit) {
  // The page from SetUp already has English captions, so the switch of language needs a new page
  // to show any effect.
  SetInterfaceLanguage(kLanguageFrench);
  MakePage();
  tree_->SetAdministrator(true);
  Select(MakeLinux(4002));
  EXPECT_EQ(Control<wxStaticText>(IDC_GENERAL_HOSTNAME_LABEL)->GetLabel(), wxString::FromUTF8("Nom d'hôte :"));
  // The page gets the room it asks for, and every caption the width it
  // needs.
  EXPECT_GE(page_->GetSize().x, page_->GetBestSize().x);
  EXPECT_GE(page_->GetSize().y, page_->GetBestSize().y);
  for (const DialogItemLabel& label : CTabGeneralRules::CaptionRows()) {
    auto* control = dynamic_cast<wxControl*>(page_->FindPageControl(label.controlId));
    ASSERT_NE(control, nullptr) << label.controlId;
    // Model 4002 hides the mouse controls, and the width of a hidden caption says nothing about
    // the layout.
    if (!control->IsShown()) continue;
    // A control narrower than its best size would cut its caption off.
    EXPECT_GE(control->GetSize().x, control->GetBestSize().x) << label.controlId;
  }
  gui_test::SaveScreenshot(frame_, "tabgeneral-linux-fr");
}

TEST_F(TabGeneralGui, SmallContainerScrollsThePage) {
  tree_->SetAdministrator(true);
  Select(MakeLinux(3));
  // Low enough that the page cannot show all its rows, which the virtual height check below
  // confirms before the scrolling is tried.
  frame_->SetSize(wxSize(760, 420));
  frame_->Layout();
  Pump();
  // Relies on the scrolled area being the first child of the page. Another window in that place
  // gives null and ends the test at the assertion.
  auto* area = dynamic_cast<wxScrolledWindow*>(page_->GetChildren().GetFirst()->GetData());
  ASSERT_NE(area, nullptr);
  EXPECT_GT(area->GetVirtualSize().y, area->GetClientSize().y);
  // The last control can be scrolled to.
  area->Scroll(0, area->GetVirtualSize().y);
  // Scroll counts in scroll units, not pixels, so the pixel height passed to it overshoots and the
  // area stops at its end.
  Pump();
  // Both rectangles are in screen coordinates; positions relative to the parents would have
  // different origins and could not be compared.
  const wxRect url = Control<wxTextCtrl>(IDC_GENERAL_SERVER_URL)->GetScreenRect();
  const wxRect shown = area->GetScreenRect();
  EXPECT_GE(url.GetTop(), shown.GetTop());
  EXPECT_LE(url.GetBottom(), shown.GetBottom());
  gui_test::SaveScreenshot(frame_, "tabgeneral-linux-small");
}

TEST_F(TabGeneralGui, ShowButtonIsForAdministratorsOnly) {
  tree_->SetAdministrator(false);
  Select(MakeLinux(3));
  EXPECT_FALSE(Shown(IDC_GENERAL_SHOW_VNC_PASSWORD));
  // Even a click that reaches the page shows nothing.
  Click(IDC_GENERAL_SHOW_VNC_PASSWORD);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(TabGeneralGui, TerminalNotReadYetShowsPageResetAndDisabled) {
  // The configuration tree is filled as usual and only the status bit is cleared, so the blank
  // controls show that the page goes by the bit and not by the content.
  auto unread = MakeLinux(3);
  unread->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
  CConfigurationTerminal* t = Select(std::move(unread));
  const std::string before = TclText(*t);
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_HOSTNAME)->GetValue(), "");
  EXPECT_EQ(Control<wxChoice>(IDC_GENERAL_KEYMAP)->GetCount(), 0u);
  EXPECT_FALSE(Enabled(IDC_GENERAL_HOSTNAME));
  EXPECT_FALSE(Enabled(IDC_GENERAL_DISABLE_USB_DISK));
  // A change that reaches a disabled page stores nothing.
  Type(IDC_GENERAL_DOMAIN, "x.example");
  // The edit did raise its text event, but a page that edits nothing must not pass it on.
  EXPECT_EQ(ChangeNotices(), 0);
  // The controls are blank here. A store that did not look at the status bit would write those
  // blanks over the values in the tree.
  Load(t, 0);
  EXPECT_EQ(TclText(*t), before);
}

TEST_F(TabGeneralGui, HiddenMouseAndHdmiFollowTheModel) {
  CConfigurationTerminal* t = Select(MakeLinux(4002));
  for (int id : GetTabGeneralMouseControls()) EXPECT_FALSE(Shown(id)) << id;
  EXPECT_TRUE(Enabled(IDC_GENERAL_HDMI_SOUND));
  Click(IDC_GENERAL_HDMI_SOUND);
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "basic", "defaultsnd_hdmi", 1), "true");
  // The mouse values were not touched.
  EXPECT_EQ(GetConfigValue(*t, "basic", "mouse", 1), "PS2");
}

TEST_F(TabGeneralGui, StoredValuesAreShownAndKeptAsStored) {
  CConfigurationTerminal* t = Select(MakeLinux(3, "linux-os6-quirks.json"));
  const std::string before = JsonText(*t);
  // The load shows what is stored, characters the edits refuse included,
  // and reports nothing.
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_NTP_SERVER)->GetValue(), "ntp1.corp.example ntp2.corp.example");
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_SNMP_COMMUNITY)->GetValue(), "read only");
  // With this fixture the page shows the name the terminal object carries, whereas the TCL
  // fixture's own name wins over it in the first test.
  EXPECT_EQ(Control<wxTextCtrl>(IDC_GENERAL_HOSTNAME)->GetValue(), "qt-reported");
  // The stored keymap is not among the entries, so nothing is selected. The kiosk buttons below
  // are all off for the same reason: the stored value matches none of them.
  EXPECT_EQ(Control<wxChoice>(IDC_GENERAL_KEYMAP)->GetSelection(), wxNOT_FOUND);
  for (int id : {IDC_GENERAL_KIOSK_NOTHING, IDC_GENERAL_KIOSK_SHUTDOWN, IDC_GENERAL_KIOSK_RESTART}) {
    EXPECT_FALSE(Control<wxRadioButton>(id)->GetValue()) << id;
  }
  EXPECT_EQ(ChangeNotices(), 0);

  // A change elsewhere stores that change only: the values the controls
  // could not show stay as they were.
  Type(IDC_GENERAL_DOMAIN, "corp2.example");
  EXPECT_EQ(ChangeNotices(), 1);
  Load(t, 0);
  std::string expected = before;
  // The quotes on both sides make this the whole value, 14 characters with them, so
  // "ntp1.corp.example" cannot match.
  expected.replace(expected.find("\"corp.example\""), 14, "\"corp2.example\"");
  EXPECT_EQ(JsonText(*t), expected);
  EXPECT_EQ(t->m_sshPortChanged, 0);
  EXPECT_EQ(t->m_vncPasswordChanged, 0);
}

TEST_F(TabGeneralGui, TypedCharactersAreFilteredAndStoredOnesKept) {
  CConfigurationTerminal* t = Select(MakeLinux(3, "linux-os6-quirks.json"));
  auto* community = Control<wxTextCtrl>(IDC_GENERAL_SNMP_COMMUNITY);
  // The simulator sends real key events to whatever window has the focus, so the frame must be in
  // front and the edit focused before any key is sent.
  frame_->Raise();
  community->SetFocus();
  community->SetInsertionPointEnd();
  Pump();
  wxUIActionSimulator sim;
  sim.Text(" 2");
  // Counts the calls of the condition as a way out: with the text unchanged, the 301st call ends
  // the wait, so a display without keyboard input leads to the skip below instead of a hang.
  int rounds = 0;
  PumpUntil([&] { return community->GetValue() != "read only" || ++rounds > 300; });
  Pump();
  if (community->GetValue() == "read only") GTEST_SKIP() << "the edit took no keyboard input on this display";
  // The typed blank is refused, the stored one stays.
  EXPECT_EQ(community->GetValue(), "read only2");
  // The caret stands after the typed digit, at the end of the 10 characters. Had the filter
  // rewritten the text without restoring the caret, it would be elsewhere.
  EXPECT_EQ(community->GetInsertionPoint(), 10);
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "network", "snmp_community_ro", 1), "read only2");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
