// The rules of the dialogs that edit one entry of a terminal's desktop: the
// application dialog (visibility, OK enabling, OK's checks, zoom levels), the
// new menu item choice and the client drive dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/applicationdlgrules.h"
#include "console/ui/rules/choicemenuitemdlgrules.h"
#include "console/ui/rules/clientdrivedlgrules.h"

namespace HARBIX_TEST_FILE {

namespace {

class MenuDialogRules : public ::testing::Test {
 protected:
  // Runs once for the whole suite, because CheckOk's texts are compared with LabelTableText and
  // the captions with fixed words.
  static void SetUpTestSuite() { InstallLabelTable(); }
};

bool Has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The menus tab's list: row -> AppUniqueID.
class CFakeAppList : public IAppUniqueIdList {
 public:
  std::map<int, std::string> rows;
  // The row being edited is skipped so that an entry never collides with its own ID. The
  // comparison is exact, which is why "firefox" passes next to "Firefox" in the alias test.
  BOOL IsAppUniqueIDUsed(const std::string& id, int exceptRow) const override {
    for (const auto& [row, text] : rows) {
      if (row != exceptRow && text == id) return TRUE;
    }
    return FALSE;
  }
};

TEST_F(MenuDialogRules, ApplicationVisibilityByModelAndApplication) {
  // The hidden and shown lists are samples, not the full result: a control that is in neither list
  // is not checked for that case.
  struct Case {
    bool newMenu;
    int kioskAvailable, showLogin, showZoom;
    std::vector<int> hidden;
    std::vector<int> shown;
  } cases[] = {
      {false,
       0,
       0,
       0,
       {IDC_APP_COMMENT, IDC_APP_FILE, IDC_APP_POWER_OFF, IDC_APP_REBOOT, IDC_APP_KIOSK, IDC_APP_FALLBACK,
        IDC_APP_ADMIN_LOGIN, IDC_APP_ZOOM},
       {IDC_APP_ALIAS, IDC_APP_TITLE, IDC_APP_ICON, IDC_APP_PROGRAM, IDC_APP_STARTUP, IDC_APP_ALWAYS_UP}},
      {true,
       0,
       0,
       0,
       {IDC_APP_ALIAS, IDC_APP_ALIAS_LABEL, IDC_APP_KIOSK, IDC_APP_FALLBACK},
       {IDC_APP_COMMENT, IDC_APP_FILE, IDC_APP_POWER_OFF, IDC_APP_REBOOT}},
      {false, 1, 0, 0, {IDC_APP_FALLBACK}, {IDC_APP_KIOSK}},
      {true, 1, 1, 1, {IDC_APP_ALIAS}, {IDC_APP_KIOSK, IDC_APP_FALLBACK, IDC_APP_ADMIN_LOGIN, IDC_APP_ZOOM}},
  };
  for (const Case& c : cases) {
    CApplicationValues v;
    v.m_bKioskAvailable = c.kioskAvailable;
    v.m_bShowAdminLogin = c.showLogin;
    v.m_bShowZoom = c.showZoom;
    auto hidden = CApplicationRules::HiddenControls(v, c.newMenu);
    for (int id : c.hidden) EXPECT_TRUE(Has(hidden, id)) << id;
    for (int id : c.shown) EXPECT_FALSE(Has(hidden, id)) << id;
  }
  // Either flag alone makes the file field read-only. The read-only flag goes back to 0 before the
  // kiosk flag is set, so the last check depends on the kiosk flag only.
  CApplicationValues v;
  EXPECT_TRUE(CApplicationRules::FileEditable(v));
  v.m_bFileReadOnly = 1;
  EXPECT_FALSE(CApplicationRules::FileEditable(v));
  v.m_bFileReadOnly = 0;
  v.m_bKioskAvailable = 1;
  EXPECT_FALSE(CApplicationRules::FileEditable(v));
}

TEST_F(MenuDialogRules, ApplicationOkNeedsTitleAndProgramAndInTheOlderModelAliasAndIcon) {
  // The first two rows differ only in the model: with title and program alone, the newer one
  // enables OK and the older one does not. The following rows empty one required field at a time.
  struct Case {
    const char *alias, *title, *icon, *program;
    bool newMenu;
    bool ok;
  } cases[] = {
      {"", "T", "", "p", true, true},    {"", "T", "", "p", false, false},  {"a", "T", "", "p", false, false},
      {"a", "T", "i", "p", false, true}, {"a", "", "i", "p", false, false}, {"a", "T", "i", "", true, false},
      {"", "", "", "", true, false},
  };
  for (const Case& c : cases) {
    CApplicationValues v;
    v.m_strAlias = c.alias;
    v.m_strTitle = c.title;
    v.m_strIcon = c.icon;
    v.m_strProgram = c.program;
    EXPECT_EQ(CApplicationRules::OkEnabled(v, c.newMenu), c.ok)
        << c.alias << "/" << c.title << "/" << c.icon << "/" << c.program << "/" << c.newMenu;
  }
}

TEST_F(MenuDialogRules, ApplicationOkChecksTheAliasCharactersThenItsUniqueness) {
  CFakeAppList list;
  // Cases with index 2 edit the row "edited". Index 0 edits "Firefox" itself, so keeping that
  // alias is accepted.
  list.rows = {{0, "Firefox"}, {1, "Term-1"}, {2, "edited"}};
  struct Case {
    const char* alias;
    bool newMenu;
    int index;
    UINT label;  // 0: accepted
  } cases[] = {
      {"My app_1-x", false, 2, 0}, {"", false, 2, 0},          {"a.b", false, 2, 212},   {"a.b", true, 2, 212},
      {"é", false, 2, 212},        {"Firefox", false, 2, 213}, {"firefox", false, 2, 0}, {"Firefox", true, 2, 0},
      {"Firefox", false, 0, 0},    {"edited", false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alias) + (c.newMenu ? " new" : " old"));
    CApplicationValues v;
    v.m_strAlias = c.alias;
    // The character check holds in both models: "a.b" gives 212 either way. The uniqueness check
    // belongs to the older model, so "Firefox" at index 2 gives 213 there and passes in the newer
    // one. An empty alias passes here because OkEnabled is what refuses it.
    auto message = CApplicationRules::CheckOk(v, c.newMenu, &list, c.index, kLanguageEnglish);
    if (c.label == 0) {
      EXPECT_FALSE(message.has_value());
      continue;
    }
    // Must be fatal: the lines below dereference the optional.
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->text, LabelTableText(kLanguageEnglish, 0, c.label));
    EXPECT_EQ(message->caption, c.label == 212 ? "Error" : "Warning");
    EXPECT_EQ(message->icon, c.label == 212 ? CDialogMessage::Error : CDialogMessage::Warning);
  }
}

