// The Citrix page under Xvfb, alone on a frame beside a fleet tree: a
// terminal is loaded, its lists edited through their dialogs (run modally
// and answered from a queued call), rows deleted after the question and
// moved, a store logo chosen (the file dialog replaced by a chooser), and
// the store checked against the configuration. The COM port and USB rule
// dialogs are driven on their own too. Screenshots of the page and both
// dialogs are saved under the build folder for review.
#include "console/ui/tabs/tabicasettings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/termenvironment.h"
#include "console/ui/comportdlg.h"
#include "console/ui/icausbdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/wfclientparamdlg.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;

// Reads the bytes unchanged, which the comparison of the copied logo needs, as its content
// includes line end characters. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One folder path for the whole suite, returned by reference so that StartWorkFolder can fill it.
// Picture reads it in each test and EndWorkFolder gets it at the end.
std::string& WorkFolder() {
  static std::string folder;
  return folder;
}

// Like the helper of the General page, but with a choice of id and MAC address, and with the model
// fixed at 3. The fixtures come from the "tabica" set, so "linux-os4.tcl" here is looked up apart
// from the file of the same name used there.
std::unique_ptr<CConfigurationTerminalLinux> MakeLinux(DWORD id, const std::string& mac,
                                                       const std::string& fixture = "linux-os4.tcl") {
  auto t = std::make_unique<CConfigurationTerminalLinux>(id, "Accueil " + std::to_string(id), mac, "", "",
                                                         inet_addr("10.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
                                                         "", 22, "SN-1", 3, 4, 2);
  std::string err;
  const std::string text = tabgeneral_test::ReadFixture(fixture, "tabica");
  const int ok = fixture.ends_with(".json") ? SetConfigTreeFromJSON(&err, t->GetConfigTree(), text)
                                            : SetConfigTreeFromTCL(&err, t->GetConfigTree(), text);
  EXPECT_EQ(ok, 1) << err;
  t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  return t;
}

// The same date goes into each text, so two texts differ only where the configuration does.
std::string TclText(const CConfigurationTerminal& t) {
  std::string err;
  return WriteTCLConfiguration(&err, t.GetConfigTree(), "\n", tabgeneral_test::kDate);
}

// Fixture that runs the page without a person at the screen: questions are answered from answer_,
// the file dialog is replaced by chosen_, and message texts are collected in shown_. A test adds a
// terminal, selects it, edits the lists and stores with Load and direction 0.
class TabICASettingsGui : public tabs_test::PageFrameTest {
 protected:
  static void SetUpTestSuite() {
    StartPageSuite("tabicasettings_gui_tests");
    // Done once before the first test, since the pictures that the logo tests write need the
    // folder.
    tabs_test::StartWorkFolder(WorkFolder(), "/tmp/harbix-tabica-XXXXXX");
  }
  static void TearDownTestSuite() { tabs_test::EndWorkFolder(WorkFolder()); }

  void SetUp() override {
    OpenFrame("TabICASettingsGui");
    page_ = new CTabICASettings();
    ASSERT_NO_FATAL_FAILURE(AddPage(page_));
    // Stands for the message box: the text is kept as "caption: text" and answer_ is returned as
    // the button pressed. The member is read at the time of the question, so a test can answer No
    // to one click and Yes to the next.
    page_->SetMessageFunction([this](wxWindow*, const CDialogMessage& m) {
      shown_.push_back(m.caption + ": " + m.text);
      return answer_;
    });
    // Also read at call time; a test sets chosen_ before it clicks the browse button.
    page_->SetChooseFileFunction([this](wxWindow*, const std::string&) { return chosen_; });
    ShowFrame();
  }
  void TearDown() override { CloseFrame(); }

  // Gives the terminal to the tree and returns its item, which Select turns back into a pointer.
  // After this call the tree is the owner.
  wxTreeItemId Add(std::unique_ptr<CConfigurationTerminal> terminal) {
    return tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
  }
  // The item must belong to a terminal: for another object the cast gives null, and Load uses the
  // pointer at once.
  CConfigurationTerminal* Select(const wxTreeItemId& item) {
    tree_->SelectAndShow(item);
    auto* t = dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
    Load(t, 1);
    return t;
  }
  void Load(CConfigurationTerminal* t, int direction) {
    if (t->GetType() == CONFIG_TYPE_TERMINAL_LINUX)
      page_->LoadConfigTerminalLinux(t, direction);
    else
      page_->LoadConfigTerminalWindows(t, direction);
    container_->Layout();
    Pump();
  }
  bool Enabled(int id) {
    wxWindow* w = page_->FindWindow(id);
    return w != nullptr && w->IsThisEnabled();
  }
  void Click(int id) { tabs_test::ClickControl(page_, id); }
  std::string Text(int id) { return dynamic_cast<wxTextCtrl*>(page_->FindWindow(id))->GetValue().utf8_string(); }
  // Selects one row of a list as the user's click does.
  static void SelectRow(CListCtrlEx* list, int row) {
    // Sets the state of every row, so an earlier selection is cleared and exactly one row is left
    // selected. The pump lets the page bring its buttons into line with the selection.
    for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemSelected(i, i == row);
    Pump();
  }
  std::string Picture(const std::string& name, const std::string& bytes) {
    const std::string path = WorkFolder() + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is handed out. A second call with the same name overwrites the file, which
    // the logo test uses for "Brand.PNG".
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  CTabICASettings* page_ = nullptr;
  std::vector<std::string> shown_;
  // Yes unless a test says otherwise, so deletions go through by default.
  int answer_ = IDYES;
  std::string chosen_;
};

TEST_F(TabICASettingsGui, LoadShowsTheListsAndAnUnchangedStoreWritesNothing) {
  CConfigurationTerminal* t = Select(Add(MakeLinux(1, "00:11:22:33:44:01")));
  const std::string before = TclText(*t);
  EXPECT_EQ(Text(IDC_ICA_STORE_URL), "https://store.example.com/Citrix/Store/discovery");
  EXPECT_EQ(Text(IDC_ICA_STORE_LOGO), "/config/logo_store.png");
  CListCtrlClientDrives* drives = page_->Drives();
  // Fatal, because the rows are read right after it.
  ASSERT_EQ(drives->GetItemCount(), 2);
  EXPECT_EQ(drives->GetItemText(0, 0), "C");
  EXPECT_EQ(drives->GetItemText(0, 2), "Authorized");
  EXPECT_EQ(drives->GetItemText(0, 3), "On demand");
  EXPECT_EQ(drives->GetItemText(0, 4), "*");
  EXPECT_EQ(drives->GetItemText(1, 3), "None");  // no write access stored
  EXPECT_EQ(drives->GetItemText(1, 4), "");
  ASSERT_EQ(page_->UsbRules()->GetItemCount(), 3);
  EXPECT_EQ(page_->UsbRules()->GetItemText(1, 4), "046D");  // as stored
  EXPECT_EQ(page_->ComPorts()->GetItemText(1, 0), "4");
  EXPECT_EQ(page_->Parameters()->GetItemText(0, 1), "(User Profile)");
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(page_->FindWindow(IDC_ICA_LOGOFF_REBOOT))->GetValue());
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(page_->FindWindow(IDC_ICA_HDX_ON))->GetValue());
  // Nothing selected: only the add buttons act.
  EXPECT_TRUE(Enabled(IDC_ICA_ADD_DRIVE));
  EXPECT_FALSE(Enabled(IDC_ICA_EDIT_DRIVE));
  EXPECT_FALSE(Enabled(IDC_ICA_RULE_UP));
  SelectRow(page_->UsbRules(), 2);
  EXPECT_TRUE(Enabled(IDC_ICA_RULE_UP));
  // Row 2 is the last of three rules, so it can move up but not down.
  EXPECT_FALSE(Enabled(IDC_ICA_RULE_DOWN));
  EXPECT_EQ(ChangeNotices(), 0);  // a selection is no change
  gui_test::SaveScreenshot(frame_, "tabicasettings-linux");

  // Must run before any edit. The rule still shown as "046D" also stays in upper case in the text,
  // although an edited rule list is stored in lower case.
  Load(t, 0);
  EXPECT_EQ(TclText(*t), before);

  // The client drive box governs the drive list.
  Load(t, 1);
  // The box was ticked, so this click clears it: the list is greyed with its buttons, and "Off" is
  // what the store writes.
  Click(IDC_ICA_CLIENT_DRIVE);
  EXPECT_FALSE(Enabled(IDC_ICA_DRIVES));
  EXPECT_FALSE(Enabled(IDC_ICA_ADD_DRIVE));
  EXPECT_EQ(ChangeNotices(), 1);
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "ica/client", "ClientDrive", 1), "Off");
}

