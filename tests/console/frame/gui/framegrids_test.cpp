// The property grids of a terminal frame's view under Xvfb: the General
// grid on a terminal's real configuration (information, the seven
// settings, the change notice, the stores and when they may happen), the
// Display and Network placeholder grids. Screenshots are saved under the
// build folder for review.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <memory>
#include <string>

#include "console/frame/hxpropertygeneral.h"
#include "console/frame/hxpropertyplaceholders.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using tabgeneral_test::ConfigText;
using tabgeneral_test::Replaced;
using Terminal = tabgeneral_test::FixtureTerminal;

// The item's value as text (a text item's own value, not its shown text).
std::string Text(wxPropertyGrid* grid, const char* name) {
  wxPGProperty* p = grid->GetPropertyByName(name);
  if (!p) return "<missing>";
  if (p->GetValue().GetType() == "string") return p->GetValue().GetString().utf8_string();
  return p->GetValueAsString().utf8_string();
}

// A terminal frame as the frame would hold it: its view's tabs (the three
// grids) and the answer to a grid's change notice, which sets the
// terminal's ConfigChanged bit.
class FrameGridsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("console_frame_gui_tests");
    InstallLabelTable();
    SetInterfaceLanguage(9);
  }
  static void TearDownTestSuite() { EndWxForTests(); }

  void SetUp() override {
    term_ = tabgeneral_test::MakeFixtureTerminal("linux-os4.tcl", CONFIG_TYPE_TERMINAL_LINUX, 3);
    term_.t->m_uptime = "3 days, 04:12";
    term_.t->m_sshInfos = "SSH-2.0-OpenSSH_9.2";
    term_.t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);

    frame_ = new wxFrame(nullptr, wxID_ANY, "Harbix terminal frame", wxPoint(20, 20), wxSize(560, 620));
    frame_->Bind(wxEVT_HX_PROPERTY_CHANGED, [this](wxCommandEvent& e) {
      ++notices_;
      EXPECT_EQ(e.GetInt(), kPropertyChangedCode);
      if (e.GetId() >= 0 && e.GetId() <= 1000) term_.t->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    });
    tabs_ = new wxNotebook(frame_, wxID_ANY);
    general_ = AddGrid(new CHxPropertyGeneral(MakeParent()), "General");
    display_ = AddGrid(new CHxPropertyDisplay(MakeParent()), "Display");
    network_ = AddGrid(new CHxPropertyNetwork(MakeParent()), "Network");
    frame_->Show();
    Pump();
  }
  void TearDown() override {
    frame_->Destroy();
    Pump();
  }

  wxWindow* MakeParent() { return tabs_; }
  template <class Grid>
  Grid* AddGrid(Grid* grid, const char* label) {
    grid->m_notifyWindow = frame_;
    grid->SetPropListFont();
    grid->InitPropList();
    tabs_->AddPage(grid, label);
    return grid;
  }

  // A change as the user's edit makes it (validated, with the grid's
  // change event).
  void Edit(const char* name, const wxString& value) {
    ASSERT_TRUE(general_->ChangePropertyValue(name, value)) << name;
    Pump(3);
  }

  Terminal term_;
  wxFrame* frame_ = nullptr;
  wxNotebook* tabs_ = nullptr;
  CHxPropertyGeneral* general_ = nullptr;
  CHxPropertyDisplay* display_ = nullptr;
  CHxPropertyNetwork* network_ = nullptr;
  int notices_ = 0;
};

