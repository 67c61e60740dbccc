// The Security page under Xvfb, beside a fleet tree: terminals of both
// generations are loaded, the buttons are pressed with the dialogs answered
// by the test, and what the page wrote is read back from the configuration,
// the terminal's folder, its mirror files and its removal list. A
// screenshot of the page is saved under the build folder for review.
#include "console/ui/tabs/tabcertificates.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/termworkdirs.h"
#include "console/ui/staticex.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/treectrlgroupterm.h"
#include "testpaths.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using gui_test::Pump;

// Reads the file whole and unchanged. One that does not open gives an empty string without a
// failure here, so a wrong fixture name shows up later, in what is made of the text.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(HARBIX_SOURCE_DIR) + "/tests/console/ui/data/tabcertificates/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A missing file reads as "", so a match with non-empty content also proves that the file exists.
// Binary mode keeps the "\r\n" line ends that the site exceptions test compares.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixture's extension picks the generation: ".json" gives version 6, m_newGeneration 1 and the
// JSON parser, anything else version 4, 0 and the TCL parser. The id also ends the hardware
// address (id 3 gives 00:11:22:33:55:03), so keep it to one digit and different for terminals of
// one test. With read false the tree is filled all the same, but the loaded bit stays unset.
std::unique_ptr<CConfigurationTerminalLinux> MakeLinux(DWORD id, const std::string& fixture, bool read = true) {
  const bool newer = fixture.ends_with(".json");
  auto t = std::make_unique<CConfigurationTerminalLinux>(
      id, "Secure " + std::to_string(id), "00:11:22:33:55:0" + std::to_string(id), "", "", inet_addr("10.0.0.9"), 0, 0,
      inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-" + std::to_string(id), 3, newer ? 6 : 4, 0);
  t->m_newGeneration = newer ? 1 : 0;
  std::string err;
  const std::string text = Fixture(fixture);
  // Both parsers answer 1 for success. The check is an EXPECT because gtest's ASSERT macros cannot
  // be used in a function that returns a value.
  const int ok = newer ? SetConfigTreeFromJSON(&err, t->GetConfigTree(), text)
                       : SetConfigTreeFromTCL(&err, t->GetConfigTree(), text);
  EXPECT_EQ(ok, 1) << err;
  if (read) t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  return t;
}

// Runs the page with its dialogs replaced by lambdas over the members below. A test sets chosen_,
// typed_ or answer_ first, then calls Press, and afterwards reads messages_ and filters_ to see
// what was asked.
class TabCertificatesGui : public tabs_test::PageFrameTest {
 protected:
  TabCertificatesGui() : PageFrameTest("harbix-certsgui") {}
  static void SetUpTestSuite() { StartPageSuite("tabcertificates_gui_tests"); }

  void SetUp() override {
    // The work folder (and the terminals' folders) below the test's folder.
    OpenFrame("TabCertificatesGui");
    fs::create_directories(root_ + "/temp/HarbixWorkDir");
    // Chosen() writes its files here. An ofstream does not create folders, so without this line
    // those writes would fail silently.
    fs::create_directories(root_ + "/chosen");

    page_ = new CTabCertificates();
    // A fatal failure inside AddPage would otherwise end just that helper, and the set-up would go
    // on with a page that is not in place.
    ASSERT_NO_FATAL_FAILURE(AddPage(page_));
    CTabCertificates::Dialogs dialogs;
    // The text is recorded before the answer is given, so a test can check the question and its
    // effect after a single press.
    dialogs.message = [this](wxWindow*, const CDialogMessage& m) {
      messages_.push_back(m.text);
      return answer_;
    };
    // Each opening of the file chooser leaves its filter behind. An empty filters_ therefore
    // proves that no chooser was opened, whatever chosen_ holds.
    dialogs.chooseFile = [this](const std::string& filter, const std::string&, const std::string&) {
      filters_.push_back(filter);
      return chosen_;
    };
    // An empty typed_ makes the dialog report that nothing was entered; any other text is handed
    // over as it stands.
    dialogs.askText = [this](const std::string&, std::string& text) {
      text = typed_;
      return !typed_.empty();
    };
    dialogs.chooseColor = [](CertsColorRef& color) {
      color = 0x00FF8000;  // blue 255, green 128
      return true;
    };
    page_->SetDialogs(dialogs);
    ShowFrame();
  }

  void TearDown() override { CloseFrame(); }

  // The tree takes ownership of the terminal, so the plain pointer is taken before the move. It is
  // good for as long as the tree keeps the item. The page is loaded here as well, so a test can
  // start on the controls at once.
  CConfigurationTerminalLinux* Select(std::unique_ptr<CConfigurationTerminalLinux> terminal) {
    int changed = -1;
    CConfigurationTerminalLinux* t = terminal.get();
    const wxTreeItemId item = tree_->AddTerminalLinux(0, 1, std::move(terminal), tree_->GetHomeItem(), &changed);
    EXPECT_TRUE(item.IsOk());
    tree_->SelectAndShow(item);
    Load(t, 1);
    return t;
  }
  // Direction 1 shows the configuration in the controls, 0 stores the controls into the
  // configuration. The pump lets pending events run before a test looks at the result.
  void Load(CConfigurationTerminal* t, int direction) {
    page_->LoadConfigTerminalLinux(t, direction);
    container_->Layout();
    Pump();
  }

  // Gives null for an unknown id and also for a control of another class than T.
  template <class T>
  T* Control(int id) {
    return dynamic_cast<T*>(page_->FindWindow(id));
  }
  // A control that does not exist counts as not shown, so a false result does not tell hidden from
  // absent.
  bool Shown(int id) { return page_->FindWindow(id) != nullptr && page_->FindWindow(id)->IsShown(); }
  // Asks for the control's own state: a disabled parent does not make it false.
  bool Enabled(int id) { return page_->FindWindow(id) != nullptr && page_->FindWindow(id)->IsThisEnabled(); }
  // Hands the event straight to the button's handler, which works for a disabled button too; the
  // test of the page that is not editable depends on this. The handler has run, dialogs included,
  // when ProcessEvent returns.
  void Press(int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(page_->FindWindow(id));
    page_->FindWindow(id)->GetEventHandler()->ProcessEvent(event);
    Pump();
  }
  void Click(int id) { tabs_test::ClickControl(page_, id); }
  // SetValue replaces the whole text and, unlike ChangeValue, raises the text event, so the page
  // sees it as an edit by the user.
  void Type(int id, const std::string& text) {
    Control<wxTextCtrl>(id)->SetValue(wxString::FromUTF8(text));
    Control<wxTextCtrl>(id)->SetInsertionPointEnd();
    Pump();
  }
  // A row beyond the list is a fatal failure, but it leaves just this helper; the calling test
  // goes on.
  void SelectRow(int listId, int row) {
    auto* list = Control<wxListCtrl>(listId);
    ASSERT_LT(row, list->GetItemCount());
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump();
  }
  std::vector<std::string> Rows(int listId) {
    std::vector<std::string> rows;
    auto* list = Control<wxListCtrl>(listId);
    for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i).utf8_string());
    return rows;
  }
  // The temporary stream is closed at the end of its statement, so the content is on disk before
  // the path is returned.
  std::string Chosen(const std::string& name, const std::string& content) {
    const std::string path = root_ + "/chosen/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Label(UINT id) { return GetLabelText(kLanguageEnglish, 0, id); }

  CTabCertificates* page_ = nullptr;
  std::vector<int>& commands_ = window_.commands;
  std::vector<std::string> messages_;
  std::vector<std::string> filters_;
  std::string chosen_;
  std::string typed_;
  // Questions are confirmed unless a test sets IDNO.
  int answer_ = IDYES;
};

