// The Display page and the Windows display page under Xvfb, alone on a
// frame beside a fleet tree: terminals are loaded, controls changed as a
// user changes them, a background image chosen (the file dialog replaced
// by a chooser), and the store checked against the configuration. A
// screenshot of each page is saved under the build folder for review.
#include "console/ui/tabs/tabicewm.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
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
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabs/tabdisplaywin.h"
#include "console/ui/treectrlgroupterm.h"
#include "testpaths.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;

// Binds the shared fixture reader to this page's "tabicewm" fixtures, so the tests name only the
// file.
std::string ReadFixture(const std::string& name) { return tabgeneral_test::ReadFixture(name, "tabicewm"); }

// Reads in binary so that picture bytes compare exactly. A file that cannot be opened gives an
// empty string, so a comparison with expected content then fails instead of crashing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The work folder of the suite's terminals.
std::string& WorkFolder() {
  // A function-local static, because the static suite functions and the fixture's static and
  // member helpers all need the same folder, and none of them can keep it in a per-test object.
  static std::string folder;
  return folder;
}

// Builds a Linux terminal that looks as if its configuration had already been read. The end of the
// fixture's name picks the parser: ".json" goes to the JSON reader, any other name to the TCL
// reader. The caller owns the result until Add() moves it into the tree.
std::unique_ptr<CConfigurationTerminalLinux> MakeLinux(DWORD id, const std::string& mac, DWORD model,
                                                       const std::string& fixture = "linux-os4.tcl") {
  auto t = std::make_unique<CConfigurationTerminalLinux>(id, "Accueil " + std::to_string(id), mac, "", "",
                                                         inet_addr("10.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
                                                         "", 22, "SN-1", model, 4, 2);
  t->m_modelId = model;
  std::string err;
  const std::string text = ReadFixture(fixture);
  const int ok = fixture.ends_with(".json") ? SetConfigTreeFromJSON(&err, t->GetConfigTree(), text)
                                            : SetConfigTreeFromTCL(&err, t->GetConfigTree(), text);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns the terminal. The parser's own text is printed when it fails.
  EXPECT_EQ(ok, 1) << err;
  // Set by hand because nothing was read from a real terminal. Without this bit the page keeps its
  // controls disabled, as TerminalNotReadYetKeepsEveryRuleControlDisabled shows.
  t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  return t;
}

// The Windows counterpart of MakeLinux: one fixed terminal, its tree filled from a JSON fixture
// and marked as loaded so that the pages let it be edited.
std::unique_ptr<CConfigurationTerminalWindows> MakeWindows() {
  auto t = std::make_unique<CConfigurationTerminalWindows>(9, "Accueil W", "00:11:22:33:44:09", "", "",
                                                           inet_addr("10.0.0.2"), 0, 0, inet_addr("255.255.255.0"), 0,
                                                           0, 9000, WINDOWS_TERMINAL_MODEL, 10, 0);
  std::string err;
  EXPECT_EQ(SetConfigTreeFromJSON(&err, t->GetConfigTree(), ReadFixture("windows.json")), 1) << err;
  t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  return t;
}

// Holds the page under test and stands in for the user: the page's message, file and colour
// dialogs are replaced by functions that record into shown_ or answer from chosen_ and colour_. A
// test sets the answer first, then clicks, then stores with Load(t, 0) and reads the
// configuration.
class TabIceWMGui : public tabs_test::PageFrameTest {
 protected:
  // TabDisplayWinGui inherits the suite functions, so they run once for each of the two suites,
  // both through the same WorkFolder() string.
  static void SetUpTestSuite() {
    StartPageSuite("tabicewm_gui_tests");
    tabs_test::StartWorkFolder(WorkFolder(), "/tmp/harbix-tabicewm-XXXXXX");
  }
  static void TearDownTestSuite() { tabs_test::EndWorkFolder(WorkFolder()); }

  // The page needs the frame's container as its parent, so the frame is opened first and shown
  // only once the page is in it.
  void SetUp() override {
    OpenFrame("TabIceWMGui");
    MakePage();
    ShowFrame();
  }

  // The language is not part of the fixture object, so a test that switches to French would
  // otherwise hand it on to the tests that follow.
  void TearDown() override {
    CloseFrame();
    SetInterfaceLanguage(kLanguageEnglish);
  }

  // The page as the container makes it: its captions are those of the
  // interface language at that moment.
  void MakePage() {
    // SetUp has already made a page, so a test that changes the language calls this a second time.
    // The old page is destroyed first, and pointers to its controls must not be used afterwards.
    if (page_ != nullptr) page_->Destroy();
    page_ = new CTabIceWM();
    ASSERT_NO_FATAL_FAILURE(AddPage(page_));
    // Messages are kept as "caption: text", which is why the expected strings in the tests begin
    // with "Error: ". The functions are set on the page object, so each new page needs them again.
    page_->SetMessageFunction(
        [this](const std::string& text, const std::string& caption) { shown_.push_back(caption + ": " + text); });
    // chosen_ is read when the page asks, not when the function is set, so a test can change it
    // between clicks. An empty string stands for a cancelled dialog.
    page_->SetChooseFileFunction([this](wxWindow*, const std::string&) { return chosen_; });
    page_->SetChooseColourFunction([this](wxWindow*, ColorRef, ColorRef* colour) {
      *colour = colour_;
      // The value 0xFFFFFFFF means that the user cancelled, and is where colour_ starts. Any other
      // value is handed to the page as the picked colour.
      return colour_ != 0xFFFFFFFFu;
    });
  }

  // The tree takes over the terminal, so the caller's pointer is empty afterwards. Object() gets
  // the terminal back from the returned item.
  wxTreeItemId Add(std::unique_ptr<CConfigurationTerminal> terminal) {
    return tree_->InsertTerminalItem(std::move(terminal), tree_->GetHomeItem());
  }
  // Gives null when the item's object is not a CConfigurationTerminal.
  CConfigurationTerminal* Object(const wxTreeItemId& item) {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  // Selects the terminal and loads the page, as the container does.
  CConfigurationTerminal* Select(const wxTreeItemId& item) {
    tree_->SelectAndShow(item);
    CConfigurationTerminal* t = Object(item);
    Load(t, 1);
    return t;
  }
  // Direction 1 fills the page from the terminal's configuration, and 0 writes the page back into
  // it. The terminal's type picks the page method, and pending events are handled before returning
  // so that checks see the settled page.
  void Load(CConfigurationTerminal* t, int direction) {
    if (t->GetType() == CONFIG_TYPE_TERMINAL_LINUX) {
      page_->LoadConfigTerminalLinux(t, direction);
    } else {
      page_->LoadConfigTerminalWindows(t, direction);
    }
    container_->Layout();
    Pump();
  }

  // Gives null both when the page has no control with this id and when the control is of another
  // type than T.
  template <class T>
  T* Control(int id) {
    return dynamic_cast<T*>(page_->FindWindow(id));
  }
  // IsShown looks at the control's own flag only, so a hidden parent does not make this false. An
  // id without a window counts as not shown.
  bool Shown(int id) {
    wxWindow* w = page_->FindWindow(id);
    return w != nullptr && w->IsShown();
  }
  // IsThisEnabled leaves the parents out, so the answer tells what the page decided for this very
  // control. A control that does not exist also gives false.
  bool Enabled(int id) {
    wxWindow* w = page_->FindWindow(id);
    return w != nullptr && w->IsThisEnabled();
  }
  void Click(int id) { tabs_test::ClickControl(page_, id); }
  void Choose(int id, const std::string& text) { tabs_test::ChooseEntry(page_, id, text); }
  // The id must be that of a text control on the page, as the pointer is used unchecked.
  std::string Text(int id) { return Control<wxTextCtrl>(id)->GetValue().utf8_string(); }
  // A PNG picture file of the size (at least its signature's 8 bytes).
  static std::string PngBytes(size_t size) {
    // The length is given explicitly, so exactly these 8 bytes are taken.
    const std::string signature("\x89PNG\r\n\x1A\n", 8);
    // Only the signature is real PNG data; the rest is filler. A size of 100 gives 8 signature
    // bytes and 92 letters, while sizes up to 8 give the signature alone.
    return signature + std::string(size > 8 ? size - 8 : 0, 'p');
  }
  std::string Picture(const std::string& name, size_t size) { return File(name, PngBytes(size)); }
  // Replaces a file of the same name. The stream is a temporary that closes at the end of its
  // statement, so the bytes are written before the path is returned.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = WorkFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Not owned here: wxWidgets destroys the page with its parent window, or MakePage does so when
  // it replaces it.
  CTabIceWM* page_ = nullptr;
  std::vector<std::string> shown_;
  std::string chosen_;
  ColorRef colour_ = 0xFFFFFFFFu;
};

TEST_F(TabIceWMGui, LinuxTerminalIsShownEditedAndStored) {
  tree_->SetAdministrator(true);
  auto terminal = MakeLinux(1, "00:11:22:33:44:01", 4002);
  // Set before the terminal is loaded, since the Intel controls checked below are shown and
  // enabled during the load.
  terminal->m_intelGraphics = 1;
  CConfigurationTerminal* t = Select(Add(std::move(terminal)));
  EXPECT_EQ(Control<wxChoice>(IDC_ICEWM_RESOLUTION)->GetStringSelection(), "1280 x 1024 pixels");
  EXPECT_EQ(Control<wxChoice>(IDC_ICEWM_REFRESH)->GetStringSelection(), "75 Hz");
  EXPECT_EQ(Control<wxChoice>(IDC_ICEWM_ROTATION2)->GetStringSelection(), "Left");
  EXPECT_EQ(Control<wxRadioButton>(IDC_ICEWM_PRIMARY_FIRST)->GetLabel(), "DVI-I");
  EXPECT_EQ(Control<wxRadioButton>(IDC_ICEWM_PRIMARY_SECOND)->GetLabel(), "DisplayPort");
  EXPECT_TRUE(Shown(IDC_ICEWM_INTEL_SNA));
  EXPECT_TRUE(Enabled(IDC_ICEWM_INTEL_SNA));
  EXPECT_TRUE(Shown(IDC_ICEWM_DESKTOP_NAME1));
  EXPECT_EQ(Text(IDC_ICEWM_DESKTOP_NAME3), "Stock");
  EXPECT_TRUE(Enabled(IDC_ICEWM_DESKTOP_NAME3));
  EXPECT_FALSE(Enabled(IDC_ICEWM_DESKTOP_NAME4));
  EXPECT_FALSE(Shown(IDC_ICEWM_IMAGE_VALUE));
  EXPECT_EQ(Text(IDC_ICEWM_IMAGE_SHOWN), "/config/background_image.jpg");
  // Filling the controls must not count as an edit, or merely selecting a terminal would mark it
  // as changed.
  EXPECT_EQ(ChangeNotices(), 0);
  gui_test::SaveScreenshot(frame_, "tabicewm-linux");

  // The user picks another rate and switches the primary output.
  Choose(IDC_ICEWM_REFRESH, "60 Hz");
  EXPECT_EQ(ChangeNotices(), 1);
  Click(IDC_ICEWM_PRIMARY_SECOND);
  EXPECT_EQ(ChangeNotices(), 2);
  Load(t, 0);
  // The rows follow the primary output, not the output number. With the second output now primary,
  // the first row (1280x1024 at 60 Hz, not rotated) goes to the keys ending in 2, and the second
  // row (rotated "Left", stored as 90) goes to the plain keys.
  EXPECT_EQ(GetConfigValue(*t, "basic", "videomode2", 0), "1280x1024-60");
  EXPECT_EQ(GetConfigValue(*t, "basic", "screenrotation2", 0), "0");
  EXPECT_EQ(GetConfigValue(*t, "basic", "videomode", 0), "1024x768-60");
  EXPECT_EQ(GetConfigValue(*t, "basic", "screenrotation", 0), "90");
  EXPECT_EQ(GetConfigValue(*t, "basic", "primaryscreen", 0), "DisplayPort-0");
  // Untouched values stay as stored.
  EXPECT_EQ(GetConfigValue(*t, "basic", "dpmsoff", 0), "30");
  // The Intel option was shown and enabled but not touched, so the store must not write a value
  // for it.
  EXPECT_EQ(GetConfigValue(*t, "basic", "intel_accelmethod", 1), "");

  // Loaded again, the first row shows the primary (second) output.
  Load(t, 1);
  EXPECT_TRUE(Control<wxRadioButton>(IDC_ICEWM_PRIMARY_SECOND)->GetValue());
  EXPECT_EQ(Control<wxChoice>(IDC_ICEWM_REFRESH)->GetStringSelection(), "60 Hz");
  EXPECT_EQ(Control<wxChoice>(IDC_ICEWM_ROTATION2)->GetStringSelection(), "Left");
}

TEST_F(TabIceWMGui, WindowsTerminalHidesTheLinuxControls) {
  CConfigurationTerminal* t = Select(Add(MakeWindows()));
  // The ids come from the page's own rule table, so a control added there is checked here too.
  for (int id : CTabIceWMRules::LinuxOnlyControls()) EXPECT_FALSE(Shown(id)) << id;
  EXPECT_FALSE(Shown(IDC_ICEWM_INTEL_GROUP));
  EXPECT_TRUE(Shown(IDC_ICEWM_RESIZE_IMAGE));
  EXPECT_TRUE(Shown(IDC_ICEWM_BACKGROUND_COLOR));
  EXPECT_TRUE(Control<wxRadioButton>(IDC_ICEWM_PRIMARY_SECOND)->GetValue());
  gui_test::SaveScreenshot(frame_, "tabicewm-windows");
  Click(IDC_ICEWM_RESIZE_IMAGE);
  Load(t, 0);
  // A Windows terminal keeps this setting under "basic". The next check makes sure that the store
  // leaves no second copy under "icewm".
  EXPECT_EQ(GetConfigValue(*t, "basic", "desktopbackgroundscaled", 0), "0");
  EXPECT_EQ(GetConfigValue(*t, "icewm", "desktopbackgroundscaled", 1), "");
}

TEST_F(TabIceWMGui, NextTerminalNeverShowsOrStoresThePreviousColour) {
  const wxTreeItemId first = Add(MakeLinux(1, "00:11:22:33:44:01", 3));
  auto plain = MakeLinux(2, "00:11:22:33:44:02", 3);
  // With neither colour nor image of its own, whatever this terminal shows for them could only be
  // left over from the first one.
  plain->RemoveConfigValue("icewm", "desktopbackgroundcolor");
  plain->RemoveConfigValue("icewm", "desktopbackgroundimage");
  const wxTreeItemId second = Add(std::move(plain));
  Select(first);
  // Loading another terminal refills the same controls, so this pointer stays good across both
  // selections.
  auto* swatch = Control<CStaticColor>(IDC_ICEWM_BACKGROUND_COLOR);
  EXPECT_FALSE(swatch->IsColorUnset());
  EXPECT_EQ(swatch->GetColor(), 0x3C2B1Au);
  CConfigurationTerminal* t = Select(second);
  EXPECT_TRUE(swatch->IsColorUnset());
  EXPECT_EQ(Text(IDC_ICEWM_IMAGE_SHOWN), "");
  // An unrelated edit gives the store something to write: the auto-hide value must arrive while
  // the colour key stays absent.
  Click(IDC_ICEWM_AUTO_HIDE);
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "icewm", "desktopbackgroundcolor", 1), "");
  EXPECT_EQ(GetConfigValue(*t, "icewm", "taskbarautohide", 1), "1");

  // A colour the user picks is stored.
  Load(t, 1);
  colour_ = 0x00FF00u;
  // Runs the page's colour handler directly. It asks the chooser set in MakePage, which answers
  // with colour_, so that field has to be set first.
  page_->OnBackgroundColour();
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "icewm", "desktopbackgroundcolor", 1), "#00FF00");
}

