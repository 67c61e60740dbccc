// The dialogs that edit one entry of a terminal's desktop, under Xvfb and
// driven through their events: the application dialog (both menu models,
// OK enabling, the alias's checks with their texts, zoom, the kept login's
// placeholder), the new menu item choice (run modally and ended from a
// queued call) and the client drive dialog (letters, editing, no letter
// left). One screenshot each.
#include <gtest/gtest.h>

#include <map>

#include "commonlib/labeltext.h"
#include "console/ui/applicationdlg.h"
#include "console/ui/choicemenuitemdlg.h"
#include "console/ui/clientdrivedlg.h"
#include "console/ui/labels/labeltable.h"
#include "dialogdriver.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace dialog_test;

// Fills a dialog's public members, opens it, works its controls through the dialog_test helpers
// and reads the members back once it has closed. The members feed the controls on opening and take
// the edits on an accepted OK; Cancel leaves them as they were. Dialogs started with Open are
// driven step by step by the test body, whereas DoModal blocks, so its steps are queued beforehand
// with WhenModal. Captions are compared as text, which makes the interface language a state that
// the tests share.
class MenuDialogsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("menu_dialogs");
    InstallLabelTable();
  }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override { SetInterfaceLanguage(kLanguageEnglish); }
  // FrenchTexts switches the language. Putting it back here works even when a failed ASSERT has
  // ended the test body early.
  void TearDown() override { SetInterfaceLanguage(kLanguageEnglish); }
};

// The list the application dialog asks whether an alias is taken, as a map from row to identifier
// that each test fills.
class CAppList : public IAppUniqueIdList {
 public:
  std::map<int, std::string> rows;
  BOOL IsAppUniqueIDUsed(const std::string& id, int exceptRow) const override {
    for (const auto& [row, text] : rows) {
      // The edited row is passed over so that an entry does not clash with itself: with exceptRow
      // 3, "edited" in row 3 is free while "Firefox" in row 0 is used. The comparison is
      // case-sensitive.
      if (row != exceptRow && text == id) return TRUE;
    }
    return FALSE;
  }
};

// Returns the selected zoom entry as the user reads it. The control must exist and be a wxChoice,
// as the cast result is used directly.
std::string ZoomText(wxWindow* dialog) {
  auto* zoom = dynamic_cast<wxChoice*>(Item(dialog, IDC_APP_ZOOM));
  return zoom->GetStringSelection().utf8_string();
}

