// The Menus page without its window: load and store over the container's
// menu model on real configurations, zero-client mode, templates, deletes
// that cascade, and the desktop icons' limit.
#include "console/ui/rules/tabmenusrules.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "commonlib/base/strformat.h"
#include "console/model/configtree.h"

#include "console/model/configfile.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/ui/labels/labeltable.h"
#include "configtextdiff.h"
#include "tabgeneralfixtures.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

using config_text_test::ChangedVariables;
using tabgeneral_test::ConfigText;
using tabgeneral_test::FixtureTerminal;
using tabgeneral_test::MakeFixtureTerminal;

// The Windows language identifier for US English (0x0409). The tests pass it to Load,
// AddFromTemplate and CheckFolderName, so they can compare English message text and titles
// whatever the language of the machine.
constexpr WORD kEnglish = 1033;

// The form the rules load from the terminal, in English.
CTabMenusForm Loaded(CTabMenusRules& rules, CConfigurationTerminal& terminal) {
  // The rules object keeps its own copy of the loaded state as well. Tests hand Store that copy,
  // rules.Loaded(), as the baseline and this form as the edited page, so an untouched form means
  // that no field was edited.
  CTabMenusForm form;
  rules.Load(form, terminal, kEnglish);
  return form;
}

// Builds a Linux terminal with a fixed identity and fills its configuration tree from JSON or Tcl
// text. The json flag travels with the result, so that a test can write the tree out again in the
// format it was read from.
FixtureTerminal FromText(const std::string& text, bool json) {
  FixtureTerminal r;
  r.t =
      std::make_unique<CConfigurationTerminalLinux>(1, "Accueil 1", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"),
                                                    0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-1", 100, 6, 0);
  r.fixture = text;
  r.json = json;
  std::string err;
  // EXPECT rather than ASSERT, because the fatal form needs a function that returns void. After a
  // parse error the test therefore runs on with whatever the tree holds, and the first failure
  // reported is the one to read.
  EXPECT_EQ(json ? SetConfigTreeFromJSON(&err, r.t->GetConfigTree(), text)
                 : SetConfigTreeFromTCL(&err, r.t->GetConfigTree(), text),
            1)
      << err;
  return r;
}

// A newer-layout terminal with a start menu, a folder and desktop icons.
const std::string kNewLayout = tabgeneral_test::ReadFixture("linux-newmenu-page.tcl", "menus");

// Gives the first row whose desktop file matches, or -1 if there is none. Callers pass the result
// straight on as a row number, so the file they name has to exist in the fixture.
int RowOfFile(CTabMenusRules& rules, const std::string& file) {
  for (int r = 0; r < rules.Apps().Count(); ++r)
    if (rules.Apps().GetMenuItem(r)->File == file) return r;
  return -1;
}

}  // namespace

// Runs the round trip over both menu layouts and over Tcl and JSON texts. MarkListsChanged is not
// called here, so Store sees neither an edited field nor an edited list and has no reason to touch
// the tree.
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
    // Taken before Load, so that a change made by loading alone would fail the comparison too, not
    // just one made by Store.
    const std::string before = ConfigText(*f.t, f.json);
    CMenuModel model;
    CTabMenusRules rules(model);
    const CTabMenusForm form = Loaded(rules, *f.t);
    EXPECT_EQ(rules.Store(*f.t, rules.Loaded(), form).notStored, "");
    EXPECT_EQ(ConfigText(*f.t, f.json), before);
  }
}

TEST(TabMenusRules, LoadShowsMenuDesktopAndRecordsMissingApplications) {
  InstallLabelTable();
  // The appended block gives the start menu a layout naming gone.desktop, which none of the
  // fixture's applications has. The counts below must come out right in spite of it.
  FixtureTerminal f =
      FromText(std::string(kNewLayout) + "namespace eval menu {\n variable layout {gone.desktop}\n}\n", false);
  CMenuModel model;
  CTabMenusRules rules(model);
  Loaded(rules, *f.t);
  EXPECT_TRUE(rules.NewMenu());
  // Five rows for three programs in the configuration: the other two are special rows that the
  // list has of its own. The cascade test below shows the three, since it finds two programs left
  // after one delete.
  EXPECT_EQ(rules.Apps().Count(), 5);
  EXPECT_EQ(model.Items().size(), 5u);
  ASSERT_EQ(rules.QuickLaunch().size(), 2u);
  EXPECT_EQ(rules.QuickLaunch()[0]->Title, "Desk");
  EXPECT_EQ(rules.KioskTitles().size(), 7u);
  // A second load lets go of the first load's records.
  FixtureTerminal g = FromText(kNewLayout, false);
  // The same rules and model are used again for another terminal. If the first load's records
  // stayed, the model would hold ten items here instead of five.
  Loaded(rules, *g.t);
  EXPECT_EQ(model.Items().size(), 5u);
  EXPECT_EQ(rules.Tree().Root().Children.size(), 3u);
}