TEST_F(TabICASettingsGui, ListsAreEditedThroughTheirDialogs) {
  CConfigurationTerminal* t = Select(Add(MakeLinux(2, "00:11:22:33:44:02")));

  // A COM port: the dialog offers the ports 1 and 3.
  dialog_test::WhenModal<CComPortDlg>([](CComPortDlg& dialog) {
    auto* ports = dynamic_cast<wxChoice*>(dialog.FindWindow(IDC_COMPORT_PORT));
    EXPECT_EQ(ports->GetCount(), 2u);
    // OK stays off until there is a port and a device; it is checked again after both are given.
    EXPECT_FALSE(dialog.FindWindow(IDOK)->IsEnabled());
    // The entries are numbered from 0, so entry 1 is the second free port, number 3.
    dialog_test::ChooseEntry(ports, 1);
    dialog_test::Type(&dialog, IDC_COMPORT_DEVICE, "/dev/ttyACM0");
    EXPECT_TRUE(dialog.FindWindow(IDOK)->IsEnabled());
    dialog_test::Press(&dialog, IDOK);
  });
  // The dialog runs modally inside this click, which returns only once the dialog is closed. The
  // answers therefore have to be queued before it, or the test would wait here.
  Click(IDC_ICA_ADD_PORT);
  ASSERT_EQ(page_->ComPorts()->GetItemCount(), 3);
  // The new port is appended as the last row and not sorted in by number: the list now reads 2, 4,
  // 3.
  EXPECT_EQ(page_->ComPorts()->GetItemText(2, 0), "3");

  // A USB rule: typed digits past the field's length and letters past "f"
  // do not stay; the new rule is the bottom row.
  dialog_test::WhenModal<CICAUsbDlg>([](CICAUsbDlg& dialog) {
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(dialog.FindWindow(IDC_ICAUSB_ALLOW))->GetValue());
    dialog_test::ChooseRadio(&dialog, IDC_ICAUSB_DENY);
    dialog_test::Type(&dialog, IDC_ICAUSB_CLASS, "0E");
    // The class field takes two digits, so the third one is dropped and "0E" remains. The vendor
    // field below drops the "G" and keeps "0BD".
    dialog_test::Type(&dialog, IDC_ICAUSB_CLASS, "0E1");
    dialog_test::Type(&dialog, IDC_ICAUSB_VID, "0BDG");
    EXPECT_EQ(dialog_test::ValueOf(&dialog, IDC_ICAUSB_CLASS), "0E");
    EXPECT_EQ(dialog_test::ValueOf(&dialog, IDC_ICAUSB_VID), "0BD");
    dialog_test::Press(&dialog, IDOK);
  });
  Click(IDC_ICA_ADD_RULE);
  ASSERT_EQ(page_->UsbRules()->GetItemCount(), 4);
  EXPECT_EQ(page_->UsbRules()->GetItemText(3, 0), "DENY");
  // The dialog hands its digits back in lower case, whatever was typed.
  EXPECT_EQ(page_->UsbRules()->GetItemText(3, 1), "0e");
  EXPECT_EQ(page_->UsbRules()->GetItemText(3, 4), "0bd");

  // The top rule moves down one place.
  SelectRow(page_->UsbRules(), 0);
  Click(IDC_ICA_RULE_DOWN);
  // The selection moves with the rule from row 0 to row 1, so that another click would move the
  // same rule again.
  EXPECT_EQ(page_->UsbRules()->GetSelectedItem(), 1);
  EXPECT_EQ(page_->UsbRules()->GetItemText(1, 6), "0110");

  // A drive is deleted after the question, and nothing when the answer is No.
  SelectRow(page_->Drives(), 1);
  // The first click asks and deletes nothing, the second asks again and deletes. Both questions
  // are in shown_, which makes 2.
  answer_ = IDNO;
  Click(IDC_ICA_DELETE_DRIVE);
  EXPECT_EQ(page_->Drives()->GetItemCount(), 2);
  answer_ = IDYES;
  Click(IDC_ICA_DELETE_DRIVE);
  EXPECT_EQ(page_->Drives()->GetItemCount(), 1);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1], "Confirmation: Remove selected drive(s) ?");

  // A port is edited: its number stays.
  SelectRow(page_->ComPorts(), 0);
  dialog_test::WhenModal<CComPortDlg>([](CComPortDlg& dialog) {
    EXPECT_FALSE(dialog.FindWindow(IDC_COMPORT_PORT)->IsEnabled());
    EXPECT_EQ(dynamic_cast<wxChoice*>(dialog.FindWindow(IDC_COMPORT_PORT))->GetStringSelection(), "2");
    dialog_test::Type(&dialog, IDC_COMPORT_DEVICE, "/dev/ttyS9");
    dialog_test::Press(&dialog, IDOK);
  });
  Click(IDC_ICA_EDIT_PORT);
  EXPECT_EQ(page_->ComPorts()->GetItemText(0, 1), "/dev/ttyS9");

  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "ica/client", "ComPort2", 1), "/dev/ttyS9");
  EXPECT_EQ(GetConfigValue(*t, "ica/client", "ComPort3", 1), "/dev/ttyACM0");
  // The ports in use are now 2, 3 and 4, and the number stored is the highest of them, not that of
  // the last row, which is 3.
  EXPECT_EQ(GetConfigValue(*t, "ica/client", "LastComPortNum", 1), "4");
  // The deleted drive was H; its variable no longer has a value, while that of drive C is
  // untouched.
  EXPECT_EQ(GetConfigValue(*t, "ica/client", "DriveEnabledH", 1), "");
  EXPECT_EQ(GetConfigValue(*t, "ica/client", "DriveEnabledC", 1), "Yes");
  // Rules are numbered from the bottom of the list upwards. With four rows, the new rule in row 3
  // becomes icausb1, the moved one in row 1 becomes icausb3 and the top row becomes icausb4.
  EXPECT_EQ(GetConfigValue(*t, "ica/usb/icausb1", "action", 1), "DENY");
  EXPECT_EQ(GetConfigValue(*t, "ica/usb/icausb1", "class", 1), "0e");
  EXPECT_EQ(GetConfigValue(*t, "ica/usb/icausb3", "rel", 1), "0110");
  // Loaded as "046D" and not edited itself, yet written in lower case, because a changed list is
  // stored as a whole.
  EXPECT_EQ(GetConfigValue(*t, "ica/usb/icausb4", "vid", 1), "046d");

  // With the four ports used the add dialog says so and adds nothing.
  Load(t, 1);
  // Puts the fourth port straight into the list, without the dialog, so that 1 to 4 are all taken.
  page_->ComPorts()->AddPort(1, "/dev/ttyS0");
  const size_t before = shown_.size();
  // No answer is queued for a dialog this time, so the click has to come back by itself with just
  // the message.
  Click(IDC_ICA_ADD_PORT);
  ASSERT_EQ(shown_.size(), before + 1);
  EXPECT_EQ(shown_.back(), "Information: No ports left");
  EXPECT_EQ(page_->ComPorts()->GetItemCount(), 4);
}