TEST_F(MenuDialogsGui, ApplicationInTheNewerModelWithLoginAndZoom) {
  CAppList list;
  list.rows = {{0, "firefox"}, {1, "chrome"}};
  // The second argument is the row being edited, here "chrome", and the third the menu model: 1
  // for the newer, 0 for the older.
  CApplicationDlg dialog(&list, 1, 1, nullptr);
  dialog.m_strTitle = "Chrome";
  dialog.m_strProgram = "google-chrome --kiosk";
  dialog.m_strFile = "google-chrome.desktop";
  dialog.m_strComment = "Browser";
  dialog.m_bShowZoom = 1;
  dialog.m_strZoomLevel = "150";
  dialog.m_bShowAdminLogin = 1;
  dialog.m_strAdminLogin = kAdminLoginNotChanged;
  dialog.m_bKioskAvailable = 1;
  dialog.m_bKiosk = 1;
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), "Application properties");
  EXPECT_EQ(TextOf(&dialog, IDC_APP_TITLE_LABEL), "Application &title: ");
  EXPECT_EQ(TextOf(&dialog, IDC_APP_FALLBACK), "Fallback on &Desktop");
  EXPECT_FALSE(Shown(&dialog, IDC_APP_ALIAS));
  for (int id : {IDC_APP_COMMENT, IDC_APP_FILE, IDC_APP_POWER_OFF, IDC_APP_REBOOT, IDC_APP_KIOSK, IDC_APP_FALLBACK,
                 IDC_APP_ADMIN_LOGIN, IDC_APP_ZOOM})
    EXPECT_TRUE(Shown(&dialog, id)) << id;
  EXPECT_FALSE(Enabled(&dialog, IDC_APP_FILE)) << "kiosk applications keep their file";
  // The member holds the bare number and the list adds the percent sign. On the way back, entry 0
  // chosen below is stored as "25".
  EXPECT_EQ(ZoomText(&dialog), "150%");
  // New model: an empty alias and icon are fine.
  EXPECT_TRUE(Enabled(&dialog, IDOK));
  SaveScreenshot(&dialog, "application_dialog");

  // The kept login is not shown; entering the field empties it.
  Focus(&dialog, IDC_APP_ADMIN_LOGIN);
  EXPECT_EQ(ValueOf(&dialog, IDC_APP_ADMIN_LOGIN), "");
  Type(&dialog, IDC_APP_ADMIN_LOGIN, "admin2");
  ChooseEntry(&dialog, IDC_APP_ZOOM, 0);
  Tick(&dialog, IDC_APP_REBOOT, true);
  Type(&dialog, IDC_APP_PROGRAM, "");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  // OK is pressed although it is disabled, because the dialog itself has to stay open while the
  // program is empty.
  Press(&dialog, IDOK);
  EXPECT_TRUE(dialog.IsShown()) << "refused without a program";
  Type(&dialog, IDC_APP_PROGRAM, "google-chrome");
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  EXPECT_EQ(dialog.m_strZoomLevel, "25");
  EXPECT_EQ(dialog.m_strAdminLogin, "admin2");
  EXPECT_EQ(dialog.m_bReboot, 1);
  EXPECT_EQ(dialog.m_bKiosk, 1);
  EXPECT_EQ(dialog.m_strProgram, "google-chrome");
  EXPECT_EQ(dialog.m_strComment, "Browser");
}

TEST_F(MenuDialogsGui, ApplicationInTheOlderModelChecksTheAlias) {
  CAppList list;
  list.rows = {{0, "Firefox"}, {3, "edited"}};
  // One alias for each outcome: the dot in "my.app" is outside the permitted characters, "Firefox"
  // belongs to row 0 while row 3 is edited, and "Web browser_2" uses a space, an underscore and a
  // digit, which are all accepted.
  struct Case {
    const char* alias;
    const char* message;  // nullptr: accepted
    const char* caption;
  } cases[] = {
      {"my.app", "Application link name contains invalid charaters.\n(Authorized: <space>[a-z][A-Z][0-9]-_).\n",
       "Error"},
      {"Firefox", "Application link name already exists, thanks to try a new one", "Warning"},
      {"Web browser_2", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    CApplicationDlg dialog(&list, 3, 0, nullptr);
    CMessageLog log;
    log.Attach(dialog);
    dialog.m_strAlias = "edited";
    dialog.m_strTitle = "Web";
    dialog.m_strProgram = "firefox";
    dialog.m_strZoomLevel = "120";
    Open(dialog);
    for (int id : {IDC_APP_COMMENT, IDC_APP_FILE, IDC_APP_POWER_OFF, IDC_APP_REBOOT, IDC_APP_KIOSK, IDC_APP_ZOOM,
                   IDC_APP_ADMIN_LOGIN})
      EXPECT_FALSE(Shown(&dialog, id)) << id;
    EXPECT_TRUE(Shown(&dialog, IDC_APP_ALIAS));
    EXPECT_FALSE(Enabled(&dialog, IDOK)) << "older model: the icon is required";
    // Title, program and alias are already set, so the icon alone was holding OK back.
    Type(&dialog, IDC_APP_ICON, "web.png");
    EXPECT_TRUE(Enabled(&dialog, IDOK));
    Type(&dialog, IDC_APP_ALIAS, c.alias);
    Press(&dialog, IDOK);
    if (c.message == nullptr) {
      EXPECT_TRUE(log.messages.empty()) << log.Last();
      EXPECT_EQ(dialog.GetReturnCode(), IDOK);
      EXPECT_EQ(dialog.m_strAlias, c.alias);
      // The zoom list is hidden in this model, yet OK still rewrites the member: "120" goes in and
      // "100" comes out.
      EXPECT_EQ(dialog.m_strZoomLevel, "100") << "no matching row: 100%";
    } else {
      // An ASSERT, since messages[0] below may be read only if a message was recorded.
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.Last(), c.message);
      EXPECT_EQ(log.messages[0].caption, c.caption);
      EXPECT_TRUE(dialog.IsShown());
    }
  }
}