TEST_F(TabIceWMGui, TerminalNotReadYetKeepsEveryRuleControlDisabled) {
  auto unread = MakeLinux(3, "00:11:22:33:44:03", 3);
  // Takes back the loaded bit that MakeLinux sets, leaving a filled tree on a terminal that counts
  // as unread.
  unread->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 0);
  CConfigurationTerminal* t = Select(Add(std::move(unread)));
  // The administrator right is granted so that a lack of rights cannot be why the controls are
  // disabled; only the unread state is left as the cause.
  tree_->SetAdministrator(true);
  page_->EnableControls("test");
  for (int id :
       {IDC_ICEWM_RESOLUTION2, IDC_ICEWM_REFRESH2, IDC_ICEWM_ROTATION2, IDC_ICEWM_POSITION, IDC_ICEWM_PRIMARY_FIRST,
        IDC_ICEWM_PRIMARY_SECOND, IDC_ICEWM_BAR_UP, IDC_ICEWM_DUPLICATE, IDC_ICEWM_INTEL_SNA, IDC_ICEWM_DESKTOP_NAME1,
        IDC_ICEWM_DESKTOPS1, IDC_ICEWM_REFRESH, IDC_ICEWM_COLOR_DEPTH})
    EXPECT_FALSE(Enabled(id)) << id;
  // The buttons that act at once do nothing either.
  chosen_ = Picture("unread.png", 10);
  // The handler is called directly, so this checks its own guard and not just the state of the
  // button.
  page_->OnBrowseBackgroundImage();
  EXPECT_EQ(t->m_backgroundImagePending, 0);
  EXPECT_EQ(ChangeNotices(), 0);
  Load(t, 0);
  // Storing an unread terminal must leave the fixture's value alone, even though the page's
  // controls are disabled.
  EXPECT_EQ(GetConfigValue(*t, "basic", "dualscreen", 0), "1");
}

