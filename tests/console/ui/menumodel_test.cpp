// The menu model: both layouts read from and written to real terminal
// configurations, the rows' lookups, the owner and viewer lists over one
// model, and the application templates.
#include "console/ui/rules/menumodel.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/thinapprules.h"
#include "tabgeneralfixtures.h"
#include "configtextdiff.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

using config_text_test::ChangedVariables;
using tabgeneral_test::ConfigText;
using tabgeneral_test::FixtureTerminal;
using tabgeneral_test::MakeFixtureTerminal;

// The Windows language identifier for English (United States), 0x0409.
constexpr WORD kEnglish = 1033;

// Builds a terminal from configuration text held in memory, where MakeFixtureTerminal takes a file
// name. The json flag selects the parser and is kept in the result, because ConfigText needs it to
// write the tree back in the same form.
FixtureTerminal FromText(const std::string& text, bool json) {
  FixtureTerminal r;
  r.t =
      std::make_unique<CConfigurationTerminalLinux>(1, "Accueil 1", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"),
                                                    0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-1", 100, 6, 0);
  r.fixture = text;
  r.json = json;
  std::string err;
  const int ok = json ? SetConfigTreeFromJSON(&err, r.t->GetConfigTree(), text)
                      : SetConfigTreeFromTCL(&err, r.t->GetConfigTree(), text);
  // Not fatal, so a terminal is returned even after a parse error; the parser's own message is
  // printed with the failure.
  EXPECT_EQ(ok, 1) << err;
  return r;
}

// Supplies the lookup from file name to System flag that LoadApplications takes. The lambda shares
// ownership of the template rows, so they live as long as any copy of the function does, well past
// the end of this helper.
SystemByFileFunction NewModelSystems() {
  auto templates = std::make_shared<CAppTemplateRows>();
  templates->FillTemplates(true, kEnglish);
  return [templates](const std::string& file) { return templates->GetSystemByFile(file); };
}

// Loads all three lists as the Menus page does.
void LoadAll(CAppMenuRows& rows, bool newMenu, const CConfigurationTerminal& t, std::string& kiosk) {
  // The applications come first: the start-up and always-up steps need rows whose flags they can
  // set.
  rows.LoadApplications(newMenu, NewModelSystems(), t, kiosk);
  rows.LoadStartup(newMenu, t);
  rows.LoadAlwaysUp(newMenu, t);
}

void StoreAll(const CAppMenuRows& rows, bool newMenu, CConfigurationTerminal& t, const CMenuContentArray& menus) {
  std::string error;
  // A fatal check inside a helper leaves only the helper, which is also why it has to return void.
  // After a refused SaveApplications the start-up lists are not written, but the calling test goes
  // on.
  ASSERT_TRUE(rows.SaveApplications(newMenu, t, menus, &error)) << error;
  rows.SaveStartup(newMenu, t);
  rows.SaveAlwaysUp(newMenu, t);
}

// The menus of the newer fixture, as the menu tree would hand them over.
CMenuContentArray FixtureMenus() {
  return {{"menu", {"firefox.desktop", "rdp1.desktop", "zazod-reboot.desktop"}}, {"Internet", {"firefox.desktop"}}};
}

}  // namespace

TEST(MenuModel, ApplicationTypeComesFromTheFirstWordFirstMatchWins) {
  // Only the program word decides, not its arguments: the remmina line names a file rdp1.remmina
  // and is still type 8. Directories in front do not matter, and a name that merely begins with a
  // known program is enough, as "rdesktop-helper" gives 1. Unknown programs and an empty line give
  // 0.
  const std::vector<std::pair<const char*, int>> cases = {
      {"/opt/Citrix/ICAClient/selfservice --icaroot /opt/Citrix/ICAClient", 2},
      {"/usr/bin/firefox %U", 6},
      {"exo-open --launch=WebBrowser", 0},
      {"remmina -c /home/user/.local/share/remmina/rdp1.remmina", 8},
      {"/usr/bin/selfservice.sh", 2},
      {"rdesktop-helper", 1},
      {"vmware-view -s x", 4},
      {"xfreerdp /v:h", 9},
      {"wfica /config/a.ica", 2},
      {"/opt/google/chrome/google-chrome %U", 7},
      {"/opt/ssox/SessionManager32", 10},
      {"/usr/bin/openkiosk", 11},
      {"jcontrol", 12},
      {"/usr/bin/zoiper", 13},
      {"/opt/Systancia/AppliDisSLB/AppliDisSLBLinux", 14},
      {"", 0},
  };
  for (const auto& [line, type] : cases) EXPECT_EQ(GetMenuAppType(line), type) << line;
  CMenuItem ica(3, 0, "a", "a", "", "wfica /config/a.ica", nullptr, "", "", "", 0, 0, 0, 0, 0, 0, 0);
  // The marker text shows whether the output was touched. wfica yields its argument and remmina
  // the file after -c; xfreerdp has no connection file, so the call returns false and leaves the
  // path alone.
  std::string path = "unchanged";
  EXPECT_TRUE(GetMenuConnectionFile(ica, path));
  EXPECT_EQ(path, "/config/a.ica");
  ica.Exec = "remmina -c /home/user/.local/share/remmina/r.remmina";
  EXPECT_TRUE(GetMenuConnectionFile(ica, path));
  EXPECT_EQ(path, "/home/user/.local/share/remmina/r.remmina");
  ica.Exec = "xfreerdp /v:h";
  path = "unchanged";
  EXPECT_FALSE(GetMenuConnectionFile(ica, path));
  EXPECT_EQ(path, "unchanged");
}