TEST(TabMenusRules, DeleteCascadesToMenuAndDesktopAndNamesTheConnectionFile) {
  InstallLabelTable();
  // Each case names the desktop file to delete, the connection file path the delete must return,
  // and what must be left in the folder's layout and in the desktop list. The fixture starts with
  // desk and rem1 in the folder, and desk and firefox on the desktop. Deleting rem1 thus shortens
  // the folder only, while deleting desk shortens both lists.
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
    const CTabMenusForm form = Loaded(rules, *f.t);
    // The return value is the path of the connection file that the application's command used, or
    // an empty string for one without such a file, as with firefox.desktop.
    EXPECT_EQ(rules.DeleteApplication(RowOfFile(rules, c.file)), c.connection);
    // The form passed to Store equals the loaded one, so it cannot show that the lists were
    // edited. This call tells Store so; leave it out and the delete is not expected to reach the
    // menu and desktop lists.
    rules.MarkListsChanged();
    ASSERT_EQ(rules.Store(*f.t, rules.Loaded(), form).notStored, "");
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
  Loaded(rules, *f.t);
  // An empty result alone proves nothing, since an application without a connection file gives the
  // same. The row count after it shows that row 0 was really kept.
  EXPECT_EQ(rules.DeleteApplication(0), "");
  EXPECT_EQ(rules.Apps().Count(), 5);
}