TEST_F(TabCertificatesGui, NewerTerminalIsShownAndAnUntouchedStoreWritesNothing) {
  CConfigurationTerminalLinux* t = Select(MakeLinux(1, "linux-os6.json"));
  std::string err;
  // Taken after the load, so the comparison at the end is about the store alone.
  const std::string before = WriteJSONConfiguration(&err, t->GetConfigTree(), "\n");
  EXPECT_EQ(page_->GetTabName(), std::string("TabCertificates"));
  EXPECT_EQ(Rows(IDC_CERTS_CA_LIST), (std::vector<std::string>{"corp-root.pem"}));
  EXPECT_EQ(Rows(IDC_CERTS_INT_LIST), (std::vector<std::string>{"corp-int1.pem", "corp-int2.pem"}));
  for (int id : CTabCertificatesRules::IntermediateControls()) EXPECT_TRUE(Shown(id)) << id;
  EXPECT_EQ(Control<wxStaticText>(IDC_CERTS_CA_LABEL)->GetLabel(), Label(757));
  EXPECT_EQ(Control<wxTextCtrl>(IDC_CERTS_KEYSTORE)->GetValue(), "/config/cert/java/trusted.certs");
  EXPECT_EQ(Control<wxTextCtrl>(IDC_CERTS_PORT)->GetValue(), "1888");
  EXPECT_TRUE(Control<wxRadioButton>(IDC_CERTS_ACTION_APPDESKTOP)->GetValue());
  EXPECT_TRUE(Control<wxCheckBox>(IDC_CERTS_COLOR_NONE)->GetValue());
  EXPECT_TRUE(Enabled(IDC_CERTS_KEYSTORE_REMOVE));
  EXPECT_TRUE(Enabled(IDC_CERTS_APPNAME));
  EXPECT_FALSE(Enabled(IDC_CERTS_COLOR));
  EXPECT_FALSE(Enabled(IDC_CERTS_CA_DELETE));  // nothing selected
  SelectRow(IDC_CERTS_CA_LIST, 0);
  EXPECT_TRUE(Enabled(IDC_CERTS_CA_DELETE));

  // Neither the load nor the selection of a row counts as a change, and the store that follows
  // must leave the configuration text identical.
  EXPECT_EQ(ChangeNotices(), 0);
  Load(t, 0);
  EXPECT_EQ(WriteJSONConfiguration(&err, t->GetConfigTree(), "\n"), before);
  gui_test::SaveScreenshot(frame_, "tabcertificates-linux");
}