TEST_F(MenuDialogsGui, ApplicationCancelChangesNothing) {
  CApplicationDlg dialog(nullptr, 0, 1, nullptr);
  dialog.m_strTitle = "T";
  dialog.m_strProgram = "p";
  Open(dialog);
  // The new title lives only in the control until OK, so cancelling must leave m_strTitle at "T".
  Type(&dialog, IDC_APP_TITLE, "Other");
  Press(&dialog, IDCANCEL);
  EXPECT_EQ(dialog.GetReturnCode(), IDCANCEL);
  EXPECT_EQ(dialog.m_strTitle, "T");
}

TEST_F(MenuDialogsGui, ChoiceOfANewMenuItemRunsModallyAndBuildsTheItem) {
  CChoiceMenuItemDlg dialog(nullptr);
  // Registered before DoModal, which does not return until the dialog ends; the callback then acts
  // on the running dialog and closes it with OK.
  WhenModal<CChoiceMenuItemDlg>([](CChoiceMenuItemDlg& running) {
    EXPECT_TRUE(Item(&running, IDC_CHOICE_APPLICATION)->IsEnabled());
    EXPECT_EQ(dynamic_cast<wxRadioButton*>(Item(&running, IDC_CHOICE_APPLICATION))->GetValue(), true);
    SaveScreenshot(&running, "choice_menu_item_dialog");
    ChooseRadio(&running, IDC_CHOICE_ICA);
    Press(&running, IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  ASSERT_TRUE(dialog.m_pMenuItem);
  // Takes over ownership of the built item, leaving the dialog's pointer empty.
  std::unique_ptr<CMenuItem> item = std::move(dialog.m_pMenuItem);
  // The ICA choice also yields an item of the application kind; its AppUniqueID is what names the
  // connection.
  EXPECT_EQ(item->Kind, kMenuItemApplication);
  EXPECT_EQ(item->AppUniqueID, "Connexion-ICA");
  EXPECT_EQ(item->Lines.size(), 18u);

  CChoiceMenuItemDlg cancelled(nullptr);
  WhenModal<CChoiceMenuItemDlg>([](CChoiceMenuItemDlg& running) { Press(&running, IDCANCEL); });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_FALSE(cancelled.m_pMenuItem);
}

TEST_F(MenuDialogsGui, ClientDriveAddOffersTheFreeLetters) {
  CClientDriveDlg dialog(nullptr);
  // Used letters are matched without regard to case: "A" and "c" leave 26 - 2 = 24 entries, which
  // begin with B and D.
  dialog.m_astrUsedLetters = {"A", "c"};
  dialog.m_bEnabled = 1;
  // Access is stored as a code: 0 reads "Authorized", 1 "None" and 2 "On demand".
  dialog.m_nReadAccess = 0;
  dialog.m_nWriteAccess = 2;
  Open(dialog);
  EXPECT_EQ(dialog.GetTitle(), "Client drive properties");
  EXPECT_EQ(TextOf(&dialog, IDC_DRIVE_ENABLED), "Activated");
  auto* letters = dynamic_cast<wxChoice*>(Item(&dialog, IDC_DRIVE_LETTER));
  EXPECT_EQ(letters->GetCount(), 24u);
  EXPECT_EQ(letters->GetString(0), "B");
  EXPECT_EQ(letters->GetString(1), "D");
  EXPECT_TRUE(letters->IsEnabled());
  EXPECT_EQ(dialog.m_cbWrite->GetStringSelection(), "On demand");
  EXPECT_EQ(dialog.m_cbRead->GetStringSelection(), "Authorized");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  Type(&dialog, IDC_DRIVE_PATH, "/media/usb");
  EXPECT_FALSE(Enabled(&dialog, IDOK)) << "no letter yet";
  // Entry 1 is "D", since A and C are missing from the list. With the path typed above, both
  // conditions for OK are now met.
  ChooseEntry(&dialog, IDC_DRIVE_LETTER, 1);
  EXPECT_TRUE(Enabled(&dialog, IDOK));
  SaveScreenshot(&dialog, "client_drive_dialog");
  // List position and stored code differ: entry 0 is "None" and comes back as 1.
  ChooseEntry(&dialog, IDC_DRIVE_READ, 0);
  Press(&dialog, IDOK);
  EXPECT_EQ(dialog.GetReturnCode(), IDOK);
  EXPECT_EQ(dialog.m_strLetter, "D");
  EXPECT_EQ(dialog.m_strPath, "/media/usb");
  EXPECT_EQ(dialog.m_bEnabled, 1);
  EXPECT_EQ(dialog.m_nReadAccess, 1) << "None";
  EXPECT_EQ(dialog.m_nWriteAccess, 2);
}

TEST_F(MenuDialogsGui, ClientDriveEditKeepsItsLetter) {
  CClientDriveDlg dialog(nullptr);
  // E counts as used because this very drive holds it. It must still be offered and selected, and
  // the list is locked so the letter cannot change.
  dialog.m_astrUsedLetters = {"A", "E"};
  dialog.m_strLetter = "E";
  dialog.m_strPath = "/mnt/share";
  dialog.m_nReadAccess = 1;
  Open(dialog);
  auto* letters = dynamic_cast<wxChoice*>(Item(&dialog, IDC_DRIVE_LETTER));
  EXPECT_EQ(letters->GetStringSelection(), "E");
  EXPECT_FALSE(letters->IsEnabled());
  EXPECT_TRUE(Enabled(&dialog, IDOK));
  Type(&dialog, IDC_DRIVE_PATH, "");
  EXPECT_FALSE(Enabled(&dialog, IDOK));
  Press(&dialog, IDOK);
  EXPECT_TRUE(dialog.IsShown());
  // A valid path is typed before cancelling, so the old path survives because of Cancel and not
  // because the input was refused.
  Type(&dialog, IDC_DRIVE_PATH, "/mnt/other");
  Press(&dialog, IDCANCEL);
  EXPECT_EQ(dialog.GetReturnCode(), IDCANCEL);
  EXPECT_EQ(dialog.m_strPath, "/mnt/share");
}

TEST_F(MenuDialogsGui, ClientDriveWithNoLetterLeftReturnsZero) {
  CClientDriveDlg dialog(nullptr);
  CMessageLog log;
  // Attached before DoModal, as the message is raised during that call.
  log.Attach(dialog);
  for (char c = 'A'; c <= 'Z'; ++c) dialog.m_astrUsedLetters.push_back(std::string(1, c));
  // No WhenModal step is queued: with all 26 letters taken the call reports this and returns by
  // itself, without leaving a dialog on screen.
  EXPECT_EQ(dialog.DoModal(), 0);
  EXPECT_FALSE(dialog.IsShown());
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.Last(), "No drives left");
  EXPECT_EQ(log.messages[0].caption, "Information");
  // The caption says "Information" while the icon is the warning one; the two are set
  // independently.
  EXPECT_EQ(log.messages[0].icon, CDialogMessage::Warning);
}

TEST_F(MenuDialogsGui, FrenchTexts) {
  SetInterfaceLanguage(kLanguageFrench);
  CClientDriveDlg dialog(nullptr);
  Open(dialog);
  // Accented captions are compared as UTF-8 bytes, so the result does not depend on the locale's
  // narrow encoding.
  EXPECT_EQ(dialog.GetTitle().utf8_string(), "Propriétés du lecteur client");
  EXPECT_EQ(TextOf(&dialog, IDC_DRIVE_PATH_LABEL), "Chemin");
  EXPECT_EQ(dialog.m_cbRead->GetStringSelection().utf8_string(), "Autorisé");
  // Model 0 is used because the alias field belongs to the older model.
  CApplicationDlg app(nullptr, 0, 0, nullptr);
  Open(app);
  EXPECT_EQ(TextOf(&app, IDC_APP_ALIAS_LABEL), "A&lias de l'application : ");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