// Every sample configuration the stand-in terminal serves, in each
// generation's form, loads and stores back byte for byte.
TEST(MenuModel, StandInConfigurationsLoadAndStoreUnchanged) {
  for (auto generation : {peers::TerminalGeneration::kTcl4, peers::TerminalGeneration::kTcl50,
                          peers::TerminalGeneration::kJson51, peers::TerminalGeneration::kJson6}) {
    const peers::GenerationProfile p = peers::GetGenerationProfile(generation);
    SCOPED_TRACE(p.label);
    FixtureTerminal f = FromText(peers::GenerationConfigurationText(p), p.json);
    // Both texts come from the same writer, so a difference can only come from the load and store
    // in between, not from how the original text was laid out.
    const std::string before = ConfigText(*f.t, f.json);
    CMenuModel model;
    CAppMenuRows rows(model);
    std::string kiosk;
    LoadAll(rows, p.appsMenu, *f.t, kiosk);
    // Rows 0 and 1 are the separator and folder rows that a load puts first, so the single
    // application of these configurations is row 2.
    ASSERT_EQ(rows.Count(), 3);
    EXPECT_EQ(rows.GetMenuItem(2)->Title, "Office");
    // The two layouts hold the command differently, so the expected text is the profile's whole
    // entry value in one and a wfica call on its launch file in the other.
    EXPECT_EQ(rows.GetMenuItem(2)->Exec, p.appsMenu ? p.menuEntryValue : "/usr/bin/wfica " + p.launchFile);
    StoreAll(rows, p.appsMenu, *f.t, {});
    EXPECT_EQ(ConfigText(*f.t, f.json), before);
  }
}

// On the stand-in's configurations, whose entry is named "office": an edit
// keeps that key and writes only the keys it changed; a new application
// takes the first free "app<n>" (or its icewm name) and a deleted one's
// keys go.
TEST(MenuModel, ApplicationsKeepTheirKeysAndWriteOnlyWhatChanged) {
  // The same edit touches different variables in each layout. The icewm layout packs title, icon
  // and command into one variable named after the application, so a new title changes "office".
  // The apps layout has one key per field, so only "name" changes.
  struct Case {
    const char* what;
    std::function<void(CAppMenuRows&)> edit;
    std::set<std::string> icewm, apps;  // the variables that change
  };
  const std::vector<Case> cases = {
      {"title", [](CAppMenuRows& r) { r.GetMenuItem(2)->Title = "Desk"; }, {"office"}, {"name"}},
      {"flag", [](CAppMenuRows& r) { r.GetMenuItem(2)->Flags |= kMenuFlagAlwaysUp; }, {"alwaysup"}, {"alwaysup"}},
      {"command", [](CAppMenuRows& r) { r.GetMenuItem(2)->Exec = "wfica /config/desk.ica"; }, {"office"}, {"exec"}},
      {"new application",
       [](CAppMenuRows& r) {
         // Comment is empty and gets no key in the apps layout, while the flags are written even
         // when they are off. The icewm layout needs just the one variable "Web".
         r.AddApplication(0, "Web", "Web", "web.png", "firefox", nullptr, "firefox.desktop", "", "", 0, 0, 0, 0, 0, 0,
                          0);
       },
       {"Web"},
       {"name", "icon", "exec", "file", "categories", "autostart", "shutdown", "reboot", "alwaysup", "kiosk",
        "fallback"}},
      {"deleted application", [](CAppMenuRows& r) { r.DeleteItem(2); }, {"office"}, {"name", "exec"}},
  };
  for (auto generation : {peers::TerminalGeneration::kTcl4, peers::TerminalGeneration::kJson6}) {
    const peers::GenerationProfile p = peers::GetGenerationProfile(generation);
    for (const Case& c : cases) {
      SCOPED_TRACE(p.label + " " + c.what);
      FixtureTerminal f = FromText(peers::GenerationConfigurationText(p), p.json);
      const std::string before = ConfigText(*f.t, f.json);
      CMenuModel model;
      CAppMenuRows rows(model);
      std::string kiosk;
      LoadAll(rows, p.appsMenu, *f.t, kiosk);
      c.edit(rows);
      StoreAll(rows, p.appsMenu, *f.t, {});
      const std::string after = ConfigText(*f.t, f.json);
      EXPECT_EQ(ChangedVariables(before, after, false), p.appsMenu ? c.apps : c.icewm) << after;
      // The loaded entry must stay under its own key "office" instead of being renumbered to an
      // "app<n>" key.
      if (p.appsMenu && std::string(c.what) != "deleted application") {
        EXPECT_NE(f.t->GetConfigTree().FindNamespace("apps/office"), nullptr);
      }
      if (p.appsMenu && std::string(c.what) == "new application") {
        // The only other entry is called "office", so app1 is the first free number.
        EXPECT_EQ(GetConfigValue(*f.t, "apps/app1", "name", 1), "Web");
      }
      // A second store of the same rows writes nothing more.
      rows.MarkLoaded();
      StoreAll(rows, p.appsMenu, *f.t, {});
      EXPECT_EQ(ConfigText(*f.t, f.json), after);
    }
  }
}