// The kiosk application is chosen by title, and the title may be that of a template not yet among
// the terminal's programs. Store then has to add the program itself, make it the kiosk one and
// switch kiosk and autostart off for the others.
TEST(TabMenusRules, ZeroClientMakesTheChosenApplicationTheKioskOnly) {
  InstallLabelTable();
  for (bool choose : {true, false}) {
    SCOPED_TRACE(choose ? "Open Kiosk chosen" : "nothing chosen");
    FixtureTerminal f = FromText(kNewLayout, false);
    CMenuModel model;
    CTabMenusRules rules(model);
    CTabMenusForm form = Loaded(rules, *f.t);
    const std::string before = ConfigText(*f.t, false);
    form.zeroClient = true;
    std::string title;
    // The form holds a title, not a file name, so the title is looked up from the template instead
    // of being written out here.
    rules.Templates().GetTitleByFile("openkiosk.desktop", title);
    if (choose) form.kioskTitle = title;
    ASSERT_EQ(rules.Store(*f.t, rules.Loaded(), form).notStored, "");
    EXPECT_EQ(GetConfigValue(*f.t, "icewm", "zeroclientmode", 1), "1");
    // Zero-client mode without a chosen application is still stored, as the mode variable alone.
    if (!choose) {
      // Nothing else changes: no application became the kiosk one.
      EXPECT_EQ(ChangedVariables(before, ConfigText(*f.t, false)), (std::set<std::string>{"zeroclientmode"}));
      continue;
    }
    CStringArray programs;
    GetMenuPrograms(*f.t, 1, programs);
    // The fixture's three programs plus the one that Store made from the chosen template.
    ASSERT_EQ(programs.size(), 4u);
    for (const std::string& app : programs) {
      const std::string ns = "apps/" + app;
      // Programs are told apart by their file value, because the name Store gives the new
      // namespace is not assumed. The other programs must hold an explicit "false", not merely
      // lack the variable.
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
  const CTabMenusForm form = Loaded(rules, *f.t);
  // The generic template gets a desktop file of its own.
  const CMenuItem* rdp = rules.Templates().FindTemplateByFile("templateapp.desktop");
  ASSERT_NE(rdp, nullptr);
  // The result is the row of the new application. Its file must differ from the template's, or a
  // second application from the same template would share it; the later additions accordingly get
  // names such as app2.desktop.
  const int row = rules.AddFromTemplate(*rdp, true, kEnglish);
  CMenuItem* added = rules.Apps().GetMenuItem(row);
  EXPECT_EQ(added->File, "app1.desktop");
  // Put into the folder Work, first.
  CMenuTreeNode* work = rules.Tree().Root().Children[2].get();
  // The new entry goes to the front of the folder, so the stored layout becomes app1, desk, rem1.
  rules.AddStartupMenu(work, added);
  // The desktop holds at most five icons. It starts with desk and firefox; app1 makes three, the
  // repeated app1 is refused without counting, rem1 makes four and app2 five. The next application
  // is refused because the list is full, not because it is a duplicate.
  EXPECT_TRUE(rules.AddToQuickLaunch(added));
  EXPECT_FALSE(rules.AddToQuickLaunch(added));  // already there
  EXPECT_TRUE(rules.AddToQuickLaunch(rules.Apps().GetMenuItem(RowOfFile(rules, "rem1.desktop"))));
  rules.AddFromTemplate(*rdp, true, kEnglish);
  rules.AddFromTemplate(*rdp, true, kEnglish);
  // New applications are appended to the rows, so Count() - 2 and Count() - 1 are the two just
  // added, in that order.
  EXPECT_TRUE(rules.AddToQuickLaunch(rules.Apps().GetMenuItem(rules.Apps().Count() - 2)));
  EXPECT_FALSE(rules.AddToQuickLaunch(rules.Apps().GetMenuItem(rules.Apps().Count() - 1)));  // six
  rules.MarkListsChanged();
  ASSERT_EQ(rules.Store(*f.t, rules.Loaded(), form).notStored, "");
  EXPECT_EQ(GetConfigValue(*f.t, "menu/menu0", "layout", 1), "app1.desktop desk.desktop rem1.desktop");
  EXPECT_EQ(GetConfigValue(*f.t, "desktop", "apps", 1),
            "desk.desktop firefox.desktop app1.desktop rem1.desktop app2.desktop");
  // Without this flag, a loop that met no program with the new file would check nothing and still
  // pass.
  bool found = false;
  CStringArray programs;
  GetMenuPrograms(*f.t, 1, programs);
  for (const std::string& app : programs)
    if (GetConfigValue(*f.t, "apps/" + app, "file", 1) == "app1.desktop") {
      found = true;
      // Placing an application in a folder is recorded twice: in the folder's layout and, here, as
      // the folder's name in the application's own categories.
      EXPECT_EQ(GetConfigValue(*f.t, "apps/" + app, "categories", 1), "menu0");
    }
  EXPECT_TRUE(found);
}

TEST(TabMenusRules, ApplicationEditKeepsTheKioskLoginAsAHashOnlyWhenTyped) {
  InstallLabelTable();
  FixtureTerminal f = FromText(kNewLayout, false);
  CMenuModel model;
  CTabMenusRules rules(model);
  Loaded(rules, *f.t);
  const CMenuItem* templ = rules.Templates().FindTemplateByFile("openkiosk.desktop");
  ASSERT_NE(templ, nullptr);
  const int row = rules.AddFromTemplate(*templ, true, kEnglish);
  // The editor is never given the stored login. It gets the marker kAdminLoginNotChanged, and when
  // the marker comes back as it was, the apply step leaves the configuration alone.
  CApplicationEdit edit = ApplicationEditFor(rules.Apps(), row, true, *f.t);
  EXPECT_TRUE(edit.kioskOffered);
  EXPECT_EQ(edit.values.m_strAdminLogin, kAdminLoginNotChanged);
  ApplyApplicationEdit(rules.Apps(), row, true, edit, *f.t);
  EXPECT_EQ(GetConfigValue(*f.t, "openkiosk", "adminlogin", 1), "");  // unchanged: nothing written
  edit.values.m_strAdminLogin = "admin";
  edit.values.m_strTitle = "Kiosk";
  // The login goes straight to the terminal's configuration at this point, with no Store call,
  // while the title goes to the application's row. A caller has to expect both effects from the
  // one call.
  ApplyApplicationEdit(rules.Apps(), row, true, edit, *f.t);
  const std::string stored = GetConfigValue(*f.t, "openkiosk", "adminlogin", 1);
  EXPECT_FALSE(stored.empty());
  // Checks that the typed text does not appear in what was stored. The exact stored form is
  // deliberately not compared.
  EXPECT_EQ(stored.find("admin"), std::string::npos);
  EXPECT_EQ(rules.Apps().GetMenuItem(row)->Title, "Kiosk");
  // The edit must not drop the flag that came with the template, since it marks the application as
  // one that can be the kiosk.
  EXPECT_TRUE(rules.Apps().GetMenuItem(row)->Flags & kMenuFlagKioskCapable);
}

TEST(TabMenusRules, FolderNamesAllowLettersDigitsBlankDashAndUnderscore) {
  InstallLabelTable();
  // CheckFolderName answers with a message, empty when the name is accepted. An empty name is
  // accepted as well. Letters means ASCII letters: the third bad name ends in the two UTF-8 bytes
  // of an accented e and is refused.
  for (const char* good : {"", "Tools", "My tools-2_b"}) EXPECT_EQ(CheckFolderName(good, kEnglish), "") << good;
  for (const char* bad : {"a/b", "x.y", "caf\xc3\xa9", "{a}"})
    EXPECT_NE(CheckFolderName(bad, kEnglish).find("Folder name contains bad characters"), std::string::npos) << bad;
}

TEST(TabMenusRules, EditorsByLayoutTypeAndPage) {
  // In the newer layout only type 1 on the plain page has an editor of its own, and everything
  // else falls to General. In the older layout the advanced page changes the answer: type 2 goes
  // from Ica to IcaFile, type 4 from VMwareView to General. Types without an editor, such as 6 and
  // 9, also get General.
  const struct {
    bool newMenu;
    int type;
    bool advanced;
    AppEditor expected;
  } cases[] = {
      {false, 2, false, AppEditor::Ica},        {false, 2, true, AppEditor::IcaFile},
      {false, 4, false, AppEditor::VMwareView}, {false, 4, true, AppEditor::General},
      {false, 1, false, AppEditor::Rdp},        {true, 1, false, AppEditor::Rdp},
      {true, 1, true, AppEditor::General},      {true, 2, false, AppEditor::General},
      {true, 4, false, AppEditor::General},     {false, 9, false, AppEditor::General},
      {false, 6, false, AppEditor::General},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MenusPageEditor(c.newMenu, c.type, c.advanced), c.expected)
        << c.newMenu << " " << c.type << " " << c.advanced;
  // Connection types are numbered differently from the menu types above. Here 1 is unsupported and
  // 9 is RDP, while on the Menus page 1 is RDP and 9 is General, so a number must not be passed
  // from one function to the other.
  EXPECT_EQ(ConnectionEditor(2), AppEditor::Ica);
  EXPECT_EQ(ConnectionEditor(8), AppEditor::Rdp);
  EXPECT_EQ(ConnectionEditor(9), AppEditor::Rdp);
  EXPECT_EQ(ConnectionEditor(1), AppEditor::Unsupported);
  // The {0} stays in the command as a place for a later value. A type without an editor gives an
  // empty command.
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
  // The first two fields choose the editor and the page; the rest is what the row must hold
  // afterwards. An ICA or VMware View edit from the Menus page clears the desktop file, whereas an
  // RDP edit, or an ICA edit from the connections page, keeps pub.desktop.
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
    // The three ones at the end switch on the flags collected in kUnshown, so the row starts with
    // exactly those and the test can see whether they survive.
    const int row = apps.AddApplication(0, "Pub", "Old", "citrix", "wfica /config/pub.ica", nullptr, "pub.desktop",
                                        "note", "", 0, 0, 0, 0, 1, 1, 1);
    // Each case gets the same answer, with autostart and shutdown on. The VMware View case still
    // expects autostart only, because shutdown is not taken over from that editor.
    CRemoteAppAnswer answer{"New name", "wfica /config/new.ica", 1, 0, 1, 0};
    ApplyRemoteAppAnswer(apps, row, c.editor, c.fromConnections, answer);
    const CMenuItem* item = apps.GetMenuItem(row);
    EXPECT_EQ(item->AppUniqueID, c.id);
    EXPECT_EQ(item->Title, "New name");
    EXPECT_EQ(item->Icon, c.icon);
    EXPECT_EQ(item->File, c.file);
    EXPECT_EQ(item->Exec, "wfica /config/new.ica");
    // An exact comparison, so a flag set by mistake fails as surely as one that was lost.
    EXPECT_EQ(item->Flags, c.flags | kUnshown) << "fallback, kiosk and kiosk-capable stay";
  }
  // An RDP connection without an icon gets one.
  const int row =
      apps.AddApplication(0, "", "", "", "xfreerdp", nullptr, "confile1.desktop", "", "", 0, 0, 0, 0, 0, 0, 0);
  // This row has neither identifier nor icon, which is what separates it from the cases above: the
  // title "Office" becomes the identifier, and the icon is filled in as "rdp".
  ApplyRemoteAppAnswer(apps, row, AppEditor::Rdp, true, CRemoteAppAnswer{"Office", "xfreerdp /v:ts1", 0, 0, 0, 0});
  EXPECT_EQ(apps.GetMenuItem(row)->Icon, "rdp");
  EXPECT_EQ(apps.GetMenuItem(row)->AppUniqueID, "Office");
  EXPECT_EQ(apps.GetMenuItem(row)->AppUniqueID, "Office");
}

namespace {

// The older-layout terminal with some icewm variables set first (a value
// "-" removes the variable).
FixtureTerminal OlderLayout(const std::vector<std::pair<std::string, std::string>>& icewm) {
  // Since "-" stands for removal, a case cannot set a variable to a single dash.
  FixtureTerminal f = MakeFixtureTerminal("linux-os4-menus.tcl", CONFIG_TYPE_TERMINAL_LINUX, 100, "menus");
  for (const auto& [name, value] : icewm) {
    if (value == "-")
      f.t->RemoveConfigValue("icewm", name);
    else
      SetConfigValue(*f.t, "icewm", name, value);
  }
  return f;
}

// The older layout knows applications by identifier, not by desktop file. The identifier is the
// decoded form: Office_RDP here is the word Office_uscore_RDP in the configuration.
CMenuItem* AppById(CTabMenusRules& rules, const std::string& id) { return rules.Apps().FindByAppUniqueID(id); }

// Counts the names directly below icewm, so that a test can notice a key created by accident, for
// example one for a menu word that names nothing.
size_t IcewmVariables(const CConfigurationTerminal& t) {
  CStringArray names;
  t.GetConfigTree().GetChildNames("icewm", names);
  return names.size();
}

}  // namespace

// A store writes only the lists the user changed, and in them only what
// changed: repeated words, braces and words that name nothing stay.
TEST(TabMenusRules, StoresLeaveWhatTheUserDidNotEdit) {
  InstallLabelTable();
  // A case sets some icewm variables, edits the loaded page, then lists the values to find, the
  // exact set of variables allowed to differ, and how many keys may be new.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> icewm;
    std::function<void(CTabMenusRules&)> edit;
    std::map<std::string, std::string> expected;  // icewm variable -> value; "-" absent
    std::set<std::string> changed;
    size_t newKeys = 0;
  };
  auto flag = [](const char* id, WORD bit, bool on) {
    // Captures by copy, because the closure runs long after flag has returned and its parameters
    // are gone.
    return [=](CTabMenusRules& r) {
      CMenuItem* item = AppById(r, id);
      // In a lambda a fatal assertion leaves only the lambda. The case itself goes on to Store, so
      // further failures may follow this one.
      ASSERT_NE(item, nullptr);
      item->Flags = on ? (item->Flags | bit) : (item->Flags & ~bit);
    };
  };
  auto deleteSeparator = [](CTabMenusRules& r) {
    for (const auto& node : r.Tree().Root().Children)
      if (node->Kind == kMenuItemSeparator) {
        // Has to return at once: the delete changes the very list the loop is walking. Only the
        // first separator is removed.
        r.Tree().DeleteNode(node.get());
        return;
      }
  };
  // Two cases traced. Autostart set on Firefox turns "Office_uscore_RDP numlock {x" into the same
  // words with Firefox at the end: numlock and {x match no application but stay. Always-up cleared
  // on "Firefox Firefox {x" removes both repeats and leaves "{x". In either case the other
  // start-up list is not rewritten, although an application's flags cover both.
  const std::vector<Case> cases = {
      {"repeated and braced start-up lists, nothing edited",
       {{"startup", "Firefox Firefox"}, {"alwaysup", "{x"}},
       [](CTabMenusRules&) {},
       {{"startup", "Firefox Firefox"}, {"alwaysup", "{x"}},
       {}},
      {"menu edited, quick-launch list absent",
       {{"startup", "Firefox Firefox"}, {"alwaysup", "{x"}},
       deleteSeparator,
       {{"menu", "Internet Office_uscore_RDP"}, {"toolbar", "-"}, {"startup", "Firefox Firefox"}, {"alwaysup", "{x"}},
       {"menu"}},
      {"menu words that name nothing keep their places and make no key",
       {{"menu", "Internet ghost1 separator Office_uscore_RDP ghost2"}},
       deleteSeparator,
       {{"menu", "Internet ghost1 Office_uscore_RDP ghost2"}, {"ghost1", "-"}, {"ghost2", "-"}},
       {"menu"}},
      {"autostart set on one application",
       {{"startup", "Office_uscore_RDP numlock {x"}},
       flag("Firefox", kMenuFlagAutostart, true),
       {{"startup", "Office_uscore_RDP numlock {x Firefox"}, {"alwaysup", "Firefox"}},
       {"startup"}},
      {"always-up cleared on a repeated word",
       {{"alwaysup", "Firefox Firefox {x"}},
       flag("Firefox", kMenuFlagAlwaysUp, false),
       {{"alwaysup", "{x"}, {"startup", "Office_uscore_RDP numlock"}},
       {"alwaysup"}},
      {"quick-launch list changed keeps the words it does not know",
       {{"toolbar", "Nobody Firefox"}},
       [](CTabMenusRules& r) { ASSERT_TRUE(r.AddToQuickLaunch(AppById(r, "Office_RDP"))); },
       {{"toolbar", "Nobody Firefox Office_uscore_RDP"}},
       {"toolbar"}},
      {"quick-launch list absent, one added",
       {},
       [](CTabMenusRules& r) { ASSERT_TRUE(r.AddToQuickLaunch(AppById(r, "Firefox"))); },
       {{"toolbar", "Firefox"}},
       {"toolbar"},
       1},
  };
  // Compared in the JSON form, which holds every value as it stands.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureTerminal f = OlderLayout(c.icewm);
    // Taken after the case's own variables are set, so that these do not count as changes made by
    // the store.
    const std::string before = ConfigText(*f.t, true);
    const size_t variables = IcewmVariables(*f.t);
    CMenuModel model;
    CTabMenusRules rules(model);
    const CTabMenusForm form = Loaded(rules, *f.t);
    c.edit(rules);
    // Called even for the case that edits nothing. The mark only says that the lists may have
    // changed; Store must still compare them and leave equal ones as they were.
    rules.MarkListsChanged();
    ASSERT_EQ(rules.Store(*f.t, rules.Loaded(), form).notStored, "");
    for (const auto& [name, value] : c.expected) {
      // Looks for the variable itself, since an absent variable and an empty one have to be told
      // apart here.
      const CConfigTreeItem* v = f.t->GetConfigTree().FindVariable("icewm", name);
      if (value == "-") {
        EXPECT_EQ(v, nullptr) << name;
        continue;
      }
      ASSERT_NE(v, nullptr) << name;
      EXPECT_EQ(v->GetValue(), value) << name;
    }
    EXPECT_EQ(ChangedVariables(before, ConfigText(*f.t, true)), c.changed);
    EXPECT_EQ(IcewmVariables(*f.t), variables + c.newKeys);
    // A second load and store of the same page changes nothing more.
    const std::string stored = ConfigText(*f.t, true);
    // Loads into the same model, as reopening the page would; the first rules object is not used
    // after this point.
    CTabMenusRules again(model);
    const CTabMenusForm form2 = Loaded(again, *f.t);
    again.MarkListsChanged();
    ASSERT_EQ(again.Store(*f.t, again.Loaded(), form2).notStored, "");
    EXPECT_EQ(ConfigText(*f.t, true), stored);
  }
}