TEST_F(TabIceWMGui, ChosenBackgroundImageIsCopiedIntoTheMirror) {
  CConfigurationTerminal* t = Select(Add(MakeLinux(4, "00:11:22:33:44:04", 3)));
  // Refused: a name whose extension cannot name a terminal file.
  chosen_ = Picture("beach.jp;g", 100);
  Click(IDC_ICEWM_BROWSE_IMAGE);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], "Error: Bad file format for file 'beach.jp;g'");
  // Refused for its size: the user has no administrator right and model 3
  // takes 51200 bytes.
  chosen_ = Picture("big.png", 60000);
  Click(IDC_ICEWM_BROWSE_IMAGE);
  ASSERT_EQ(shown_.size(), 2u);
  // Both figures are whole kilobytes rounded down: 60000 / 1024 is 58.6, shown as 58, and 51200 /
  // 1024 is exactly 50.
  EXPECT_EQ(shown_[1], "Error: File size is too large. Size limit is 51200 bytes (58KB > 50KB)");
  EXPECT_EQ(ChangeNotices(), 0);
  EXPECT_EQ(t->m_backgroundImagePending, 0);
  // Cancelled: nothing.
  chosen_.clear();
  Click(IDC_ICEWM_BROWSE_IMAGE);
  EXPECT_EQ(ChangeNotices(), 0);

  chosen_ = Picture("beach.png", 2000);
  Click(IDC_ICEWM_BROWSE_IMAGE);
  // Still the two earlier refusals, so the accepted file brought up no message.
  EXPECT_EQ(shown_.size(), 2u);
  // The copy takes a fixed name and keeps only the extension of the chosen file: beach.png becomes
  // background_image.png.
  const std::string mirror = t->GetMirrorFilePath("/config/background_image.png");
  EXPECT_EQ(ReadFile(mirror), PngBytes(2000));
  // No partial copy may stay beside the finished file in the mirror.
  EXPECT_FALSE(std::filesystem::exists(mirror + ".part"));
  EXPECT_EQ(t->m_backgroundImagePending, 1);
  EXPECT_EQ(t->m_backgroundImageFile, chosen_);
  // While the image is pending the page shows the user's local path, but the store below writes
  // the path on the terminal. The local path is still shown after the page is loaded again.
  EXPECT_EQ(Text(IDC_ICEWM_IMAGE_SHOWN), chosen_);
  EXPECT_GE(ChangeNotices(), 1);
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "icewm", "desktopbackgroundimage", 0), "/config/background_image.png");

  // "-" empties the image.
  Load(t, 1);
  EXPECT_EQ(Text(IDC_ICEWM_IMAGE_SHOWN), chosen_);
  Click(IDC_ICEWM_REMOVE_IMAGE);
  EXPECT_EQ(Text(IDC_ICEWM_IMAGE_SHOWN), "");
  Load(t, 0);
  EXPECT_EQ(GetConfigValue(*t, "icewm", "desktopbackgroundimage", 0), "");
}

