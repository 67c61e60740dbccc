// The Menus page without its window: load and store over the container's
// menu model on real configurations, zero-client mode, templates, deletes
// that cascade, and the desktop icons' limit.
#include "console/ui/rules/tabmenusrules.h"

#include <gtest/gtest.h>

#include "console/model/configfile.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/ui/labels/labeltable.h"
#include "configtextdiff.h"
#include "tabgeneralfixtures.h"
#include "tests/peers/terminal_generations.h"

namespace {

using config_text_test::ChangedVariables;
using tabgeneral_test::ConfigText;
using tabgeneral_test::FixtureTerminal;
using tabgeneral_test::MakeFixtureTerminal;

constexpr WORD kEnglish = 1033;

FixtureTerminal FromText(const std::string& text, bool json) {
  FixtureTerminal r;
  r.t = std::make_unique<CConfigurationTerminalLinux>(1, "Accueil 1", "00:11:22:33:44:01", "", "",
                                                      inet_addr("10.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0,
                                                      "", 22, "SN-1", 100, 6, 0);
  r.fixture = text;
  r.json = json;
  std::string err;
  EXPECT_EQ(json ? SetConfigTreeFromJSON(&err, r.t->GetConfigTree(), text)
                 : SetConfigTreeFromTCL(&err, r.t->GetConfigTree(), text),
            1)
      << err;
  return r;
}

// A newer-layout terminal with a start menu, a folder and desktop icons.
const std::string kNewLayout = tabgeneral_test::ReadFixture("linux-newmenu-page.tcl", "menus");

int RowOfFile(CTabMenusRules& rules, const std::string& file) {
  for (int r = 0; r < rules.Apps().Count(); ++r)
    if (rules.Apps().GetMenuItem(r)->File == file) return r;
  return -1;
}

}  // namespace

TEST(TabMenusRules, LoadThenStoreUnchangedKeepsTheTextByteForByte) {
  InstallLabelTable();
  std::vector<FixtureTerminal> terminals;
  terminals.push_back(FromText(kNewLayout, false));
  terminals.push_back(MakeFixtureTerminal("linux-os4-menus.tcl", CONFIG_TYPE_TERMINAL_LINUX, 100, "menus"));
  for (auto generation : {peers::TerminalGeneration::kTcl4, peers::TerminalGeneration::kTcl50,
                          peers::TerminalGeneration::kJson51, peers::TerminalGeneration::kJson6}) {
    const peers::GenerationProfile p = peers::GetGenerationProfile(generation);
    terminals.push_back(FromText(peers::GenerationConfigurationText(p), p.json));
  }
  for (FixtureTerminal& f : terminals) {
    const std::string before = ConfigText(*f.t, f.json);
    CMenuModel model;
    CTabMenusRules rules(model);
    const CTabMenusForm form = rules.Load(*f.t, kEnglish);
    EXPECT_EQ(rules.Store(*f.t, form), "");
    EXPECT_EQ(ConfigText(*f.t, f.json), before);
  }
}

TEST(TabMenusRules, LoadShowsMenuDesktopAndRecordsMissingApplications) {
  InstallLabelTable();
  FixtureTerminal f = FromText(std::string(kNewLayout) + "namespace eval menu {\n variable layout {gone.desktop}\n}\n",
                               false);
  CMenuModel model;
  CTabMenusRules rules(model);
  rules.Load(*f.t, kEnglish);
  EXPECT_TRUE(rules.NewMenu());
  EXPECT_EQ(rules.Apps().Count(), 5);
  EXPECT_EQ(model.Items().size(), 5u);
  ASSERT_EQ(rules.QuickLaunch().size(), 2u);
  EXPECT_EQ(rules.QuickLaunch()[0]->Title, "Desk");
  EXPECT_EQ(rules.KioskTitles().size(), 7u);
  // A second load lets go of the first load's records.
  FixtureTerminal g = FromText(kNewLayout, false);
  rules.Load(*g.t, kEnglish);
  EXPECT_EQ(model.Items().size(), 5u);
  EXPECT_EQ(rules.Tree().Root().Children.size(), 3u);
}

TEST(TabMenusRules, DeleteCascadesToMenuAndDesktopAndNamesTheConnectionFile) {
  InstallLabelTable();
  struct Case {
    const char* file;
    const char* connection;
    const char* menu0;
    const char* desktop;
  };
  const std::vector<Case> cases = {
      {"desk.desktop", "/config/desk.ica", "rem1.desktop", "firefox.desktop"},
      {"rem1.desktop", "/config/office.remmina", "desk.desktop", "desk.desktop firefox.desktop"},
      {"firefox.desktop", "", "desk.desktop rem1.desktop", "desk.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FixtureTerminal f = FromText(kNewLayout, false);
    CMenuModel model;
    CTabMenusRules rules(model);
    const CTabMenusForm form = rules.Load(*f.t, kEnglish);
    EXPECT_EQ(rules.DeleteApplication(RowOfFile(rules, c.file)), c.connection);
    rules.MarkListsChanged();
    ASSERT_EQ(rules.Store(*f.t, form), "");
    EXPECT_EQ(GetConfigValue(*f.t, "menu/menu0", "layout", 1), c.menu0);
    EXPECT_EQ(GetConfigValue(*f.t, "desktop", "apps", 1), c.desktop);
    CStringArray programs;
    GetMenuPrograms(*f.t, 1, programs);
    EXPECT_EQ(programs.size(), 2u);
  }
  // The special rows cannot be deleted.
  FixtureTerminal f = FromText(kNewLayout, false);
  CMenuModel model;
  CTabMenusRules rules(model);
  rules.Load(*f.t, kEnglish);
  EXPECT_EQ(rules.DeleteApplication(0), "");
  EXPECT_EQ(rules.Apps().Count(), 5);
}

TEST(TabMenusRules, ZeroClientMakesTheChosenApplicationTheKioskOnly) {
  InstallLabelTable();
  for (bool choose : {true, false}) {
    SCOPED_TRACE(choose ? "Open Kiosk chosen" : "nothing chosen");
    FixtureTerminal f = FromText(kNewLayout, false);
    CMenuModel model;
    CTabMenusRules rules(model);
    CTabMenusForm form = rules.Load(*f.t, kEnglish);
    const std::string before = ConfigText(*f.t, false);
    form.zeroClient = true;
    std::string title;
    rules.Templates().GetTitleByFile("openkiosk.desktop", title);
    if (choose) form.kioskTitle = title;
    ASSERT_EQ(rules.Store(*f.t, form), "");
    EXPECT_EQ(GetConfigValue(*f.t, "icewm", "zeroclientmode", 1), "1");
    if (!choose) {
      // Nothing else changes: no application became the kiosk one.
      EXPECT_EQ(ChangedVariables(before, ConfigText(*f.t, false)), (std::set<std::string>{"zeroclientmode"}));
      continue;
    }
    CStringArray programs;
    GetMenuPrograms(*f.t, 1, programs);
    ASSERT_EQ(programs.size(), 4u);
    for (const std::string& app : programs) {
      const std::string ns = "apps/" + app;
      const bool kiosk = GetConfigValue(*f.t, ns, "file", 1) == "openkiosk.desktop";
      EXPECT_EQ(GetConfigValue(*f.t, ns, "kiosk", 1), kiosk ? "true" : "false") << app;
      EXPECT_EQ(GetConfigValue(*f.t, ns, "autostart", 1), kiosk ? "true" : "false") << app;
    }
  }
}

TEST(TabMenusRules, TemplatesStartMenuAndDesktopLimit) {
  InstallLabelTable();
  FixtureTerminal f = FromText(kNewLayout, false);
  CMenuModel model;
  CTabMenusRules rules(model);
  const CTabMenusForm form = rules.Load(*f.t, kEnglish);
  // The generic template gets a desktop file of its own.
  const CMenuItem* rdp = rules.Templates().FindTemplateByFile("templateapp.desktop");
  ASSERT_NE(rdp, nullptr);
  const int row = rules.AddFromTemplate(*rdp, true, kEnglish);
  CMenuItem* added = rules.Apps().GetMenuItem(row);
  EXPECT_EQ(added->File, "app1.desktop");
  // Put into the folder Work, first.
  CMenuTreeNode* work = rules.Tree().Root().Children[2].get();
  rules.AddStartupMenu(work, added);
  EXPECT_TRUE(rules.AddToQuickLaunch(added));
  EXPECT_FALSE(rules.AddToQuickLaunch(added));  // already there
  EXPECT_TRUE(rules.AddToQuickLaunch(rules.Apps().GetMenuItem(RowOfFile(rules, "rem1.desktop"))));
  rules.AddFromTemplate(*rdp, true, kEnglish);
  rules.AddFromTemplate(*rdp, true, kEnglish);
  EXPECT_TRUE(rules.AddToQuickLaunch(rules.Apps().GetMenuItem(rules.Apps().Count() - 2)));
  EXPECT_FALSE(rules.AddToQuickLaunch(rules.Apps().GetMenuItem(rules.Apps().Count() - 1)));  // six
  rules.MarkListsChanged();
  ASSERT_EQ(rules.Store(*f.t, form), "");
  EXPECT_EQ(GetConfigValue(*f.t, "menu/menu0", "layout", 1), "app1.desktop desk.desktop rem1.desktop");
  EXPECT_EQ(GetConfigValue(*f.t, "desktop", "apps", 1),
            "desk.desktop firefox.desktop app1.desktop rem1.desktop app2.desktop");
  bool found = false;
  CStringArray programs;
  GetMenuPrograms(*f.t, 1, programs);
  for (const std::string& app : programs)
    if (GetConfigValue(*f.t, "apps/" + app, "file", 1) == "app1.desktop") {
      found = true;
      EXPECT_EQ(GetConfigValue(*f.t, "apps/" + app, "categories", 1), "menu0");
    }
  EXPECT_TRUE(found);
}

TEST(TabMenusRules, ApplicationEditKeepsTheKioskLoginAsAHashOnlyWhenTyped) {
  InstallLabelTable();
  FixtureTerminal f = FromText(kNewLayout, false);
  CMenuModel model;
  CTabMenusRules rules(model);
  rules.Load(*f.t, kEnglish);
  const CMenuItem* templ = rules.Templates().FindTemplateByFile("openkiosk.desktop");
  ASSERT_NE(templ, nullptr);
  const int row = rules.AddFromTemplate(*templ, true, kEnglish);
  CApplicationEdit edit = ApplicationEditFor(rules.Apps(), row, true, *f.t);
  EXPECT_TRUE(edit.kioskOffered);
  EXPECT_EQ(edit.values.m_strAdminLogin, kAdminLoginNotChanged);
  ApplyApplicationEdit(rules.Apps(), row, true, edit, *f.t);
  EXPECT_EQ(GetConfigValue(*f.t, "openkiosk", "adminlogin", 1), "");  // unchanged: nothing written
  edit.values.m_strAdminLogin = "admin";
  edit.values.m_strTitle = "Kiosk";
  ApplyApplicationEdit(rules.Apps(), row, true, edit, *f.t);
  const std::string stored = GetConfigValue(*f.t, "openkiosk", "adminlogin", 1);
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("admin"), std::string::npos);
  EXPECT_EQ(rules.Apps().GetMenuItem(row)->Title, "Kiosk");
  EXPECT_TRUE(rules.Apps().GetMenuItem(row)->Flags & kMenuFlagKioskCapable);
}

TEST(TabMenusRules, FolderNamesAllowLettersDigitsBlankDashAndUnderscore) {
  InstallLabelTable();
  for (const char* good : {"", "Tools", "My tools-2_b"}) EXPECT_EQ(CheckFolderName(good, kEnglish), "") << good;
  for (const char* bad : {"a/b", "x.y", "caf\xc3\xa9", "{a}"})
    EXPECT_NE(CheckFolderName(bad, kEnglish).find("Folder name contains bad characters"), std::string::npos) << bad;
}

TEST(TabMenusRules, EditorsByLayoutTypeAndPage) {
  const struct {
    bool newMenu;
    int type;
    bool advanced;
    AppEditor expected;
  } cases[] = {
      {false, 2, false, AppEditor::Ica},    {false, 2, true, AppEditor::IcaFile},
      {false, 4, false, AppEditor::VMwareView}, {false, 4, true, AppEditor::General},
      {false, 1, false, AppEditor::Rdp},    {true, 1, false, AppEditor::Rdp},
      {true, 1, true, AppEditor::General},  {true, 2, false, AppEditor::General},
      {true, 4, false, AppEditor::General}, {false, 9, false, AppEditor::General},
      {false, 6, false, AppEditor::General},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MenusPageEditor(c.newMenu, c.type, c.advanced), c.expected)
        << c.newMenu << " " << c.type << " " << c.advanced;
  EXPECT_EQ(ConnectionEditor(2), AppEditor::Ica);
  EXPECT_EQ(ConnectionEditor(8), AppEditor::Rdp);
  EXPECT_EQ(ConnectionEditor(9), AppEditor::Rdp);
  EXPECT_EQ(ConnectionEditor(1), AppEditor::Unsupported);
  EXPECT_EQ(NewConnectionCommand(2), "wfica {0}");
  EXPECT_EQ(NewConnectionCommand(9), "xfreerdp");
  EXPECT_EQ(NewConnectionCommand(1), "");
}

// What each page writes back from a remote application editor: an edit
// keeps the identifier (only a new connection of the Remote connections
// page, which has none, takes its title) and the flags no editor shows.
TEST(TabMenusRules, RemoteEditorAnswersKeepOrReplaceTheIdentifier) {
  CMenuModel model;
  CAppMenuRows apps(model);
  const struct {
    AppEditor editor;
    bool fromConnections;
    const char* id;
    const char* icon;
    const char* file;
    WORD flags;
  } cases[] = {
      {AppEditor::Ica, false, "Pub", "citrix", "", kMenuFlagAutostart | kMenuFlagShutdown},
      {AppEditor::VMwareView, false, "Pub", "citrix", "", kMenuFlagAutostart},
      {AppEditor::Rdp, false, "Pub", "citrix", "pub.desktop", kMenuFlagAutostart | kMenuFlagShutdown},
      {AppEditor::Ica, true, "Pub", "citrix", "pub.desktop", kMenuFlagAutostart | kMenuFlagShutdown},
  };
  constexpr WORD kUnshown = kMenuFlagFallback | kMenuFlagKiosk | kMenuFlagKioskCapable;
  for (const auto& c : cases) {
    const int row = apps.AddApplication(0, "Pub", "Old", "citrix", "wfica /config/pub.ica", nullptr, "pub.desktop",
                                        "note", "", 0, 0, 0, 0, 1, 1, 1);
    CRemoteAppAnswer answer{"New name", "wfica /config/new.ica", 1, 0, 1, 0};
    ApplyRemoteAppAnswer(apps, row, c.editor, c.fromConnections, answer);
    const CMenuItem* item = apps.GetMenuItem(row);
    EXPECT_EQ(item->AppUniqueID, c.id);
    EXPECT_EQ(item->Title, "New name");
    EXPECT_EQ(item->Icon, c.icon);
    EXPECT_EQ(item->File, c.file);
    EXPECT_EQ(item->Exec, "wfica /config/new.ica");
    EXPECT_EQ(item->Flags, c.flags | kUnshown) << "fallback, kiosk and kiosk-capable stay";
  }
  // An RDP connection without an icon gets one.
  const int row = apps.AddApplication(0, "", "", "", "xfreerdp", nullptr, "confile1.desktop", "", "", 0, 0, 0, 0, 0,
                                      0, 0);
  ApplyRemoteAppAnswer(apps, row, AppEditor::Rdp, true, CRemoteAppAnswer{"Office", "xfreerdp /v:ts1", 0, 0, 0, 0});
  EXPECT_EQ(apps.GetMenuItem(row)->Icon, "rdp");
  EXPECT_EQ(apps.GetMenuItem(row)->AppUniqueID, "Office");
  EXPECT_EQ(apps.GetMenuItem(row)->AppUniqueID, "Office");
}