TEST_F(TabCertificatesGui, OlderTerminalHasOneListAndItsCaption) {
  Select(MakeLinux(2, "linux-os4.tcl"));
  for (int id : CTabCertificatesRules::IntermediateControls()) EXPECT_FALSE(Shown(id)) << id;
  EXPECT_TRUE(Shown(IDC_CERTS_CA_LIST));
  // The older generation has caption 756 where the newer one has 757, as it has no separate list
  // for intermediate certificates.
  EXPECT_EQ(Control<wxStaticText>(IDC_CERTS_CA_LABEL)->GetLabel(), Label(756));
  EXPECT_EQ(Control<wxTextCtrl>(IDC_CERTS_SERVER2)->GetValue(), "sso2.corp.example");
  gui_test::SaveScreenshot(frame_, "tabcertificates-linux-older");
}

TEST_F(TabCertificatesGui, AddedCertificateIsCheckedCopiedListedStoredAndNoLongerRemoved) {
  CConfigurationTerminalLinux* t = Select(MakeLinux(1, "linux-os6.json"));
  // The same name waits for removal under both kinds, so the add below has to tell them apart by
  // kind and not by name alone.
  t->m_certificates.certificates = {{"My_Root.pem", kCertKindCA}, {"My_Root.pem", kCertKindIntermediate}};

  // A name that could not be a plain terminal file: refused, nothing copied.
  chosen_ = Chosen("bad;name.pem", "bad");
  Press(IDC_CERTS_CA_ADD);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], FormatLabelText(kLanguageEnglish, 0, 1091, "bad;name.pem"));
  EXPECT_FALSE(fs::exists(MakePath(t->GetTerminalDir(), "bad;name.pem")));
  EXPECT_EQ(Rows(IDC_CERTS_CA_LIST).size(), 1u);

  // The space becomes an underscore in the copied file, the row and the stored value. The value
  // separates names by spaces, so "My Root.pem" kept as it is would read as two names.
  chosen_ = Chosen("My Root.pem", "first");
  Press(IDC_CERTS_CA_ADD);
  EXPECT_EQ(filters_.back(), "ICA Certificates (*.pem)|*.pem|All files (*.*)|*.*||");
  const std::string local = MakePath(t->GetTerminalDir(), "My_Root.pem");
  EXPECT_EQ(ReadFile(local), "first");
  EXPECT_EQ(Rows(IDC_CERTS_CA_LIST), (std::vector<std::string>{"corp-root.pem", "My_Root.pem"}));
  // No store was called: the add itself has already written the list into the configuration.
  EXPECT_EQ(GetConfigValue(*t, "ica", "rootcertificates", 0), "corp-root.pem My_Root.pem");
  // Only the CA removal of that name goes.
  ASSERT_EQ(t->m_certificates.certificates.size(), 1u);
  EXPECT_EQ(t->m_certificates.certificates[0].second, kCertKindIntermediate);
  EXPECT_GT(ChangeNotices(), 0);

  // The same name again: refused before the local copy is touched.
  messages_.clear();
  chosen_ = Chosen("My_Root.pem", "second");
  Press(IDC_CERTS_CA_ADD);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_[0], FormatLabelText(kLanguageEnglish, 0, 219, "My_Root.pem"));
  EXPECT_EQ(ReadFile(local), "first");
}