// A file that is not an image of its extension's kind (text named .jpg),
// and a folder, are refused with a message before anything is copied: the
// terminal's image stays whole and the page unchanged.
TEST_F(TabIceWMGui, ChosenFileThatIsNoImageIsRefusedBeforeTheCopy) {
  CConfigurationTerminal* t = Select(Add(MakeLinux(7, "00:11:22:33:44:07", 3)));
  // The mirror's folders must exist first, because opening an output stream does not create them.
  t->CreateTerminalDirs();
  // This is the very path that an accepted notes.jpg would be copied to, so an early copy would
  // show up as changed bytes.
  const std::string mirror = t->GetMirrorFilePath("/config/background_image.jpg");
  const std::string jpeg("\xFF\xD8\xFF\xE0 the terminal's picture", 26);
  std::ofstream(mirror, std::ios::binary) << jpeg;

  chosen_ = File("notes.jpg", "this is not an image\n");
  Click(IDC_ICEWM_BROWSE_IMAGE);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], "Error: '" + chosen_ + "' is not a JPEG image: its content is not that of a JPEG file.");
  // The folder's name ends in .png, so its extension is acceptable and the refusal has to come
  // from its being a folder.
  std::filesystem::create_directories(WorkFolder() + "/pictures.png");
  chosen_ = WorkFolder() + "/pictures.png";
  Click(IDC_ICEWM_BROWSE_IMAGE);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1], "Error: '" + chosen_ + "' is a folder: choose an image file.");

  EXPECT_EQ(ReadFile(mirror), jpeg);
  EXPECT_EQ(t->m_backgroundImagePending, 0);
  EXPECT_EQ(Text(IDC_ICEWM_IMAGE_SHOWN), "/config/background_image.jpg");
  EXPECT_EQ(ChangeNotices(), 0);
}