TEST_F(MenuDialogRules, ZoomLevels) {
  const auto& levels = CApplicationRules::ZoomLevels();
  ASSERT_EQ(levels.size(), 16u);
  EXPECT_EQ(CApplicationRules::ZoomText(levels.front()), "25%");
  EXPECT_EQ(CApplicationRules::ZoomText(levels.back()), "500%");
  // ZoomRowFor returns a row in the level list, not a percentage, so the result has to be looked
  // up in levels.
  const int row100 = CApplicationRules::ZoomRowFor("100");
  EXPECT_EQ(levels[row100], 100u);
  struct Case {
    const char* text;
    // Text that names no level selects 100 instead of the nearest level: "120" does not become 125
    // or 110. "033" is read as decimal 33, not as octal 27, and a number too long for 32 bits also
    // falls back to 100.
    unsigned level;
  } cases[] = {{"150", 150}, {"25", 25},   {"500", 500}, {"", 100},
               {"120", 100}, {"abc", 100}, {"-50", 100}, {"99999999999999", 100},
               {"033", 33}};
  for (const Case& c : cases) EXPECT_EQ(levels[CApplicationRules::ZoomRowFor(c.text)], c.level) << c.text;
  EXPECT_EQ(CApplicationRules::ZoomValueFor(CApplicationRules::ZoomRowFor("67")), "67");
  // Rows outside 0 to 15, such as -1 for no selection or 16 just past the end, give the default
  // "100" instead of reading beyond the list.
  EXPECT_EQ(CApplicationRules::ZoomValueFor(-1), "100");
  EXPECT_EQ(CApplicationRules::ZoomValueFor(16), "100");
}

TEST_F(MenuDialogRules, EveryCaptionHasALabel) {
  for (const auto& row : CApplicationRules::CaptionRows()) EXPECT_TRUE(LabelIdDefined(row.labelId)) << row.controlId;
  for (const auto& row : CClientDriveRules::CaptionRows()) EXPECT_TRUE(LabelIdDefined(row.labelId)) << row.controlId;
  // Choices are pairs of radio button ID and label ID, unlike the caption rows above with their
  // named fields.
  for (const auto& row : CChoiceMenuItemRules::Choices()) EXPECT_TRUE(LabelIdDefined(row.second)) << row.first;
}