TEST_F(TabCertificatesGui, RemovedCertificatesAreAskedListedForTheSendAndStored) {
  CConfigurationTerminalLinux* t = Select(MakeLinux(1, "linux-os6.json"));
  // Row 1 is corp-int2.pem, the second of the two names in the fixture.
  SelectRow(IDC_CERTS_INT_LIST, 1);
  answer_ = IDNO;
  Press(IDC_CERTS_INT_DELETE);
  EXPECT_EQ(messages_, (std::vector<std::string>{Label(220)}));
  EXPECT_EQ(Rows(IDC_CERTS_INT_LIST).size(), 2u);
  EXPECT_TRUE(t->m_certificates.certificates.empty());

  answer_ = IDYES;
  // The row is not selected again: a refused question has to leave the selection in place for this
  // second press.
  Press(IDC_CERTS_INT_DELETE);
  EXPECT_EQ(Rows(IDC_CERTS_INT_LIST), (std::vector<std::string>{"corp-int1.pem"}));
  // The removal is recorded with its kind, and the stored value is shortened by the press itself,
  // without a store.
  ASSERT_EQ(t->m_certificates.certificates.size(), 1u);
  EXPECT_EQ(t->m_certificates.certificates[0].first, "corp-int2.pem");
  EXPECT_EQ(t->m_certificates.certificates[0].second, kCertKindIntermediate);
  EXPECT_EQ(GetConfigValue(*t, "ica", "intcertificates", 0), "corp-int1.pem");
}