TEST_F(TabICASettingsGui, StoreLogoIsCopiedIntoTheMirror) {
  CConfigurationTerminal* t = Select(Add(MakeLinux(3, "00:11:22:33:44:03")));
  // The file exists, so it is the ";" in the extension that gets it refused, before its content
  // plays any part.
  chosen_ = Picture("brand.jp;g", "x");
  Click(IDC_ICA_BROWSE_LOGO);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], "Error: Bad file format for file 'brand.jp;g'");
  EXPECT_EQ(t->m_storeLogoPending, 0);
  EXPECT_EQ(ChangeNotices(), 0);

  // A text file under an image's name: refused before anything is copied.
  chosen_ = Picture("Brand.PNG", "this is not an image\n");
  Click(IDC_ICA_BROWSE_LOGO);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1], "Error: '" + chosen_ + "' is not a PNG image: its content is not that of a PNG file.");
  // The copy gets a fixed name and the extension of the chosen file with its case kept:
  // "Brand.PNG" becomes "logo_store.PNG", next to the "logo_store.png" the fixture names.
  const std::string mirror = t->GetMirrorFilePath("/config/logo_store.PNG");
  EXPECT_FALSE(std::filesystem::exists(mirror));
  EXPECT_EQ(t->m_storeLogoPending, 0);
  EXPECT_EQ(ChangeNotices(), 0);

  // The PNG signature followed by plain text is accepted, so the check concerns the start of the
  // file and not the whole image. The length 8 is that of the signature.
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + " logo";
  chosen_ = Picture("Brand.PNG", png);
  Click(IDC_ICA_BROWSE_LOGO);
  // Still the two earlier messages: a successful copy is silent.
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(ReadFile(mirror), png);
  // A finished copy must leave no ".part" file beside the logo.
  EXPECT_FALSE(std::filesystem::exists(mirror + ".part"));
  // Set by the copy itself, ahead of the store; both refusals above left it at 0.
  EXPECT_EQ(t->m_storeLogoPending, 1);
  EXPECT_EQ(Text(IDC_ICA_STORE_LOGO), "/config/logo_store.PNG");
  EXPECT_EQ(ChangeNotices(), 1);
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "ica", "store_logo", 1), "/config/logo_store.PNG");
}