TEST_F(MenuDialogRules, EachChoiceBuildsItsItem) {
  // Kind is 3 for an application, 2 for a folder and 1 for a separator. Lines is the size of the
  // connection file text that comes with the item; only the ICA choice brings one.
  struct Case {
    int radio;
    int kind;
    const char *id, *title, *icon, *exec;
    size_t lines;
  } cases[] = {
      {IDC_CHOICE_APPLICATION, 3, "<AliasApp>", "<TitreApp>", "<ImmageApp>", "</command/line>", 0},
      {IDC_CHOICE_ICA, 3, "Connexion-ICA", "Connexion-ICA", "ica", "wfica /config/_template_default.ica", 18},
      {IDC_CHOICE_RDP, 3, "Connexion-RDP", "Connexion-RDP", "rdp", "rdesktop -f -N -a16 -u <UserName> <HostName>", 0},
      {IDC_CHOICE_FOLDER, 2, "NouveauDossier", "NouveauDossier", "", "", 0},
      {IDC_CHOICE_SEPARATOR, 1, "Séparateur", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    auto item = CChoiceMenuItemRules::Build(c.radio);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Kind, c.kind);
    EXPECT_EQ(item->System, 0);
    EXPECT_EQ(item->AppUniqueID, c.id);
    EXPECT_EQ(item->Title, c.title);
    EXPECT_EQ(item->Icon, c.icon);
    EXPECT_EQ(item->Exec, c.exec);
    EXPECT_EQ(item->Lines.size(), c.lines);
    EXPECT_EQ(item->Flags, 0);
    EXPECT_TRUE(item->File.empty() && item->Comment.empty() && item->Categories.empty());
  }
  // The empty fourth line is part of the template and counts among the 18, so it must not be
  // dropped as blank.
  auto ica = CChoiceMenuItemRules::Build(IDC_CHOICE_ICA);
  EXPECT_EQ(ica->Lines.front(), "[WFClient]");
  EXPECT_EQ(ica->Lines[3], "");
  EXPECT_EQ(ica->Lines.back(), "InitialProgram=#MY_APP");
  // An ID that is none of the radio buttons gives no item, so callers have to test the result
  // before using it.
  EXPECT_FALSE(CChoiceMenuItemRules::Build(1234));
}

TEST_F(MenuDialogRules, ClientDriveLetters) {
  CClientDriveValues v;
  EXPECT_EQ(CClientDriveRules::AvailableLetters(v).size(), 26u);
  // Lower case counts too and text that is no letter is ignored, so C, D and Z go: 26 - 3 = 23.
  // The list then runs A, B, E and so on up to Y, which puts E at index 2.
  v.m_astrUsedLetters = {"c", "D", "Z", "not a letter"};
  auto letters = CClientDriveRules::AvailableLetters(v);
  EXPECT_EQ(letters.size(), 23u);
  EXPECT_EQ(letters.front(), "A");
  EXPECT_EQ(letters[2], "E");
  EXPECT_EQ(letters.back(), "Y");
  EXPECT_TRUE(CClientDriveRules::LetterEditable(v));

  // Editing: the drive's own letter stays listed and cannot be changed.
  v.m_strLetter = "D";
  // "D" is still among the used letters here, so the drive's own letter takes precedence over that
  // filter.
  letters = CClientDriveRules::AvailableLetters(v);
  EXPECT_NE(std::find(letters.begin(), letters.end(), "D"), letters.end());
  EXPECT_FALSE(CClientDriveRules::LetterEditable(v));

  // With all 26 letters used and no own letter set, the list is empty; this is the state
  // NoDrivesLeftMessage is worded for.
  CClientDriveValues full;
  for (char c = 'A'; c <= 'Z'; ++c) full.m_astrUsedLetters.push_back(std::string(1, c));
  EXPECT_TRUE(CClientDriveRules::AvailableLetters(full).empty());
  auto message = CClientDriveRules::NoDrivesLeftMessage(kLanguageFrench);
  EXPECT_EQ(message.text, "Plus aucun lecteur disponible");
  EXPECT_EQ(message.caption, "Information");
  EXPECT_EQ(message.icon, CDialogMessage::Warning);
}

TEST_F(MenuDialogRules, ClientDriveOkNeedsPathAndLetter) {
  EXPECT_TRUE(CClientDriveRules::OkEnabled("/mnt/usb", "E"));
  EXPECT_FALSE(CClientDriveRules::OkEnabled("", "E"));
  EXPECT_FALSE(CClientDriveRules::OkEnabled("/mnt/usb", ""));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
