/*
 * Checks how programs are listed, searched for connection files and renamed in a terminal's
 * configuration, under two menu layouts. In one, menus and programs are variables of the icewm
 * namespace, and a value starting with the word prog marks a program. In the other, each program
 * is a namespace below apps with its command in exec. Tests build a terminal, fill its tree
 * through SetConfigValue and then call the function under test. Two separate name codings are
 * covered too, and the alias form is the one used when menu entries are renamed.
 */
#include "console/model/menuprograms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"

namespace HARBIX_TEST_FILE {

namespace {

// The OS major version is the one argument that varies, because it takes part in choosing the menu
// layout.
std::unique_ptr<CConfigurationTerminalLinux> MakeTerminal(int osMajor) {
  return std::make_unique<CConfigurationTerminalLinux>(7, "menu", "00:11:22:33:44:55", "", "", 0x0100007fu, 0, 0,
                                                       0x00ffffffu, 0, 0, "", 22, "", 0, osMajor, 0);
}

// Encoding replaces dash, underscore and space by words set between underscores. The underscores
// this adds must not be encoded again, or "my-app" would not give "my_dash_app".
TEST(MenuPrograms, EncodeConfigNameBothWays) {
  struct Case {
    const char* text;
    int encode;
    const char* expected;
  };
  const Case cases[] = {
      {"my-app_1 x", 1, "my_dash_app_uscore_1_space_x"},
      {"my_dash_app_uscore_1_space_x", 0, "my-app_1 x"},
      {"a_space_b", 1, "a_uscore_space_uscore_b"},
      // Decoding takes "_space_" first, so this name does not come back.
      {"a_uscore_space_uscore_b", 0, "a_uscore uscore_b"},
      {"plain", 1, "plain"},
      {"", 0, ""},
  };
  // In the case that does not come back, taking out "_space_" also uses up the underscores that
  // "_uscore_" needs on both sides. What is left is "a_uscore uscore_b", where no further code can
  // be found.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeConfigName(c.text, c.encode), c.expected) << c.text << " encode=" << c.encode;
  }
}

TEST(MenuPrograms, AliasForms) {
  struct Case {
    const char* name;
    bool toTerminal;
    bool handled;
    const char* expected;
  };
  // In the terminal form a dash becomes one underscore and an underscore becomes two, which keeps
  // them apart on the way back: "a_" gives "a-" and "a__" gives "a_".
  const Case cases[] = {
      {"my-app_x", true, true, "my_app__x"},
      {"my_app__x", false, true, "my-app_x"},
      {"a_", false, true, "a-"},
      {"a__", false, true, "a_"},
      {"plain", true, false, "plain"},
      {"plain-dash", false, false, "plain-dash"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    // Both functions change the name in place, and the result tells whether there was anything to
    // convert.
    const bool handled = c.toTerminal ? AliasToTerminalForm(name) : AliasFromTerminalForm(name);
    EXPECT_EQ(handled, c.handled) << c.name;
    EXPECT_EQ(name, c.expected) << c.name;
  }
}

TEST(MenuPrograms, LayoutChoice) {
  struct Case {
    int osMajor;
    const char* newMenu;  // null: no dev/newmenu
    bool apps;
  };
  // Version 4 uses the apps layout only when dev/newmenu says true, in either case of letters;
  // "yes" does not count. Version 6 uses it even though the setting says false.
  const Case cases[] = {
      {4, nullptr, false}, {4, "TRUE", true},  {4, "true", true},
      {4, "yes", false},   {5, nullptr, true}, {6, "false", true},
  };
  for (const Case& c : cases) {
    auto terminal = MakeTerminal(c.osMajor);
    if (c.newMenu) SetConfigValue(*terminal, "dev", "newmenu", c.newMenu);
    EXPECT_EQ(UsesAppsMenuLayout(*terminal), c.apps) << c.osMajor << " " << (c.newMenu ? c.newMenu : "-");
  }
}

TEST(MenuPrograms, ProgramsOfEachLayoutInTreeOrder) {
  auto terminal = MakeTerminal(4);
  SetConfigValue(*terminal, "icewm", "office", "prog Office office.png /usr/bin/wfica /config/office.ica");
  SetConfigValue(*terminal, "icewm", "tools", "office rdp");
  // The word prog must stand alone: "progs x" starts with the same letters but is not a program.
  // The tools entry is a plain list of names and is passed over as well.
  SetConfigValue(*terminal, "icewm", "progress", "progs x");
  SetConfigValue(*terminal, "icewm", "rdp", "prog Rdp rdp.png remmina -c /config/rdp.remmina");
  SetConfigValue(*terminal, "apps/b", "exec", "b");
  SetConfigValue(*terminal, "apps/a", "exec", "a");

  CStringArray programs{"stale"};
  EXPECT_EQ(GetMenuPrograms(*terminal, 0, programs), 1);
  EXPECT_EQ(programs, (CStringArray{"office", "rdp"}));
  // The layout comes from the argument here, not from the terminal, so one version 4 terminal
  // gives both lists. The order b, a shows that names are not sorted.
  EXPECT_EQ(GetMenuPrograms(*terminal, 1, programs), 1);
  EXPECT_EQ(programs, (CStringArray{"b", "a"}));
}

TEST(MenuPrograms, RemoteConnectionFilesOfTheAppsLayout) {
  struct Case {
    const char* exec;
    std::vector<std::string> files;
  };
  // The file is the word after wfica, or after -c for remmina; without -c nothing is found. A file
  // under /home/user is reported under /config instead, while a bare file name stays as it is.
  // Quotes around the whole command do not get in the way.
  const Case cases[] = {
      {"wfica /config/office.ica", {"/config/office.ica"}},
      {"\"/usr/lib/ICAClient/wfica /config/office.ica\"", {"/config/office.ica"}},
      {"remmina -c /home/user/rdp1.remmina", {"/config/rdp1.remmina"}},
      {"remmina -c rdp2.remmina", {"rdp2.remmina"}},
      {"remmina /config/rdp.remmina", {}},
      {"wfica", {}},
      {"firefox /config/page.ica", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    auto terminal = MakeTerminal(5);
    SetConfigValue(*terminal, "apps/office", "exec", c.exec);
    // Found files are added after what the list already holds, unlike GetMenuPrograms, which
    // replaces it. A caller that wants only this terminal's files must pass an empty list.
    CStringArray files{"kept"};
    EXPECT_EQ(GetRemoteConnectionFiles(*terminal, files), 1);
    CStringArray expected{"kept"};
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(files, expected) << c.exec;
  }
}

TEST(MenuPrograms, RemoteConnectionFilesOfTheIcewmLayout) {
  struct Case {
    const char* entry;
    std::vector<std::string> files;
  };
  // The command starts at the fourth word, after prog, the title and the icon. Here a path under
  // /home/user is kept unchanged, unlike in the apps layout, and an entry starting with menu is
  // ignored even though its command would match.
  const Case cases[] = {
      {"prog Office office.png /usr/bin/wfica /config/office.ica", {"/config/office.ica"}},
      {"prog Rdp rdp.png remmina -c /config/rdp.remmina", {"/config/rdp.remmina"}},
      {"prog Rdp rdp.png remmina -c /home/user/rdp.remmina", {"/home/user/rdp.remmina"}},
      {"prog Rdp rdp.png remmina /config/rdp.remmina", {}},
      {"prog Office office.png /usr/bin/wfica", {}},
      {"menu Office office.png /usr/bin/wfica /config/office.ica", {}},
  };
  for (const Case& c : cases) {
    auto terminal = MakeTerminal(4);
    SetConfigValue(*terminal, "icewm", "entry", c.entry);
    // The apps namespace is not the layout of this terminal.
    SetConfigValue(*terminal, "apps/other", "exec", "wfica /config/other.ica");
    CStringArray files;
    GetRemoteConnectionFiles(*terminal, files);
    EXPECT_EQ(files, CStringArray(c.files.begin(), c.files.end())) << c.entry;
  }
}

TEST(MenuPrograms, ConvertMenuAliasesFromTheTerminalForm) {
  auto terminal = MakeTerminal(4);
  SetConfigValue(*terminal, "icewm", "main__menu", "my_app sub_folder separator");
  SetConfigValue(*terminal, "icewm", "my-app", "prog App app.png /usr/bin/app");
  SetConfigValue(*terminal, "icewm", "sub_folder", "other_prog main__menu");

  // Starts at main__menu and follows the names it lists, converting both the variable names and
  // the lists that mention them so that they still agree. Visiting an entry twice would do harm:
  // main__menu becomes main_menu, and a second pass would turn that into main-menu.
  ConvertMenuAliases(*terminal, "main__menu", 1, 1);

  EXPECT_EQ(GetConfigValue(*terminal, "icewm", "main_menu", 1), "my-app sub-folder separator");
  // The old name is gone, so the entry was renamed and not copied.
  EXPECT_EQ(terminal->GetConfigTree().FindVariable("icewm", "main__menu"), nullptr);
  // The sub-folder was reached once although it lists its parent.
  EXPECT_EQ(GetConfigValue(*terminal, "icewm", "sub-folder", 1), "other-prog main_menu");
}

TEST(MenuPrograms, ConvertProgramAliasesRenamesIcewmProgramsOnly) {
  auto terminal = MakeTerminal(4);
  SetConfigValue(*terminal, "icewm", "my-app", "prog App app.png /usr/bin/app");
  SetConfigValue(*terminal, "icewm", "my-folder", "my-app");
  SetConfigValue(*terminal, "apps/x-y", "exec", "app");

  ConvertProgramAliases(*terminal, 1, 0);
  EXPECT_NE(terminal->GetConfigTree().FindNamespace("apps/x-y"), nullptr);

  ConvertProgramAliases(*terminal, 0, 0);
  // The single underscore also shows that the earlier call left icewm alone, since converting
  // my-app twice would have given my__app.
  EXPECT_EQ(GetConfigValue(*terminal, "icewm", "my_app", 1), "prog App app.png /usr/bin/app");
  EXPECT_EQ(terminal->GetConfigTree().FindVariable("icewm", "my-app"), nullptr);
  // A folder's value does not start with prog, so its name keeps the dash.
  EXPECT_NE(terminal->GetConfigTree().FindVariable("icewm", "my-folder"), nullptr);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