TEST_F(TabICASettingsGui, PageThatEditsNothingIsGreyedAndItsButtonsDoNothing) {
  auto unread = MakeLinux(4, "00:11:22:33:44:04");
  // Clearing the bit makes the page treat the terminal as unread, although its tree is filled.
  unread->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
  CConfigurationTerminal* t = Select(Add(std::move(unread)));
  for (int id : {IDC_ICA_STORE_URL, IDC_ICA_BROWSE_LOGO, IDC_ICA_CLIENT_DRIVE, IDC_ICA_DRIVES, IDC_ICA_ADD_DRIVE,
                 IDC_ICA_ADD_RULE, IDC_ICA_ADD_PORT, IDC_ICA_ADD_PARAMETER, IDC_ICA_LOGOFF_NONE, IDC_ICA_HDX_ON})
    EXPECT_FALSE(Enabled(id)) << id;
  chosen_ = Picture("unread.png", "x");
  // The handlers are called directly because a greyed button sends no click. They have to check
  // for themselves that the page edits nothing; a dialog opened here would wait for an answer that
  // nobody queued.
  page_->OnBrowseLogo();
  page_->OnAddPort();
  EXPECT_EQ(t->m_storeLogoPending, 0);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(ChangeNotices(), 0);

  // A Windows terminal keeps no Citrix settings: the page stays greyed.
  auto windows = std::make_unique<CConfigurationTerminalWindows>(
      9, "Accueil W", "00:11:22:33:44:09", "", "", inet_addr("10.0.0.2"), 0, 0, inet_addr("255.255.255.0"), 0, 0, 9000,
      WINDOWS_TERMINAL_MODEL, 10, 0);
  // The bit is set, so the page is greyed because of the kind of terminal and not because it is
  // unread.
  windows->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  Select(Add(std::move(windows)));
  EXPECT_FALSE(Enabled(IDC_ICA_STORE_URL));
  EXPECT_FALSE(Enabled(IDC_ICA_ADD_RULE));
  EXPECT_EQ(page_->UsbRules()->GetItemCount(), 0);
}