TEST_F(TabIceWMGui, AnotherSelectedObjectStopsTheImageButtons) {
  const wxTreeItemId first = Add(MakeLinux(5, "00:11:22:33:44:05", 3));
  const wxTreeItemId second = Add(MakeLinux(6, "00:11:22:33:44:06", 3));
  CConfigurationTerminal* t = Select(first);
  tree_->SelectAndShow(second);  // the page still shows the first one
  Pump();
  chosen_ = Picture("other.png", 10);
  // Both handlers must notice that the selected object is no longer the one on the page. Acting
  // anyway could change either terminal, so both pending flags are checked.
  page_->OnBrowseBackgroundImage();
  page_->OnRemoveBackgroundImage();
  EXPECT_EQ(t->m_backgroundImagePending, 0);
  EXPECT_EQ(Object(second)->m_backgroundImagePending, 0);
  EXPECT_EQ(Text(IDC_ICEWM_IMAGE_SHOWN), "/config/background_image.jpg");
}

TEST_F(TabIceWMGui, FrenchCaptionsFit) {
  // The language must be set before MakePage, because a page takes its captions when it is made;
  // the page from SetUp is in English.
  SetInterfaceLanguage(kLanguageFrench);
  MakePage();
  Select(Add(MakeLinux(7, "00:11:22:33:44:07", 5002)));
  EXPECT_EQ(Control<wxStaticBox>(IDC_ICEWM_SCREENS_GROUP)->GetLabel(), wxString::FromUTF8("Configuration des écrans"));
  // Every caption gets the width it needs, and the page its width.
  EXPECT_GE(page_->GetSize().x, page_->GetBestSize().x);
  for (const DialogItemLabel& label : CTabIceWMRules::CaptionRows()) {
    auto* control = dynamic_cast<wxControl*>(page_->FindWindow(label.controlId));
    ASSERT_NE(control, nullptr) << label.controlId;
    // Sizers pass over hidden controls, so the size of one says nothing about whether its caption
    // fits.
    if (!control->IsShown()) continue;
    EXPECT_GE(control->GetSize().x, control->GetBestSize().x) << label.controlId;
  }
  gui_test::SaveScreenshot(frame_, "tabicewm-linux-fr");
}