TEST(MenuModel, NewLayoutLoadsEveryFieldAndTheKioskFile) {
  FixtureTerminal f = MakeFixtureTerminal("linux-os6-menus.json", CONFIG_TYPE_TERMINAL_LINUX, 100, "menus");
  // Applications follow the two special rows, so app1 is row 2, app2 is row 3 and app3 is row 4.
  SetConfigValue(*f.t, "apps/app2", "kiosk", "TRUE");
  SetConfigValue(*f.t, "apps/app3", "kiosk", "true");  // the second does not replace the first
  SetConfigValue(*f.t, "apps/app3", "alwaysup", "1");  // only "true" counts
  CMenuModel model;
  CAppMenuRows rows(model);
  std::string kiosk;
  LoadAll(rows, true, *f.t, kiosk);
  ASSERT_EQ(rows.Count(), 6);
  // app3 keeps its kiosk flag although app2 already has one; only the returned kiosk file stays
  // with the first. Its alwaysup value "1" sets no flag.
  EXPECT_EQ(rows.GetMenuItem(4)->Flags, kMenuFlagAutostart | kMenuFlagKiosk);
  EXPECT_EQ(rows.GetMenuItem(0)->Kind, kMenuItemSeparator);
  EXPECT_EQ(rows.GetMenuItem(1)->Kind, kMenuItemFolder);
  const CMenuItem& firefox = *rows.GetMenuItem(3);
  EXPECT_EQ(firefox.AppUniqueID, "app2");
  EXPECT_EQ(firefox.Comment, "Web surfing");
  // Categories are the names of the menus that hold the file, joined with semicolons in one
  // string.
  EXPECT_EQ(firefox.Categories, "menu;Internet");
  EXPECT_EQ(firefox.Flags, kMenuFlagAlwaysUp | kMenuFlagKiosk);  // "TRUE" counts
  EXPECT_EQ(kiosk, "firefox.desktop");
  // System is worked out from the file name by the function passed to LoadApplications.
  EXPECT_EQ(rows.GetMenuItem(2)->System, 1);
  EXPECT_EQ(rows.GetMenuItem(3)->System, 0);
  // One mark per list column. Row 3 has the always-up and kiosk flags, which fill the last two
  // columns.
  EXPECT_EQ(rows.Marks(3), (std::array<std::string, 5>{"", "", "", "*", "*"}));
  // Type 9 is the xfreerdp client of the type table above; a separator has no command and gives 0.
  EXPECT_EQ(rows.GetItemAppTypeAt(4), 9);
  EXPECT_EQ(rows.GetItemAppTypeAt(0), 0);
  // The model's records include the separator and the folder: 2 special rows and 4 applications.
  EXPECT_EQ(model.Items().size(), 6u);
}