// Values the page cannot show stay as stored: a logoff action none of the
// buttons names, and every one of 19 USB rules.
TEST_F(TabICASettingsGui, UnknownValuesAndEveryRuleSurviveAnEdit) {
  CConfigurationTerminal* t = Select(Add(MakeLinux(5, "00:11:22:33:44:05", "linux-os6-quirks.json")));
  for (int id : {IDC_ICA_LOGOFF_NONE, IDC_ICA_LOGOFF_POWEROFF, IDC_ICA_LOGOFF_REBOOT})
    EXPECT_FALSE(dynamic_cast<wxRadioButton*>(page_->FindWindow(id))->GetValue()) << id;
  EXPECT_EQ(page_->UsbRules()->GetItemCount(), 19);
  // A mapping for port 0 is listed as it is stored, although the port dialog has no entry for it.
  EXPECT_EQ(page_->ComPorts()->GetItemText(0, 0), "0");
  Click(IDC_ICA_HDX_ON);
  // The bottom of the 19 rows, which is the rule stored as icausb1.
  SelectRow(page_->UsbRules(), 18);
  Click(IDC_ICA_DELETE_RULE);
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "ica", "logoff_action", 1), "hibernate");
  EXPECT_EQ(GetConfigValue(*t, "ica", "HDXRTME", 1), "true");
  // With the old first rule gone, each remaining rule moves down one number: the former icausb2
  // with "1002" is now icausb1, and the former icausb19 with "1013", 13 being 19 in hexadecimal,
  // is now icausb18.
  EXPECT_EQ(GetConfigValue(*t, "ica/usb/icausb1", "vid", 1), "1002");
  EXPECT_EQ(GetConfigValue(*t, "ica/usb/icausb18", "vid", 1), "1013");
  // The number that fell free must be emptied, or the next load would find the last rule twice.
  EXPECT_EQ(GetConfigValue(*t, "ica/usb/icausb19", "action", 1), "");
  Load(t, 1);
  EXPECT_EQ(page_->UsbRules()->GetItemCount(), 18);
}