TEST_F(FrameGridsGui, GeneralShowsTheTerminalAndStoresOnlyItsEdits) {
  // Built: every editable item disabled until a load.
  for (const char* name : {"Hostname", "Domain", "VNCPassword", "ListenPort", "Kiosk", "Keyboard", "Language"})
    EXPECT_FALSE(general_->GetPropertyByName(name)->IsEnabled()) << name;
  EXPECT_TRUE(general_->IsCreated());

  EXPECT_EQ(general_->LoadConfig(term_.t.get(), 0), 0);
  Pump();
  EXPECT_EQ(Text(general_, "TerminalType"), term_.t->GetModelName() + " [4.2]");
  EXPECT_EQ(Text(general_, "IPAddress"), "10.0.0.1");
  EXPECT_EQ(Text(general_, "CommPort"), "22");
  EXPECT_EQ(Text(general_, "UpTime"), "3 days, 04:12");
  EXPECT_EQ(Text(general_, "SSHInfo"), "SSH-2.0-OpenSSH_9.2");
  EXPECT_EQ(Text(general_, "MACAddress"), "00:11:22:33:44:01");
  EXPECT_EQ(Text(general_, "SerialNumber"), "SN-1");
  EXPECT_EQ(Text(general_, "Hostname"), "qt-accueil-01");
  EXPECT_EQ(Text(general_, "Domain"), "corp.example");
  EXPECT_EQ(Text(general_, "VNCPassword"), "S3cr3t-vnc");
  EXPECT_EQ(Text(general_, "ListenPort"), "22");
  EXPECT_EQ(Text(general_, "Kiosk"), "Restart");
  EXPECT_EQ(Text(general_, "Keyboard"), "French (France)");
  EXPECT_EQ(Text(general_, "Language"), "French (France)");
  EXPECT_EQ(general_->GetPropertyByName("Keyboard")->GetChoices().GetCount(), 11u);
  for (const char* name : {"Hostname", "Kiosk", "Language"})
    EXPECT_TRUE(general_->GetPropertyByName(name)->IsEnabled()) << name;
  for (const char* name : {"TerminalType", "SerialNumber"})
    EXPECT_FALSE(general_->GetPropertyByName(name)->IsEnabled()) << name;
  EXPECT_FALSE(general_->IsAnyModified());
  gui_test::SaveScreenshot(general_, "frame-general-grid");

  // An edit reports the change: the frame sets ConfigChanged.
  Edit("Domain", "lab.example");
  Edit("Kiosk", "Nothing to do");
  EXPECT_EQ(notices_, 2);
  EXPECT_TRUE(term_.t->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  gui_test::SaveScreenshot(general_, "frame-general-grid-edited");

  // The next status check stores exactly the edits.
  general_->LoadConfig(term_.t.get(), 0);
  const std::string stored = Replaced(
      term_.fixture, {{"kioskctrlaltdel 2", "kioskctrlaltdel 0"}, {"domain corp.example", "domain lab.example"}});
  EXPECT_EQ(ConfigText(*term_.t, term_.json), stored);
  EXPECT_EQ(Text(general_, "Domain"), "lab.example");

  // While an operation holds the terminal nothing is stored; afterwards the
  // pending edit is.
  term_.t->SetStatusBit(STATUS_BIT_BUSY, 1);
  Edit("ListenPort", "2200");
  general_->LoadConfig(term_.t.get(), 0);
  EXPECT_EQ(ConfigText(*term_.t, term_.json), stored);
  EXPECT_EQ(term_.t->m_sshPortChanged, 0);
  term_.t->SetStatusBit(STATUS_BIT_BUSY, 0);
  general_->LoadConfig(term_.t.get(), 1);
  EXPECT_EQ(ConfigText(*term_.t, term_.json), Replaced(stored, {{"sshd_port 22\n", "sshd_port 2200\n"}}));
  EXPECT_EQ(term_.t->m_sshPortChanged, 1);

  // Without the configuration loaded the editable items are disabled.
  term_.t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
  general_->LoadConfig(term_.t.get(), 1);
  EXPECT_FALSE(general_->GetPropertyByName("Domain")->IsEnabled());
}

TEST_F(FrameGridsGui, AFrameOpenedOnAChangedTerminalLoadsBeforeItStores) {
  term_.t->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  // The frame closing before any load: the grid's empty values stay out.
  general_->LoadConfig(term_.t.get(), 1);
  EXPECT_EQ(ConfigText(*term_.t, term_.json), term_.fixture);
  EXPECT_EQ(Text(general_, "Hostname"), "");
  // The first status check shows the terminal's values and writes nothing.
  general_->LoadConfig(term_.t.get(), 0);
  EXPECT_EQ(Text(general_, "Hostname"), "qt-accueil-01");
  EXPECT_EQ(ConfigText(*term_.t, term_.json), term_.fixture);
  // Later checks store, and only what changed.
  general_->LoadConfig(term_.t.get(), 0);
  EXPECT_EQ(ConfigText(*term_.t, term_.json), term_.fixture);
  Edit("Keyboard", "Belge");
  general_->LoadConfig(term_.t.get(), 0);
  EXPECT_EQ(ConfigText(*term_.t, term_.json), Replaced(term_.fixture, {{"keymap fr", "keymap be"}}));
}

TEST_F(FrameGridsGui, OnlyLinuxTerminalsReachTheGrids) {
  Terminal windows =
      tabgeneral_test::MakeFixtureTerminal("windows.json", CONFIG_TYPE_TERMINAL_WINDOWS, WINDOWS_TERMINAL_MODEL);
  EXPECT_EQ(general_->LoadConfig(windows.t.get(), 0), CONFIG_TYPE_TERMINAL_WINDOWS);
  EXPECT_EQ(Text(general_, "Hostname"), "");
  EXPECT_EQ(Text(general_, "TerminalType"), "");
}

TEST_F(FrameGridsGui, AGridWithoutNotificationWindowStillTellsItsOwner) {
  general_->m_notifyWindow = nullptr;
  general_->LoadConfig(term_.t.get(), 0);
  int changed = 0;
  tabs_->Bind(wxEVT_PG_CHANGED, [&](wxPropertyGridEvent&) { ++changed; });
  Edit("Hostname", "qt-accueil-09");
  EXPECT_EQ(notices_, 0);
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(term_.t->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
}

TEST_F(FrameGridsGui, PasswordIsMaskedAndAPortOutsideTheRangeIsRefused) {
  general_->LoadConfig(term_.t.get(), 0);
  wxPGProperty* password = general_->GetPropertyByName("VNCPassword");
  EXPECT_TRUE(password->GetAttribute(wxPG_STRING_PASSWORD).GetBool());
  EXPECT_EQ(password->GetDisplayedString().Find("S3cr3t"), wxNOT_FOUND);
  EXPECT_EQ(password->GetValueAsString().Find("S3cr3t"), wxNOT_FOUND);
  // Typing is limited to digits; a value set otherwise is checked at the
  // store, which keeps the stored port and shows it again.
  EXPECT_NE(general_->GetPropertyByName("ListenPort")->GetValidator(), nullptr);
  for (const char* port : {"22a", "70000", "0"}) {
    Edit("ListenPort", port);
    general_->LoadConfig(term_.t.get(), 0);
    EXPECT_EQ(Text(general_, "ListenPort"), "22") << port;
    EXPECT_EQ(ConfigText(*term_.t, term_.json), term_.fixture) << port;
    EXPECT_EQ(term_.t->m_sshPortChanged, 0);
  }
}

TEST_F(FrameGridsGui, EnableGroupItemsTouchesOnlyDirectEditableItems) {
  wxPGProperty* group = network_->Append(new wxPropertyCategory("Test group"));
  wxPGProperty* editable = network_->AppendIn(group, new wxStringProperty("Editable"));
  wxPGProperty* info = network_->AppendIn(group, new wxStringProperty("Information"));
  info->SetClientData(reinterpret_cast<void*>(kInformationItem));
  wxPGProperty* nested = network_->AppendIn(group, new wxPropertyCategory("Nested group"));
  wxPGProperty* deep = network_->AppendIn(nested, new wxStringProperty("Deep"));

  EnableGroupItems(network_, group, false);
  EXPECT_FALSE(editable->IsEnabled());
  EXPECT_TRUE(info->IsEnabled());
  EXPECT_TRUE(deep->IsEnabled());
  network_->EnableProperty(info, false);
  EnableGroupItems(network_, group, true);
  EXPECT_TRUE(editable->IsEnabled());
  EXPECT_FALSE(info->IsEnabled());
}

TEST_F(FrameGridsGui, PlaceholderGridsShowTheirFixedItems) {
  for (unsigned n = 1; n <= 6; ++n)
    EXPECT_EQ(Text(display_, wxString::Format("Desktop name %u", n).utf8_string().c_str()), std::to_string(n));
  EXPECT_EQ(display_->GetPropertyByName("Desktop name 7"), nullptr);
  EXPECT_EQ(Text(display_, "Graphic resolution"), "1600 x 900 pixels");
  EXPECT_EQ(Text(display_, "Image path"), "/config/bg7.png");
  EXPECT_EQ(Text(network_, "Mode"), "Dynamic (DHCP)");
  EXPECT_EQ(Text(network_, "IP Address"), "192.168.0.1");

  EXPECT_EQ(display_->LoadConfig(term_.t.get(), 0), 0);
  EXPECT_EQ(network_->LoadConfig(term_.t.get(), 1), 0);
  EXPECT_EQ(Text(network_, "IP Address"), "192.168.0.1");
  EXPECT_EQ(ConfigText(*term_.t, term_.json), term_.fixture);

  tabs_->SetSelection(1);
  Pump();
  gui_test::SaveScreenshot(display_, "frame-display-grid");
  tabs_->SetSelection(2);
  Pump();
  gui_test::SaveScreenshot(network_, "frame-network-grid");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