TEST_F(TabCertificatesGui, KeyStoreAndQelKeyFileGoToTheMirrorWithTheirFlags) {
  CConfigurationTerminalLinux* t = Select(MakeLinux(1, "linux-os6.json"));
  chosen_ = Chosen("cacerts.jks", "jks bytes");
  // The chosen name cacerts.jks is dropped: the bytes go to the mirror of the fixed path
  // JAVA_KEY_STORE_PATH, which the text box then shows.
  Press(IDC_CERTS_KEYSTORE_BROWSE);
  EXPECT_EQ(ReadFile(t->GetMirrorFilePath(JAVA_KEY_STORE_PATH)), "jks bytes");
  EXPECT_EQ(t->m_javaKeyStorePending, 1);
  EXPECT_EQ(Control<wxTextCtrl>(IDC_CERTS_KEYSTORE)->GetValue(), JAVA_KEY_STORE_PATH);

  // A copy that fails leaves the mirror file as it was.
  chosen_ = root_ + "/chosen/missing";
  Press(IDC_CERTS_KEYSTORE_BROWSE);
  ASSERT_FALSE(messages_.empty());
  // rfind with position 0 tests for a prefix, which leaves the part in parentheses open.
  EXPECT_EQ(messages_.back().rfind("Unable to copy file to terminal config directory (", 0), 0u);
  EXPECT_EQ(ReadFile(t->GetMirrorFilePath(JAVA_KEY_STORE_PATH)), "jks bytes");

  chosen_ = Chosen("qelkey-nm-host.json", "{\"name\":\"q\"}");
  Press(IDC_CERTS_QELKEY_BROWSE);
  EXPECT_EQ(ReadFile(t->GetMirrorFilePath(kQelKeyConfTerminalPath)), "{\"name\":\"q\"}");
  EXPECT_EQ(t->m_keyConfigurationPending, 1);

  // Reset by hand, so that the 1 after the next press comes from the removal and not from the
  // browse before it.
  t->m_keyConfigurationPending = 0;
  Press(IDC_CERTS_QELKEY_REMOVE);
  EXPECT_EQ(t->m_keyConfigurationPending, 1);
  EXPECT_EQ(Control<wxTextCtrl>(IDC_CERTS_QELKEY_FILE)->GetValue(), "");
  EXPECT_FALSE(Enabled(IDC_CERTS_QELKEY_REMOVE));
  Load(t, 0);
  // The key store path outlives the failed second copy, while the removed key file is stored as an
  // empty value.
  EXPECT_EQ(GetConfigValue(*t, "java", "key_store", 0), JAVA_KEY_STORE_PATH);
  EXPECT_EQ(GetConfigValue(*t, "qelkey", "conf_file", 0), "");
}