// The dialogs on their own, as the page opens them; their screenshots.
TEST_F(TabICASettingsGui, DeviceDialogsShowTheirCaptions) {
  CComPortDlg ports(frame_);
  dialog_test::CMessageLog log;
  log.Attach(ports);
  // One of the four ports is taken, which leaves the 3 entries counted below.
  ports.m_anUsedPorts = {2};
  dialog_test::Open(ports);
  EXPECT_EQ(ports.GetTitle(), "Communication port properties");
  EXPECT_EQ(dialog_test::TextOf(&ports, IDC_COMPORT_PORT_LABEL), "&Port: ");
  EXPECT_EQ(dynamic_cast<wxChoice*>(ports.FindWindow(IDC_COMPORT_PORT))->GetCount(), 3u);
  dialog_test::Type(&ports, IDC_COMPORT_DEVICE, "/dev/ttyS0");
  gui_test::SaveScreenshot(&ports, "comportdlg");
  ports.Hide();

  // A mapping read for port 0: no port selected, OK stays off.
  CComPortDlg zero(frame_);
  // A port set before opening means an edit, so the choice is greyed. As 0 matches no entry, the
  // user could never pick a port, and OK stays off even though a device is given.
  zero.m_nPort = 0;
  zero.m_strDevice = "/dev/ttyS0";
  dialog_test::Open(zero);
  EXPECT_EQ(dynamic_cast<wxChoice*>(zero.FindWindow(IDC_COMPORT_PORT))->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(zero.FindWindow(IDC_COMPORT_PORT)->IsEnabled());
  EXPECT_FALSE(zero.FindWindow(IDOK)->IsEnabled());
  zero.Hide();

  CICAUsbDlg usb(frame_);
  // The case is mixed on purpose: the fields show the values as given, and only OK turns the
  // action into upper case and the digits into lower case.
  usb.m_rule = CICAUsbRule{{"deny", "0A", "", "", "046D", "C52B", ""}};
  dialog_test::Open(usb);
  EXPECT_EQ(usb.GetTitle(), "ICA/USB port");
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(usb.FindWindow(IDC_ICAUSB_DENY))->GetValue());
  EXPECT_EQ(dialog_test::ValueOf(&usb, IDC_ICAUSB_VID), "046D");
  EXPECT_EQ(dialog_test::TextOf(&usb, IDC_ICAUSB_SUBCLASS_LABEL), "Subclass");
  gui_test::SaveScreenshot(&usb, "icausbdlg");
  dialog_test::Press(&usb, IDOK);
  EXPECT_EQ(usb.m_rule, (CICAUsbRule{{"DENY", "0a", "", "", "046d", "c52b", ""}}));
}

}  // namespace