// A program of the older layout's menu that the list lacks is passed over
// and logged; the terminal is not put in error. The newer layout still
// records a missing desktop file on the terminal.
TEST(TabMenusRules, OlderLayoutSkipsUnknownProgramsWithoutAnError) {
  InstallLabelTable();
  // Broken is a menu word with a definition of its own, but the program it refers to is not in the
  // application list. That differs from the ghost words above, which have no definition at all.
  FixtureTerminal f = OlderLayout({{"menu", "Broken Internet Office_uscore_RDP"}, {"Broken", "prog Broken"}});
  CMenuModel model;
  CTabMenusRules rules(model);
  Loaded(rules, *f.t);
  EXPECT_EQ(f.t->GetErrorText(), "");
  EXPECT_EQ(rules.Tree().ErrorTitle(), "");
  ASSERT_EQ(rules.LoadNotes().size(), 1u);
  EXPECT_NE(rules.LoadNotes()[0].find("Unable to find application associated to 'Broken'"), std::string::npos);
  EXPECT_EQ(rules.LimitMessage(), "");

  FixtureTerminal g = FromText(kNewLayout, false);
  SetConfigValue(*g.t, "menu", "layout", "gone.desktop firefox.desktop");
  CTabMenusRules newer(model);
  Loaded(newer, *g.t);
  EXPECT_EQ(g.t->GetErrorText(), "One or more application not defined in 'apps' namespace");
}