// ------------------------------------------------------- the Windows display page

class TabDisplayWinGui : public TabIceWMGui {};

TEST_F(TabDisplayWinGui, SecondScreenFollowsDualScreenAndTheEditableFlag) {
  // The fixture's SetUp always adds the Display page. It is hidden here so that the Windows
  // display page has the container to itself.
  page_->Hide();
  auto* page = new CTabDisplayWin();
  ASSERT_NO_FATAL_FAILURE(AddPage(page));
  Pump();
  EXPECT_STREQ(page->GetTabName(), "TabDisplayWin");
  // Looks at the control's own flag and takes it for granted that the id exists on the page.
  auto enabled = [page](int id) { return page->FindWindow(id)->IsThisEnabled(); };
  auto* check = dynamic_cast<wxCheckBox*>(page->FindWindow(IDC_DISPLAYWIN_DUAL_SCREEN));
  ASSERT_NE(check, nullptr);

  CConfigurationTerminal* t = Object(Add(MakeWindows()));
  // The home item is selected while the terminal is passed straight to the page. The resolution is
  // still enabled below, so editing depends on the terminal given and not on the tree's selection.
  tree_->SelectAndShow(tree_->GetHomeItem());
  page->LoadConfigTerminalWindows(t, 1);
  EXPECT_FALSE(check->GetValue());
  EXPECT_EQ(dynamic_cast<wxChoice*>(page->FindWindow(IDC_DISPLAYWIN_POSITION))->GetStringSelection(), "Right of");
  EXPECT_EQ(dynamic_cast<wxChoice*>(page->FindWindow(IDC_DISPLAYWIN_COLOR_DEPTH))->GetStringSelection(), "256 colors");
  for (int id : {IDC_DISPLAYWIN_POSITION, IDC_DISPLAYWIN_RESOLUTION2, IDC_DISPLAYWIN_REFRESH2})
    EXPECT_FALSE(enabled(id)) << id;
  EXPECT_TRUE(enabled(IDC_DISPLAYWIN_RESOLUTION));
  // SetValue sends no event, so the page is told by hand with EnableControls, as a click on the
  // box would do.
  check->SetValue(true);
  page->EnableControls("CheckDualScreen");
  for (int id : {IDC_DISPLAYWIN_POSITION, IDC_DISPLAYWIN_RESOLUTION2, IDC_DISPLAYWIN_REFRESH2})
    EXPECT_TRUE(enabled(id)) << id;
  gui_test::SaveScreenshot(frame_, "tabdisplaywin");

  // Not editable: the second screen stays disabled whatever the box says.
  t->SetStatusBit(STATUS_BIT_BUSY, 1);
  page->LoadConfigTerminalWindows(t, 1);
  check->SetValue(true);
  page->EnableControls("CheckDualScreen");
  for (int id : {IDC_DISPLAYWIN_POSITION, IDC_DISPLAYWIN_RESOLUTION2, IDC_DISPLAYWIN_REFRESH2})
    EXPECT_FALSE(enabled(id)) << id;
  t->SetStatusBit(STATUS_BIT_BUSY, 0);
}