// A terminal whose configuration is not read shows a reset page: no value
// of the terminal shown before stays, no button acts.
TEST_F(TabCertificatesGui, PageThatIsNotEditableIsEmptyAndItsButtonsDoNothing) {
  Select(MakeLinux(1, "linux-os6.json"));
  // Same fixture as the terminal before, with just the loaded bit missing. An empty form here
  // shows that the page goes by the status and not by the values in the tree.
  CConfigurationTerminalLinux* unread = Select(MakeLinux(3, "linux-os6.json", false));
  EXPECT_EQ(page_->IsEditable(), 0);
  EXPECT_EQ(page_->GetForm(), CTabCertificatesForm());
  for (int id : {IDC_CERTS_KEYSTORE_REMOVE, IDC_CERTS_QELKEY_REMOVE, IDC_CERTS_CA_ADD, IDC_CERTS_SITES_ADD})
    EXPECT_FALSE(Enabled(id)) << id;
  // Pressed anyway (an event the toolkit still delivers): nothing happens.
  chosen_ = Chosen("x.pem", "x");
  for (int id : {IDC_CERTS_KEYSTORE_REMOVE, IDC_CERTS_QELKEY_REMOVE, IDC_CERTS_CA_ADD, IDC_CERTS_KEYSTORE_BROWSE})
    Press(id);
  EXPECT_EQ(unread->m_javaKeyStorePending, 0);
  EXPECT_EQ(unread->m_keyConfigurationPending, 0);
  EXPECT_TRUE(filters_.empty());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(TabCertificatesGui, SiteExceptionsAreAskedAndWrittenToTheMirror) {
  CConfigurationTerminalLinux* t = Select(MakeLinux(1, "linux-os6.json"));
  typed_ = "https://app.corp.example";
  Press(IDC_CERTS_SITES_ADD);
  typed_ = "http://old.corp.example:8080";
  Press(IDC_CERTS_SITES_ADD);
  // The flag is up before any store; the mirror file is read after one.
  EXPECT_EQ(t->m_siteExceptionsPending, 1);
  Load(t, 0);
  const std::string mirror = t->GetMirrorFilePath(kSiteExceptionsTerminalPath);
  // Each address ends with "\r\n", the last one included, and they stand in the order typed.
  EXPECT_EQ(ReadFile(mirror), "https://app.corp.example\r\nhttp://old.corp.example:8080\r\n");

  // The delete asks first.
  Load(t, 1);
  SelectRow(IDC_CERTS_SITES_LIST, 1);
  answer_ = IDNO;
  Press(IDC_CERTS_SITES_DELETE);
  // The list holds this one question, so the two adds above raised no message.
  EXPECT_EQ(messages_, (std::vector<std::string>{Label(1092)}));
  EXPECT_EQ(Rows(IDC_CERTS_SITES_LIST).size(), 2u);
  answer_ = IDYES;
  Press(IDC_CERTS_SITES_DELETE);
  EXPECT_EQ(Rows(IDC_CERTS_SITES_LIST), (std::vector<std::string>{"https://app.corp.example"}));
  Load(t, 0);
  EXPECT_EQ(ReadFile(mirror), "https://app.corp.example\r\n");
}

TEST_F(TabCertificatesGui, SsoxEditsAreReportedAndStored) {
  CConfigurationTerminalLinux* t = Select(MakeLinux(1, "linux-os6.json"));
  // The app name alone is a change.
  Type(IDC_CERTS_APPNAME, "Citrix Apps");
  // Exactly one notice: setting the text reports one change, and moving the insertion point adds
  // none.
  EXPECT_EQ(ChangeNotices(), 1);
  // What the filters refuse is not typed.
  Type(IDC_CERTS_PORT, "18a88");
  Type(IDC_CERTS_SERVER2, "sso2.corp.example");
  // The box was checked by the load, so this click clears it and thereby enables the swatch, which
  // has to happen before a colour can be chosen.
  Click(IDC_CERTS_COLOR_NONE);
  EXPECT_TRUE(Enabled(IDC_CERTS_COLOR));
  // A click on the swatch chooses its colour.
  wxMouseEvent click(wxEVT_LEFT_UP);
  click.SetEventObject(page_->FindWindow(IDC_CERTS_COLOR));
  page_->FindWindow(IDC_CERTS_COLOR)->GetEventHandler()->ProcessEvent(click);
  Pump();
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "ssox", "appname", 0), "Citrix Apps");
  EXPECT_EQ(GetConfigValue(*t, "ssox", "port", 0), "1888");
  // The two server boxes are joined by a comma into one value; the first name comes from the
  // fixture.
  EXPECT_EQ(GetConfigValue(*t, "ssox", "server", 0), "sso.corp.example,sso2.corp.example");
  // The chooser's 0x00FF8000 has blue in the high byte and red in the low one. The stored text
  // runs the other way: red 00, green 80, blue FF.
  EXPECT_EQ(GetConfigValue(*t, "ssox", "backgroundcolor", 0), "#0080FF");
}

// The QelKey caption's text helpers keep a formatted text whole, however
// long.
TEST_F(TabCertificatesGui, CaptionTextIsFormattedWhole) {
  auto* caption = Control<CStaticEx>(IDC_CERTS_QELKEY_GROUP);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetText(), "   QelKey");
  // 70000 characters are more than a 64 KB buffer (65536) holds, so a cut text would show. With
  // "-7" the result is 70002 long.
  const std::string longName(70000, 'q');
  caption->SetTextFormat("%s-%d", longName.c_str(), 7);
  EXPECT_EQ(caption->GetText(), longName + "-7");
  caption->ClearText();
  EXPECT_EQ(caption->GetText(), "");
  EXPECT_EQ(caption->GetTextColor(), 0x000080u);
  caption->SetTextString("   QelKey");
  EXPECT_EQ(caption->GetText(), "   QelKey");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