// A start menu or quick-launch list longer than the page reads is shown in
// part, said so, and never written back; the rest of the page still is.
TEST(TabMenusRules, ListsTooLongToReadAreShownInPartAndKept) {
  InstallLabelTable();
  std::string words, toolbar;
  // Goes 500 entries past the limit. The toolbar repeats a single application, which shows that
  // the limit counts entries and not distinct names.
  for (size_t i = 0; i < kMaxMenuListEntries + 500; ++i) {
    words += StrFormat(" w%zu", i);
    toolbar += " Firefox";
  }
  FixtureTerminal f = OlderLayout({{"menu", "Internet" + words}, {"toolbar", toolbar.substr(1)}});
  const size_t variables = IcewmVariables(*f.t);
  CMenuModel model;
  CTabMenusRules rules(model);
  CTabMenusForm form = Loaded(rules, *f.t);
  size_t nodes = 0;
  for (const auto& node : rules.Tree().Root().Children)
    nodes += node->Kind == kMenuItemFolder ? 1 + node->Children.size() : 1;
  // The folder and its contents count towards the limit too: Internet and the Firefox inside it
  // take two places, which leaves 1998 for the w words.
  EXPECT_EQ(nodes, kMaxMenuListEntries);
  EXPECT_TRUE(rules.Tree().Truncated());
  EXPECT_EQ(rules.QuickLaunch().size(), kMaxMenuListEntries);
  const std::string message = rules.LimitMessage();
  EXPECT_NE(message.find("has more than 2000 entries: the page shows the first 2000"), std::string::npos) << message;
  EXPECT_EQ(message.find("The start menu of '"), 0u) << message;
  EXPECT_NE(message.find("The quick-launch list"), std::string::npos) << message;
  // Both lists were cut short, yet they share one note.
  EXPECT_EQ(rules.LoadNotes().size(), 1u);
  const std::string menu = GetConfigValue(*f.t, "icewm", "menu", 1);
  // Edits of both lists and of a check box: only the check box is stored.
  rules.Tree().DeleteNode(rules.Tree().Root().Children[0].get());
  // The line above removed the first root entry, the Internet folder. With this one both lists now
  // differ from the configuration, and writing either back would lose the entries that were never
  // read.
  rules.QuickLaunch().pop_back();
  rules.MarkListsChanged();
  form.duplicateIcons = !form.duplicateIcons;
  ASSERT_EQ(rules.Store(*f.t, rules.Loaded(), form).notStored, "");
  EXPECT_EQ(GetConfigValue(*f.t, "icewm", "menu", 1), menu);
  EXPECT_EQ(GetConfigValue(*f.t, "icewm", "toolbar", 1), toolbar.substr(1));
  EXPECT_EQ(GetConfigValue(*f.t, "icewm", "desktopiconsduplicate", 1), "1");
  // The deleted folder's own variable must survive as well, not only the menu line that names it.
  EXPECT_EQ(GetConfigValue(*f.t, "icewm", "Internet", 1), "Firefox");
  EXPECT_EQ(IcewmVariables(*f.t), variables + 1);  // desktopiconsduplicate only
}

}  // namespace HARBIX_TEST_FILE