// A Linux terminal, a group and a template have no Windows display: after
// an editable Windows load with values chosen, each of them leaves every
// control disabled and reset.
TEST_F(TabDisplayWinGui, LinuxTerminalGroupAndTemplateDisableAndResetThePage) {
  page_->Hide();
  auto* page = new CTabDisplayWin();
  ASSERT_NO_FATAL_FAILURE(AddPage(page));
  Pump();
  const wxTreeItemId windows = Add(MakeWindows());
  const wxTreeItemId linuxItem = Add(MakeLinux(1, "00:11:22:33:44:01", 3));
  const wxTreeItemId group = tree_->InsertGroupItem(
      std::make_unique<CConfigurationGroup>(7, "Shops", "", 0, 0, "", "", 0), tree_->GetHomeItem());
  const wxTreeItemId templ =
      tree_->InsertTemplateItem(std::make_unique<CConfigurationTemplate>(12, "Office"), tree_->GetHomeItem());
  auto* check = dynamic_cast<wxCheckBox*>(page->FindWindow(IDC_DISPLAYWIN_DUAL_SCREEN));
  ASSERT_NE(check, nullptr);
  auto* resolution = dynamic_cast<wxChoice*>(page->FindWindow(IDC_DISPLAYWIN_RESOLUTION));
  auto* depth = dynamic_cast<wxChoice*>(page->FindWindow(IDC_DISPLAYWIN_COLOR_DEPTH));
  ASSERT_NE(resolution, nullptr);
  ASSERT_NE(depth, nullptr);
  // The page's controls that must be disabled after each of the three loads.
  const int ids[] = {IDC_DISPLAYWIN_RESOLUTION,  IDC_DISPLAYWIN_REFRESH,  IDC_DISPLAYWIN_COLOR_DEPTH,
                     IDC_DISPLAYWIN_DUAL_SCREEN, IDC_DISPLAYWIN_POSITION, IDC_DISPLAYWIN_RESOLUTION2,
                     IDC_DISPLAYWIN_REFRESH2};

  // Each entry selects its object and calls the load method for that kind of object. The functions
  // capture this test's locals by reference, so the table must not outlive them.
  const struct {
    const char* name;
    std::function<void()> load;
  } entries[] = {
      {"linux terminal",
       [&] {
         tree_->SelectAndShow(linuxItem);
         page->LoadConfigTerminalLinux(Object(linuxItem), 1);
       }},
      {"group",
       [&] {
         tree_->SelectAndShow(group);
         page->LoadConfigGroup(tree_->GetItemObject(group), 1);
       }},
      {"template",
       [&] {
         tree_->SelectAndShow(templ);
         page->LoadConfigTemplate(tree_->GetItemObject(templ), 1);
       }},
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    // Each round starts again from an editable Windows terminal with changed values. Otherwise the
    // second and third entries would pass merely on the state the first one left behind.
    tree_->SelectAndShow(windows);
    page->LoadConfigTerminalWindows(Object(windows), 1);
    // Without this check the disabled state tested below could have been there before the load.
    ASSERT_TRUE(page->FindWindow(IDC_DISPLAYWIN_RESOLUTION)->IsThisEnabled());
    resolution->SetSelection(2);
    // Picks the last colour depth, so that the return to "256 colors" checked below comes from the
    // reset.
    depth->SetSelection(depth->GetCount() - 1);
    check->SetValue(true);
    page->EnableControls("CheckDualScreen");

    entry.load();
    Pump();
    for (int id : ids) EXPECT_FALSE(page->FindWindow(id)->IsThisEnabled()) << id;
    EXPECT_FALSE(check->GetValue());
    // The page's form must equal a newly built one, which also covers values that the single
    // control checks leave out.
    EXPECT_EQ(page->GetForm(), CTabDisplayWinForm());
    EXPECT_EQ(depth->GetStringSelection(), "256 colors");
  }
  gui_test::SaveScreenshot(frame_, "tabdisplaywin-linux");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