// More USB rules than the page reads: the user is told at the load, the
// rule buttons stay grey, and a store leaves the rules as they are.
TEST_F(TabICASettingsGui, TooManyUsbRulesAreToldAndKept) {
  std::unique_ptr<CConfigurationTerminal> made = MakeLinux(6, "00:11:22:33:44:06");
  // Goes one past the limit, to 2001. The numbers the fixture already uses only get a new action,
  // so the total is still 2001.
  for (unsigned n = 1; n <= kMaxUsbRules + 1; ++n)
    made->GetConfigTree().SetVariable("ica/usb/icausb" + std::to_string(n), "action", "DENY");
  CConfigurationTerminal* t = Select(Add(std::move(made)));
  // The warning comes from the load inside Select, before any button is used.
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(shown_[0].find("Warning: The terminal '"), std::string::npos) << shown_[0];
  EXPECT_NE(shown_[0].find("holds more than 2000 USB redirection rules"), std::string::npos) << shown_[0];
  // The list stops at the limit; the rule beyond it exists only in the configuration.
  EXPECT_EQ(page_->UsbRules()->GetItemCount(), static_cast<int>(kMaxUsbRules));
  // A row with neighbours on both sides: on the first or last one, Up or Down would be grey anyway
  // and the check would prove less.
  SelectRow(page_->UsbRules(), 1);
  for (int id : {IDC_ICA_ADD_RULE, IDC_ICA_EDIT_RULE, IDC_ICA_DELETE_RULE, IDC_ICA_RULE_UP, IDC_ICA_RULE_DOWN})
    EXPECT_FALSE(Enabled(id)) << id;
  const std::string before = TclText(*t);
  // Gives the store something to write, so that keeping the rules is tested in a store that does
  // change the configuration.
  Click(IDC_ICA_HDX_OFF);
  Load(t, 0);
  // The rule that never reached the list must still be there. Writing the 2000 listed rows back
  // would have lost it.
  EXPECT_EQ(GetConfigValue(*t, "ica/usb/icausb2001", "action", 1), "DENY");
  EXPECT_NE(TclText(*t), before);  // the radio button's value only
}

}  // namespace HARBIX_TEST_FILE