// Each edit changes exactly its keys; the rest of the text stays.
TEST(MenuModel, EachEditChangesExactlyItsKeys) {
  struct Case {
    const char* fixture;
    bool newMenu;
    std::function<void(CAppMenuRows&)> edit;
    std::set<std::string> changed;
  };
  // In the older layout the variable name is the encoded ID, so changing the title of row 3
  // rewrites the value of Office_uscore_RDP and does not rename it. Flags live in separate lists
  // there, which is why autostart changes "startup" and not the application's own variable.
  const std::vector<Case> cases = {
      {"linux-os6-menus.json",
       true,
       [](CAppMenuRows& r) { r.GetMenuItem(5)->Flags |= kMenuFlagAlwaysUp; },
       {"alwaysup"}},
      {"linux-os6-menus.json", true, [](CAppMenuRows& r) { r.GetMenuItem(4)->Title = "Office"; }, {"name"}},
      {"linux-os4-menus.tcl",
       false,
       [](CAppMenuRows& r) { r.GetMenuItem(3)->Title = "Office desk"; },
       {"Office_uscore_RDP"}},
      {"linux-os4-menus.tcl",
       false,
       [](CAppMenuRows& r) { r.GetMenuItem(2)->Flags |= kMenuFlagAutostart; },
       {"startup"}},
      {"linux-os4-menus.tcl", false, [](CAppMenuRows& r) { r.DeleteItem(5); }, {"Desk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    FixtureTerminal f = MakeFixtureTerminal(c.fixture, CONFIG_TYPE_TERMINAL_LINUX, 100, "menus");
    const std::string before = ConfigText(*f.t, f.json);
    // Shows first that parsing and writing alone reproduce the file. Otherwise a difference found
    // below could come from the parser instead of the edit.
    EXPECT_EQ(before, f.fixture);
    CMenuModel model;
    CAppMenuRows rows(model);
    std::string kiosk;
    LoadAll(rows, c.newMenu, *f.t, kiosk);
    c.edit(rows);
    // These menus give the newer fixture the categories it already holds, such as "menu;Internet"
    // for firefox.desktop, so the categories key does not show up as a change.
    StoreAll(rows, c.newMenu, *f.t, FixtureMenus());
    EXPECT_EQ(ChangedVariables(before, ConfigText(*f.t, f.json)), c.changed);
  }
}

TEST(MenuModel, OldLayoutReadsEncodedNamesAndTheStartupLists) {
  FixtureTerminal f = MakeFixtureTerminal("linux-os4-menus.tcl", CONFIG_TYPE_TERMINAL_LINUX, 100, "menus");
  CMenuModel model;
  CAppMenuRows rows(model);
  std::string kiosk;
  LoadAll(rows, false, *f.t, kiosk);
  ASSERT_EQ(rows.Count(), 6);
  const CMenuItem& rdp = *rows.GetMenuItem(3);
  // The variable is named Office_uscore_RDP: an underscore in an ID is written as _uscore_ and
  // decoded on load. A blank in a title is written as _space_ in the same way.
  EXPECT_EQ(rdp.AppUniqueID, "Office_RDP");
  EXPECT_EQ(rdp.Title, "Office RDP");
  EXPECT_EQ(rdp.Exec, "rdesktop -f -N -a16 -u bob office.corp.example");
  // The application's variable carries no flags in this layout; LoadStartup and LoadAlwaysUp set
  // them from the two lists.
  EXPECT_EQ(rdp.Flags, kMenuFlagAutostart);
  EXPECT_EQ(rows.GetMenuItem(2)->Flags, kMenuFlagAlwaysUp);
  EXPECT_EQ(rows.GetMenuItem(4)->AppUniqueID, "VMware-View");
  EXPECT_EQ(rows.GetMenuItem(4)->Exec,
            "vmware-view -s https://view.corp.example -u alice --rdesktopOptions=\"-g1024x768 -a16\" -q -n "
            "\"Windows Seven\"");
  // The start-up list keeps the word that names no application.
  rows.GetMenuItem(3)->Flags = 0;
  // With the flag of row 3 cleared its word leaves the list, and "numlock", which no row stands
  // for, is all that remains.
  rows.SaveStartup(false, *f.t);
  EXPECT_EQ(GetConfigValue(*f.t, "icewm", "startup", 1), "numlock");
}

TEST(MenuModel, NewLayoutStoresSystemApplicationsFirstAndOnlyKeysWithValues) {
  FixtureTerminal f = FromText("{\n\t\"basic\":\t{\n\t\t\"lang\":\t\"fr\"\n\t}\n}", true);
  CMenuModel model;
  CAppMenuRows rows(model);
  // The special rows have to be added by hand here because nothing has been loaded. They take rows
  // 0 and 1 and get no key when stored.
  rows.AddSeparatorItem();
  rows.AddFolderItem();
  rows.AddApplication(0, "x", "A", "", "", nullptr, "a.desktop", "", "", 0, 0, 0, 0, 0, 0, 0);
  // The only row with System 1. It is added after A and still becomes app1; A and C keep their
  // order behind it as app2 and app3.
  rows.AddApplication(1, "y", "B", "i", "sudo reboot", nullptr, "zazod-reboot.desktop", "c", "", 0, 0, 1, 0, 0, 0, 0);
  rows.AddApplication(0, "z", "C", "", "c", nullptr, "c.desktop", "", "", 1, 0, 0, 0, 1, 0, 0);
  ASSERT_TRUE(rows.SaveApplications(true, *f.t, {{"menu", {"c.desktop"}}, {"Sub", {"c.desktop"}}}));
  EXPECT_EQ(GetConfigValue(*f.t, "apps/app1", "name", 1), "B");
  EXPECT_EQ(GetConfigValue(*f.t, "apps/app2", "name", 1), "A");
  EXPECT_EQ(GetConfigValue(*f.t, "apps/app3", "name", 1), "C");
  EXPECT_EQ(GetConfigValue(*f.t, "apps/app3", "categories", 1), "menu;Sub");
  EXPECT_EQ(GetConfigValue(*f.t, "apps/app3", "fallback", 1), "true");
  // Read from the tree directly, because the test has to tell an absent key from an empty one.
  // Empty icon and exec are left out altogether, while categories is written even when the file is
  // in no menu.
  EXPECT_EQ(f.t->GetConfigTree().GetVariableValue("apps/app2", "icon"), CONFIG_VALUE_NOT_FOUND);
  EXPECT_EQ(f.t->GetConfigTree().GetVariableValue("apps/app2", "exec"), CONFIG_VALUE_NOT_FOUND);
  EXPECT_EQ(f.t->GetConfigTree().GetVariableValue("apps/app2", "file"), "a.desktop");
  EXPECT_EQ(f.t->GetConfigTree().GetVariableValue("apps/app2", "categories"), "");
  std::string kiosk;
  // Loading goes by the stored order, so B, added at row 3, now comes first after the two special
  // rows, and A and C follow.
  rows.LoadApplications(true, NewModelSystems(), *f.t, kiosk);
  EXPECT_EQ(rows.GetMenuItem(2)->AppUniqueID, "app1");
  EXPECT_EQ(rows.GetMenuItem(2)->System, 1);
  EXPECT_EQ(rows.GetMenuItem(4)->AppUniqueID, "app3");
}

// The special rows are known by their kind: an application titled like
// one is stored, and a language change between load and store stores no
// special row.
TEST(MenuModel, SpecialRowsAreRecognisedByKindNotByText) {
  InstallLabelTable();
  for (bool newMenu : {false, true}) {
    // The layout is chosen by newMenu and not by the text format, so both layouts can be written
    // into the same small JSON tree.
    FixtureTerminal f = FromText("{\n\t\"basic\":\t{\n\t\t\"lang\":\t\"fr\"\n\t}\n}", true);
    CMenuModel model;
    CAppMenuRows rows(model);
    rows.AddSeparatorItem();
    rows.AddFolderItem();
    // Gives the separator a French text while the table's language is another, as after a language
    // change. A check by text would take this row for an application and store it.
    rows.GetMenuItem(0)->AppUniqueID = rows.GetMenuItem(0)->Title = "Séparateur de menu";
    rows.AddApplication(0, "New folder", "New folder", "folder.png", "nautilus", nullptr, "f.desktop", "", "", 0, 0, 0,
                        0, 0, 0, 0);
    ASSERT_TRUE(rows.SaveApplications(newMenu, *f.t, {}));
    // A second list on the same model reads the stored result. Exactly 3 rows mean separator,
    // folder and the one application; a special row stored by mistake would come back as a fourth.
    CAppMenuRows again(model);
    std::string kiosk;
    again.LoadApplications(newMenu, NewModelSystems(), *f.t, kiosk);
    ASSERT_EQ(again.Count(), 3) << newMenu;
    EXPECT_EQ(again.GetMenuItem(2)->Title, "New folder");
  }
}

TEST(MenuModel, OldLayoutRefusesTitlesAndIconsThatWouldReadBackAsOtherWords) {
  // The variable holds a list of words: prog, title, icon, then the command. Braces, quotes and
  // line breaks would change how it splits, and an empty title would shift the later words. Blanks
  // are encoded in titles but not in icons, so "my icon.png" would read back as two words.
  const std::vector<std::pair<std::string, std::string>> refused = {{"Brace {x}", "a.png"},
                                                                    {"Quote \"x\"", "a.png"},
                                                                    {"Title", "my icon.png"},
                                                                    {"Line\nbreak", "a.png"},
                                                                    {"", "a.png"}};
  for (const auto& [title, icon] : refused) {
    FixtureTerminal f = MakeFixtureTerminal("linux-os4-menus.tcl", CONFIG_TYPE_TERMINAL_LINUX, 100, "menus");
    const std::string before = ConfigText(*f.t, f.json);
    CMenuModel model;
    CAppMenuRows rows(model);
    std::string kiosk;
    LoadAll(rows, false, *f.t, kiosk);
    rows.AddApplication(0, "New_app", title, icon, "xterm", nullptr, "", "", "", 0, 0, 0, 0, 0, 0, 0);
    std::string error;
    EXPECT_FALSE(rows.SaveApplications(false, *f.t, {}, &error)) << title;
    EXPECT_FALSE(error.empty());
    // A refusal must come before anything is written: the applications that were valid are not
    // stored either.
    EXPECT_EQ(ConfigText(*f.t, f.json), before);
  }
  // A blank in a title is encoded and reads back.
  FixtureTerminal f = FromText("{\n\t\"basic\":\t{\n\t\t\"lang\":\t\"fr\"\n\t}\n}", true);
  CMenuModel model;
  CAppMenuRows rows(model);
  rows.AddApplication(0, "My_App", "My Browser", "/usr/share/pixmaps/web.png", "/usr/bin/firefox --private", nullptr,
                      "", "", "", 0, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(rows.SaveApplications(false, *f.t, {}));
  // The ID My_App becomes the variable name My_uscore_App and the blank in the title becomes
  // _space_. The command comes last and keeps its blanks, since everything after the icon belongs
  // to it.
  EXPECT_EQ(GetConfigValue(*f.t, "icewm", "My_uscore_App", 1),
            "prog My_space_Browser /usr/share/pixmaps/web.png /usr/bin/firefox --private");
  // The row started as /usr/bin/firefox --private under another title leaves the flag at 0;
  // storing the row titled Firefox with the plain command firefox sets it to 1.
  EXPECT_EQ(f.t->m_firefoxPrefsPending, 0);
  rows.AddApplication(0, "ff", "Firefox", "ff.png", "firefox", nullptr, "", "", "", 0, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(rows.SaveApplications(false, *f.t, {}));
  EXPECT_EQ(f.t->m_firefoxPrefsPending, 1);
}

TEST(MenuModel, LookupsReturnNullMinusOneOrNotFound) {
  CMenuModel model;
  CAppMenuRows rows(model);
  for (const char* file : {"app.desktop", "app2.desktop", "apps7.desktop", "rdp1.desktop", "rdp4.desktop"})
    rows.AddApplication(0, file, file, "", "", nullptr, file, "", "", 0, 0, 0, 0, 0, 0, 0);
  // The number is one above the highest in use and gaps are not filled: app2 leads to app3
  // although app1 is free, and rdp1 with rdp4 leads to rdp5. "apps7" does not count for "app",
  // because what follows the prefix is not a number. A prefix without any file starts at 1.
  EXPECT_EQ(rows.MakeUniqueFileName("app"), "app3.desktop");
  EXPECT_EQ(rows.MakeUniqueFileName("rdp"), "rdp5.desktop");
  EXPECT_EQ(rows.MakeUniqueFileName("ica"), "ica1.desktop");
  // A record that was never added to the list. Looking it up gives the fixed text or -1, and a
  // null pointer gives the same text.
  CMenuItem stranger;
  EXPECT_EQ(rows.GetAppUniqueID(&stranger), "[AppUniqueID not found]");
  EXPECT_EQ(rows.GetAppFile(nullptr), "[AppUniqueID not found]");
  EXPECT_EQ(rows.FindByAppUniqueID("none"), nullptr);
  EXPECT_EQ(rows.FindByFile("none"), nullptr);
  EXPECT_EQ(rows.GetMenuItem(99), nullptr);
  EXPECT_EQ(rows.IndexOf(&stranger), -1);
  std::string title;
  // The title argument is optional and is filled when the file is found.
  EXPECT_NE(rows.FindByFile("rdp4.desktop", &title), nullptr);
  EXPECT_EQ(title, "rdp4.desktop");
  // With its own row excepted the ID is free, and "firefox" is free even with no row excepted,
  // because case matters. Once row 4 has the same ID, each of the two rows finds the other.
  rows.GetMenuItem(3)->AppUniqueID = "Firefox";
  EXPECT_FALSE(rows.IsAppUniqueIDUsed("Firefox", 3));
  EXPECT_FALSE(rows.IsAppUniqueIDUsed("firefox", -1));
  rows.GetMenuItem(4)->AppUniqueID = "Firefox";
  EXPECT_TRUE(rows.IsAppUniqueIDUsed("Firefox", 3));
  const IAppUniqueIdList& list = rows;  // what the application dialogs use
  EXPECT_TRUE(list.IsAppUniqueIDUsed("Firefox", 4));
}

TEST(MenuModel, EditsKioskAndDuplicates) {
  CMenuModel model;
  CAppMenuRows rows(model);
  // Starts with the kiosk and autostart flags set, so the next call has something to take away.
  rows.AddApplication(0, "a", "A", "", "x", nullptr, "a.desktop", "", "", 1, 0, 0, 0, 0, 1, 0);
  std::vector<std::string> lines = {"[WFClient]"};
  rows.AddApplication(0, "b", "B", "", "wfica /config/b.ica", &lines, "b.desktop", "", "", 0, 0, 0, 0, 0, 0, 0);
  // There is one kiosk application at a time: the flags move from row 0 to row 1, and autostart
  // goes with the kiosk flag in both directions.
  rows.SetKioskApplication("b.desktop");
  EXPECT_EQ(rows.GetMenuItem(0)->Flags, 0);
  EXPECT_EQ(rows.GetMenuItem(1)->Flags, kMenuFlagAutostart | kMenuFlagKiosk);
  // The copy is a separate record at the end of the list, with the same connection lines and
  // flags, the kiosk flag included.
  CMenuItem* copy = rows.DuplicateItem(rows.GetMenuItem(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Lines, lines);
  EXPECT_EQ(copy->Flags, kMenuFlagAutostart | kMenuFlagKiosk);
  EXPECT_EQ(model.Items().size(), 3u);
  // The record is changed in place, so the pointer still refers to it. The flags are replaced and
  // not merged, which removes autostart and kiosk, and the connection lines of the old command are
  // dropped.
  ASSERT_TRUE(rows.UpdateItem(2, "c", "C", "i", "wfica /config/c.ica", "c.desktop", "", 0, 1, 0, 1, 0, 0, 0));
  EXPECT_TRUE(copy->Lines.empty());
  EXPECT_EQ(copy->Flags, kMenuFlagShutdown | kMenuFlagAlwaysUp);
  // A list that owns its rows removes the record from the model as well, unlike the viewer in the
  // next test.
  EXPECT_TRUE(rows.DeleteItem(2));
  EXPECT_EQ(model.Items().size(), 2u);
}

// The Remote connections page's list points at the Menus page's records; a
// reload of the owner does not leave it pointing at freed records, and a
// refill shows the new ones.
TEST(MenuModel, ViewerRefillsFromTheOneModel) {
  FixtureTerminal f = MakeFixtureTerminal("linux-os6-menus.json", CONFIG_TYPE_TERMINAL_LINUX, 100, "menus");
  CMenuModel model;
  CAppMenuRows owner(model);
  // The viewer loads nothing itself: it picks records out of the model that the owner fills, so
  // the owner has to load first.
  CAppMenuRows viewer(model, CAppMenuRows::kViewer);
  std::string kiosk;
  owner.LoadApplications(true, NewModelSystems(), *f.t, kiosk);
  viewer.ListRemoteConnections();
  ASSERT_EQ(viewer.Count(), 2);
  // Each reload changes this number, which lets a viewer notice that the rows it shows are out of
  // date.
  const unsigned generation = model.Generation();
  // A raw pointer kept across the reload on purpose. It may be read until the viewer refills;
  // after that only its address is compared.
  CMenuItem* held = viewer.GetMenuItem(0);
  owner.LoadApplications(true, NewModelSystems(), *f.t, kiosk);
  EXPECT_NE(model.Generation(), generation);
  EXPECT_EQ(held->Exec.rfind("xfreerdp", 0), 0u);  // still alive
  viewer.ListRemoteConnections();
  EXPECT_NE(viewer.GetMenuItem(0), held);
  // Both lists point at the same record, so the owner's row 4 is found as the viewer's row 0 by
  // its address.
  EXPECT_EQ(viewer.IndexOf(owner.GetMenuItem(4)), 0);
  // A viewer never removes a record from the model.
  EXPECT_TRUE(viewer.DeleteItem(0));
  EXPECT_EQ(model.Items().size(), 6u);
}

TEST(MenuModel, CategoriesJoinTheMenusHoldingTheFile) {
  const CMenuContentArray menus = {
      {"menu", {"a.desktop", "separator"}}, {"Office", {"b.desktop", "a.desktop"}}, {"Empty", {}}};
  // The names come in the order of the menus, not of the files inside them. A file that no menu
  // holds gives an empty string and not an error.
  EXPECT_EQ(GetMenuCategories(menus, "a.desktop"), "menu;Office");
  EXPECT_EQ(GetMenuCategories(menus, "b.desktop"), "Office");
  EXPECT_EQ(GetMenuCategories(menus, "c.desktop"), "");
}

TEST(AppTemplates, BothModelsFillTheirFourteenRows) {
  InstallLabelTable();
  CAppTemplateRows rows;
  rows.FillTemplates(true, kEnglish);
  ASSERT_EQ(rows.Count(), 14);
  // The four system templates come first, and their row text ends in "(sys)"; rows 4 to 13 must
  // not have that ending.
  const std::vector<std::string> sys = {"Terminal emulator (sys)", "Web browser (sys)", "Reboot (sys)",
                                        "Power off (sys)"};
  for (int i = 0; i < 14; ++i) {
    if (i < 4)
      EXPECT_EQ(rows.RowText(i), sys[i]);
    else
      EXPECT_EQ(rows.RowText(i).find("(sys)"), std::string::npos) << i;
  }
  CStringArray titles;
  // Whether an application can run as a kiosk comes from the template flag, so Zoiper, which has a
  // template but not the flag, is not listed.
  rows.GetKioskCapableTitles(titles);
  EXPECT_EQ(titles, (CStringArray{"Mozilla Firefox", "Google Chrome", "Citrix Workspace", "VMware Horizon Client",
                                  "SSOX SessionManager", "Open Kiosk", "AppliDis SLB"}));
  EXPECT_EQ(rows.GetSystemByFile("zazod-reboot.desktop"), 1);
  EXPECT_EQ(rows.GetSystemByFile("firefox.desktop"), 0);
  // The search uses the displayed text, so the "(sys)" ending is part of what has to match.
  EXPECT_EQ(rows.FindRowByText("Reboot (sys)"), 2);
  std::string file = "keep";
  rows.GetFileByTitle("Zoiper", file);
  EXPECT_EQ(file, "zoiper.desktop");
  std::string title;
  rows.GetTitleByFile("ssox.desktop", title);
  EXPECT_EQ(title, "SSOX SessionManager");
  // Being able to run as a kiosk and being set as one are separate flags; this template has both
  // and starts automatically.
  EXPECT_EQ(rows.GetTemplate(8)->Flags, kMenuFlagKioskCapable | kMenuFlagKiosk | kMenuFlagAutostart);
  EXPECT_EQ(IsKioskCapableFile("vmware-view.desktop"), 1);
  EXPECT_EQ(IsKioskCapableFile("zoiper.desktop"), 0);
  EXPECT_EQ(IsKioskCapableFile("unknown.desktop"), 0);
  // Filling adds to the rows already there, 14 + 14 = 28, so a caller that wants a fresh list has
  // to start from an empty one.
  rows.FillTemplates(true, kEnglish);
  EXPECT_EQ(rows.Count(), 28);

  CAppTemplateRows old;
  old.FillTemplates(false, kEnglish);
  ASSERT_EQ(old.Count(), 14);
  // Templates of the older model are not found by this file name, so the System lookup falls back
  // to 0.
  EXPECT_EQ(old.FindTemplateByFile("firefox.desktop"), nullptr);
  EXPECT_EQ(old.GetSystemByFile("firefox.desktop"), 0);
  // Emptied first, so that titles left from the newer model cannot hide what the older one adds,
  // which is nothing.
  titles.clear();
  old.GetKioskCapableTitles(titles);
  EXPECT_TRUE(titles.empty());
  // The ICA templates carry the text of their connection file. Row 6 has 18 lines, as many as the
  // item built for the ICA choice of the new menu item dialog, while row 7 needs no file and has
  // none.
  EXPECT_EQ(old.GetTemplate(3)->Lines, IcaTemplateLines("IE"));
  EXPECT_EQ(old.GetTemplate(5)->Lines.back(), "InitialProgram=#MY_APP");
  EXPECT_EQ(old.GetTemplate(6)->Lines.size(), 18u);
  EXPECT_TRUE(old.GetTemplate(7)->Lines.empty());
  EXPECT_EQ(old.RowText(1), "Firefox");
  EXPECT_EQ(old.GetTemplate(2)->AppUniqueID, "VMware-View");
}

// The VMware View template is the form its editor reads.
TEST(AppTemplates, VMwareViewTemplateReadsInTheEditorsForm) {
  // Runs a template through parse and build, since an application created from it is later opened
  // in this editor. A change to the template's command has to stay readable to ParseCommandLine.
  CAppTemplateRows old;
  old.FillTemplates(false, kEnglish);
  CThinAppVMWareViewValues v;
  v.m_strCommandLine = old.GetTemplate(2)->Exec;
  std::string error;
  ASSERT_TRUE(CThinAppVMWareViewRules::ParseCommandLine(v, error)) << error;
  EXPECT_EQ(v.m_strServerURL, "https://<VMwareHost>");
  EXPECT_EQ(v.m_strUserName, "<username>");
  // The two values are taken out of the quoted --rdesktopOptions: the resolution keeps its -g
  // switch, while the colour depth is the bare number from -a16.
  EXPECT_EQ(v.m_strResolutionValue, "-g1024x768");
  EXPECT_EQ(v.m_strColourValue, "16");
  EXPECT_EQ(v.m_strDesktopName, "Windows Seven");
  // A switch without a field of its own is kept here, so an edit does not lose it.
  EXPECT_EQ(v.m_astrExtraOptions, CStringArray{"-q"});
  ASSERT_TRUE(CThinAppVMWareViewRules::BuildCommandLine(v, error));
  // The builder uses its own order: server, user, desktop name, rdesktop options, then the extra
  // options. The name contains a blank and is put back in quotes.
  EXPECT_EQ(v.m_strCommandLine,
            "vmware-view -s https://<VMwareHost> -u <username> -n \"Windows Seven\" "
            "--rdesktopOptions=\"-g1024x768 -a16\" -q");
}

}  // namespace HARBIX_TEST_FILE
