// The start menu in both layouts, the placement of new nodes, the default
// menu, copies of applications, the zero-client kiosk file and the
// quick-launch list, on real terminal configurations.
#include "console/ui/rules/menutree.h"

#include <gtest/gtest.h>

#include "commonlib/base/strformat.h"
#include "console/model/configfile.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "tabgeneralfixtures.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabgeneral_test::FixtureTerminal;
using tabgeneral_test::MakeFixtureTerminal;

constexpr WORD kEnglish = 1033;

FixtureTerminal FromTcl(const std::string& text) {
  FixtureTerminal r;
  r.t =
      std::make_unique<CConfigurationTerminalLinux>(1, "Accueil 1", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"),
                                                    0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-1", 100, 6, 0);
  r.fixture = text;
  r.json = false;
  std::string err;
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and does not compile in
  // a function that returns one. A text that fails to parse is reported with err, and the test
  // goes on with the tree as it then stands.
  EXPECT_EQ(SetConfigTreeFromTCL(&err, r.t->GetConfigTree(), text), 1) << err;
  return r;
}

// The tree as text: captions, folders in brackets, separators as "-".
std::string Shape(const CMenuTreeNode& node) {
  // Folders are handled by recursion, so an empty folder G gives "G[]". Captions are used and not
  // names, so a folder that the newer layout renames keeps its shape.
  std::string out;
  for (const auto& c : node.Children) {
    // Skipped before the blank is added: with a kept word between Alpha and a separator the result
    // is "Alpha -", with one blank and not two.
    if (c->Kind == kMenuItemKept) continue;  // not shown
    if (!out.empty()) out += ' ';
    if (c->Kind == kMenuItemSeparator)
      out += '-';
    else if (c->Kind == kMenuItemFolder)
      out += c->Caption + "[" + Shape(*c) + "]";
    else
      out += c->Caption;
  }
  return out;
}

void AddApp(CAppMenuRows& rows, const std::string& id, const std::string& title, const std::string& exec,
            const std::string& file) {
  rows.AddApplication(0, id, title, "", exec, nullptr, file, "", "", 0, 0, 0, 0, 0, 0, 0);
}

// Two applications, a.desktop and b.desktop, plus the two special rows.
struct Apps {
  // rows is built from model, and members are initialised in the order they are declared, so model
  // has to come first.
  CMenuModel model;
  CAppMenuRows rows{model};
  // The order fixes the row numbers: separator 0, folder 1, Alpha 2, Beta 3. Tests fetch the
  // applications with GetMenuItem(2) and GetMenuItem(3), so a new row belongs at the end.
  Apps() {
    rows.AddSeparatorItem();
    rows.AddFolderItem();
    AddApp(rows, "Alpha", "Alpha", "/usr/bin/alpha", "a.desktop");
    AddApp(rows, "Beta", "Beta", "/usr/bin/beta", "b.desktop");
  }
};

// In the newer layout a word is a desktop file, a separator or the name of a namespace under menu.
// Here games is such a namespace: its caption comes from its name variable, its entries from its
// own layout.
constexpr const char* kNewLayoutExample =
    "namespace eval menu {\n"
    "    variable layout {a.desktop separator games}\n"
    "    namespace eval games {\n"
    "        variable name 'Games'\n"
    "        variable layout b.desktop\n"
    "    }\n"
    "}\n";

}  // namespace

TEST(MenuTree, ReadsAndWritesBothLayouts) {
  struct Case {
    const char* name;
    bool newMenu;
    std::string config;
    std::string shape;
    std::vector<std::pair<std::string, std::string>> written;  // ns/variable -> value
    // Number of menus SaveMenu lists in contents: for the newer layout the root plus its folders
    // at any depth, so X[Y[Alpha]] gives 3; the older layout adds none.
    size_t contents;
  };
  // Folder names are given from the outside in: x becomes menu0, and y, listed in x, becomes
  // menu1. Both namespaces lie directly under menu, so y is written to menu/menu1 and not to
  // menu/menu0/menu1. In the older layout a word names a variable of icewm: a value starting with
  // prog is an application, as Alpha is, and a plain list of words, as in Tools, is a folder.
  const std::vector<Case> cases = {
      {"newer layout, nested folder renamed menu0",
       true,
       kNewLayoutExample,
       "Alpha - Games[Beta]",
       {{"menu/layout", "a.desktop separator menu0"}, {"menu/menu0/layout", "b.desktop"}},
       2},
      {"newer layout, SEPARATOR in capitals, sub-menu of a sub-menu",
       true,
       "namespace eval menu {\n variable layout {SEPARATOR x}\n namespace eval x {\n variable name X\n"
       " variable layout {y}\n }\n namespace eval y {\n variable name Y\n variable layout a.desktop\n }\n}\n",
       "- X[Y[Alpha]]",
       {{"menu/layout", "separator menu0"}, {"menu/menu0/layout", "menu1"}, {"menu/menu1/layout", "a.desktop"}},
       3},
      {"older layout",
       false,
       "namespace eval icewm {\n variable menu {Tools separator Alpha}\n variable Tools Beta\n"
       " variable Alpha {prog Alpha a /usr/bin/alpha}\n variable Beta {prog Beta b /usr/bin/beta}\n}\n",
       "Tools[Beta] - Alpha",
       {{"icewm/menu", "Tools separator Alpha"}, {"icewm/Tools", "Beta"}},
       0},
      {"newer layout, a word that names no menu stays in its place",
       true,
       "namespace eval menu {\n variable layout {a.desktop ghost separator}\n}\n",
       "Alpha -",
       {{"menu/layout", "a.desktop ghost separator"}},
       1},
      {"older layout, a word that names nothing stays and makes no variable",
       false,
       "namespace eval icewm {\n variable menu {Ghost Alpha}\n variable Alpha {prog Alpha a /usr/bin/alpha}\n}\n",
       "Alpha",
       {{"icewm/menu", "Ghost Alpha"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureTerminal f = FromTcl(c.config);
    Apps apps;
    CMenuTree tree;
    tree.LoadMenu(c.newMenu, *f.t, apps.rows);
    EXPECT_EQ(Shape(tree.Root()), c.shape);
    EXPECT_EQ(tree.ErrorTitle(), "");
    CMenuContentArray contents;
    tree.SaveMenu(c.newMenu, *f.t, apps.rows, contents);
    for (const auto& [path, value] : c.written) {
      // Split at the last slash, since namespaces nest: "menu/menu0/layout" is the variable layout
      // of the namespace menu/menu0.
      const size_t slash = path.rfind('/');
      EXPECT_EQ(GetConfigValue(*f.t, path.substr(0, slash), path.substr(slash + 1), 1), value) << path;
    }
    EXPECT_EQ(contents.size(), c.contents);
    // Matters for the last case, where the word Ghost is written back in the list but must not
    // gain a variable of its own.
    EXPECT_EQ(f.t->GetConfigTree().FindVariable("icewm", "Ghost"), nullptr);
    // What was written reads back as the same tree.
    CMenuTree again;
    again.LoadMenu(c.newMenu, *f.t, apps.rows);
    EXPECT_EQ(Shape(again.Root()), c.shape);
  }
}

TEST(MenuTree, TheExampleGivesTheMenuContentsAndTheFolderName) {
  FixtureTerminal f = FromTcl(kNewLayoutExample);
  Apps apps;
  CMenuTree tree;
  tree.LoadMenu(true, *f.t, apps.rows);
  ASSERT_EQ(tree.Root().Children.size(), 3u);
  // The new name is there right after loading, before anything is saved; saving then writes the
  // folder under it.
  EXPECT_EQ(tree.Root().Children[2]->Name, "menu0");
  CMenuContentArray contents;
  tree.SaveMenu(true, *f.t, apps.rows, contents);
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[0].Name, "menu");
  EXPECT_EQ(contents[0].Entries, (CStringArray{"a.desktop", "separator", "menu0"}));
  EXPECT_EQ(contents[1].Name, "menu0");
  EXPECT_EQ(contents[1].Entries, (CStringArray{"b.desktop"}));
  EXPECT_EQ(GetMenuCategories(contents, "b.desktop"), "menu0");
  EXPECT_EQ(UnquoteValue(GetConfigValue(*f.t, "menu/menu0", "name", 1)), "Games");
  // Saving must not leave the namespace under its old name, where it would stand beside menu0 with
  // the same entries.
  EXPECT_EQ(f.t->GetConfigTree().FindNamespace("menu/games"), nullptr);
}

// Two kinds of report are told apart. An unknown desktop file or a repeated menu sets ErrorTitle
// and ErrorDetails; an older-layout program that the rows lack goes to Skipped and sets no title.
// In both the rest of the menu is still read.
TEST(MenuTree, UnknownApplicationsAndMenuCyclesAreReportedNotRead) {
  struct Case {
    const char* name;
    bool newMenu;
    std::string config;
    std::string shape;
    std::string title;
    std::string details;
    std::vector<std::string> skipped;
    bool rootAsStored = true;  // false: the newer layout renames its folders
  };
  // The details hold one line per unknown file, joined by "\r\n". For the menus listing each
  // other, A opens B and B names A again: that second A is left out of the shape and reported, and
  // reading goes on with Alpha, which gives "A[B[Alpha]]".
  const std::vector<Case> cases = {
      {"two unknown desktop files",
       true,
       "namespace eval menu {\n variable layout {x.desktop a.desktop y.desktop}\n}\n",
       "Alpha",
       "One or more application not defined in 'apps' namespace",
       "Unable to find application associated to 'x.desktop'\r\nUnable to find application associated to 'y.desktop'",
       {}},
      {"older layout program the list lacks",
       false,
       "namespace eval icewm {\n variable menu {Gone Alpha}\n variable Gone {prog Gone g /bin/gone}\n"
       " variable Alpha {prog Alpha a /usr/bin/alpha}\n}\n",
       "Alpha",
       "",
       "",
       {"Unable to find application associated to 'Gone'"}},
      {"newer layout menu listing itself",
       true,
       "namespace eval menu {\n variable layout {f}\n namespace eval f {\n variable name F\n"
       " variable layout {a.desktop f}\n }\n}\n",
       "F[Alpha]",
       "One or more menu listed inside itself",
       "Menu 'f' is listed more than once; read the first time only",
       {},
       false},
      {"older layout menus listing each other",
       false,
       "namespace eval icewm {\n variable menu {A}\n variable A {B}\n variable B {A Alpha}\n"
       " variable Alpha {prog Alpha a /usr/bin/alpha}\n}\n",
       "A[B[Alpha]]",
       "One or more menu listed inside itself",
       "Menu 'A' is listed more than once; read the first time only",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureTerminal f = FromTcl(c.config);
    Apps apps;
    CMenuTree tree;
    tree.LoadMenu(c.newMenu, *f.t, apps.rows);
    EXPECT_EQ(Shape(tree.Root()), c.shape);
    EXPECT_EQ(tree.ErrorTitle(), c.title);
    EXPECT_EQ(tree.ErrorDetails(), c.details);
    EXPECT_EQ(tree.Skipped(), c.skipped);
    // Every word read is written back, shown or not.
    const std::vector<CMenuTree::Write> writes = tree.Writes(c.newMenu, apps.rows);
    ASSERT_FALSE(writes.empty());
    // In the self-listing case the stored word f would be compared with the folder's new name,
    // menu0.
    if (!c.rootAsStored) continue;
    CStringArray words;
    // Nothing was saved, so the variable still holds the words as loaded. Splitting and joining
    // them evens out the blanks before they are compared with writes[0], the list of the top-level
    // menu.
    SplitWords(words, GetConfigValue(*f.t, c.newMenu ? "menu" : "icewm", c.newMenu ? "layout" : "menu", 1), 0);
    EXPECT_EQ(writes[0].value, JoinWithBlanks(words));
  }
}

TEST(MenuTree, LongMenusAndQuickLaunchListsAreReadWhole) {
  CMenuModel model;
  CAppMenuRows rows(model);
  std::string layout, toolbar;
  for (int i = 0; i < 60; ++i) {
    // Id and file differ because the quick-launch lists do: the newer one, desktop/apps, holds
    // file names, the older one, icewm/toolbar, holds ids.
    AddApp(rows, "app" + std::to_string(i), "App " + std::to_string(i), "/bin/true", StrFormat("f%d.desktop", i));
    layout += StrFormat(" f%d.desktop", i);
    toolbar += StrFormat(" app%d", i);
  }
  FixtureTerminal f = FromTcl("namespace eval menu {\n variable layout {" + layout +
                              "}\n}\nnamespace eval desktop {\n"
                              " variable apps {" +
                              layout + "}\n}\nnamespace eval icewm {\n variable toolbar {" + toolbar + "}\n}\n");
  CMenuTree tree;
  tree.LoadMenu(true, *f.t, rows);
  EXPECT_EQ(tree.Root().Children.size(), 60u);
  EXPECT_EQ(LoadQuickLaunch(true, *f.t, rows).size(), 60u);
  const std::vector<CMenuItem*> quick = LoadQuickLaunch(false, *f.t, rows);
  ASSERT_EQ(quick.size(), 60u);
  SaveQuickLaunch(false, *f.t, rows, quick);
  // The loop puts a blank before each word, so toolbar starts with one; the stored list does not,
  // hence the blank added here.
  EXPECT_EQ(" " + GetConfigValue(*f.t, "icewm", "toolbar", 1), toolbar);
}

TEST(MenuTree, QuickLaunchSkipsUnknownWordsAndWritesEachLayoutsKey) {
  FixtureTerminal f = MakeFixtureTerminal("linux-os4-menus.tcl", CONFIG_TYPE_TERMINAL_LINUX, 100, "menus");
  // "Nobody" matches no application of the fixture. In this list the underscore of an id is spelt
  // "_uscore_", so "Office_uscore_RDP" stands for the id "Office_RDP".
  SetConfigValue(*f.t, "icewm", "toolbar", "Nobody Office_uscore_RDP Firefox");
  CMenuModel model;
  CAppMenuRows rows(model);
  std::string kiosk;
  rows.LoadApplications(false, nullptr, *f.t, kiosk);
  std::vector<CMenuItem*> quick = LoadQuickLaunch(false, *f.t, rows);
  ASSERT_EQ(quick.size(), 2u);
  EXPECT_EQ(quick[0]->AppUniqueID, "Office_RDP");
  // Swapped so that the write has to follow the order of the list passed in. The id is spelt with
  // "_uscore_" again on writing, and Nobody, which has no item, is gone from the stored value.
  std::swap(quick[0], quick[1]);
  SaveQuickLaunch(false, *f.t, rows, quick);
  EXPECT_EQ(GetConfigValue(*f.t, "icewm", "toolbar", 1), "Firefox Office_uscore_RDP");
}

TEST(MenuTree, NewNodesGoWhereTheSelectionSays) {
  Apps apps;
  CMenuItem* alpha = apps.rows.GetMenuItem(2);
  CMenuItem* beta = apps.rows.GetMenuItem(3);
  CMenuTree tree;
  CMenuTreeNode* folder = tree.InsertMenuNode(kMenuItemFolder, nullptr, "F", "", nullptr);
  CMenuTreeNode* a = tree.InsertMenuNode(kMenuItemApplication, alpha, "Alpha", "", nullptr);
  tree.InsertMenuNode(kMenuItemSeparator, nullptr, "-", "", nullptr);
  // Beta goes in before Alpha, and each becomes the first child, so F ends up as F[Alpha Beta].
  tree.AddAtSelection(folder, kMenuItemApplication, beta, "Beta", "");  // first child of a folder
  tree.AddAtSelection(folder, kMenuItemApplication, alpha, "Alpha", "");
  tree.AddAtSelection(a, kMenuItemApplication, beta, "Beta", "");        // after the selected node
  tree.AddAtSelection(nullptr, kMenuItemApplication, beta, "Beta", "");  // last under the root
  EXPECT_EQ(Shape(tree.Root()), "F[Alpha Beta] Alpha Beta - Beta");
  EXPECT_EQ(tree.AddAtSelection(nullptr, kMenuItemFolder, nullptr, "G", "")->Name, "menu1");
  EXPECT_EQ(tree.CountApplication(beta), 3);
  EXPECT_EQ(tree.RenameApplication(beta, "B2"), 3);
  // Removes Alpha at both depths, in F and at the top level. The second one is the node a, so that
  // pointer must not be used from here on.
  EXPECT_EQ(tree.DeleteApplication(alpha), 2);
  EXPECT_EQ(Shape(tree.Root()), "F[B2] B2 - B2 G[]");
  EXPECT_FALSE(tree.MoveNode(folder, folder, 0));  // not into itself
  EXPECT_TRUE(tree.MoveNode(tree.Root().Children[1].get(), folder, 0));
  EXPECT_EQ(Shape(tree.Root()), "F[B2 B2] - B2 G[]");
}

TEST(MenuTree, DefaultMenuUsesTheSystemTemplatesAndExistingApplications) {
  InstallLabelTable();
  CAppTemplateRows templates;
  templates.FillTemplates(true, kEnglish);
  CMenuModel model;
  CAppMenuRows rows(model);
  rows.AddSeparatorItem();
  rows.AddFolderItem();
  AddApp(rows, "app1", "My reboot", "sudo reboot", "zazod-reboot.desktop");
  CMenuTree tree;
  tree.InsertMenuNode(kMenuItemSeparator, nullptr, "-", "", nullptr);
  GenerateDefaultMenu(tree, templates, rows, kEnglish);
  const std::string shape = Shape(tree.Root());
  // Three added applications, one separator and the reboot application make five. The separator
  // inserted above is not among them: generating replaces what the tree held.
  ASSERT_EQ(tree.Root().Children.size(), 5u) << shape;
  EXPECT_EQ(tree.Root().Children[2]->Kind, kMenuItemSeparator);
  EXPECT_EQ(tree.Root().Children[4]->Caption, "My reboot");  // the existing application is used
  EXPECT_EQ(rows.Count(), 6);                                // three applications added, the reboot one not
  CAppTemplateRows old;
  old.FillTemplates(false, kEnglish);
  GenerateDefaultMenu(tree, old, rows, kEnglish);
  EXPECT_EQ(Shape(tree.Root()), "-");
}

TEST(MenuTree, CopiesAreUniqueAndOnlyConnectionsGetANewConnectionFile) {
  CMenuModel model;
  CAppMenuRows rows(model);
  rows.AddSeparatorItem();
  rows.AddFolderItem();
  AddApp(rows, "Pub", "Pub", "wfica /config/pubapp.ica", "pub.desktop");
  AddApp(rows, "Web", "Web page", "firefox http://host/page", "firefox.desktop");
  AddApp(rows, "Rem", "Rem", "remmina -c /home/u/.local/share/remmina/office.remmina", "rem1.desktop");

  CApplicationCopy c = MakeApplicationCopy(rows, *rows.GetMenuItem(2));
  EXPECT_EQ(c.item.AppUniqueID, "Copy of Pub");
  EXPECT_EQ(c.item.Title, "Copy of Pub");
  EXPECT_EQ(c.item.Exec, "wfica /config/copy_of_pubapp.ica");
  EXPECT_EQ(c.item.File, "pub1.desktop");
  EXPECT_EQ(c.connectionFrom, "/config/pubapp.ica");
  EXPECT_EQ(c.connectionTo, "/config/copy_of_pubapp.ica");
  // Needed before the second copy: free names are looked for among the rows, and without this row
  // the next copy would be "Copy of Pub" again.
  rows.AddItem(c.item);
  // A second copy takes the next free names.
  CApplicationCopy second = MakeApplicationCopy(rows, *rows.GetMenuItem(2));
  EXPECT_EQ(second.item.AppUniqueID, "Copy 2 of Pub");
  EXPECT_EQ(second.item.File, "pub2.desktop");
  EXPECT_EQ(second.connectionTo, "/config/copy2_of_pubapp.ica");

  CApplicationCopy web = MakeApplicationCopy(rows, *rows.GetMenuItem(3));
  // This command names no connection file, so it is kept as it is, and the empty connectionFrom
  // tells the caller that there is no file to copy.
  EXPECT_EQ(web.item.Exec, "firefox http://host/page");
  EXPECT_EQ(web.item.Title, "Copy of Web page");
  EXPECT_EQ(web.item.File, "firefox1.desktop");
  EXPECT_TRUE(web.connectionFrom.empty());

  CApplicationCopy rem = MakeApplicationCopy(rows, *rows.GetMenuItem(4));
  EXPECT_EQ(rem.item.Exec, "remmina -c /home/u/.local/share/remmina/copy_of_office.remmina");
  // A number at the end of the file name is counted up and not extended: rem1 gives rem2, not
  // rem11.
  EXPECT_EQ(rem.item.File, "rem2.desktop");
}

TEST(MenuTree, ZeroClientWithNothingSelectedChangesNoApplication) {
  InstallLabelTable();
  CAppTemplateRows templates;
  templates.FillTemplates(true, kEnglish);
  // Filled beforehand to show that the call empties it when nothing is selected.
  std::string file = "stale";
  EXPECT_FALSE(ZeroClientKioskFile(templates, "", file));
  EXPECT_EQ(file, "");
  EXPECT_FALSE(ZeroClientKioskFile(templates, "No such application", file));
  std::string title;
  templates.GetTitleByFile("openkiosk.desktop", title);
  ASSERT_FALSE(title.empty());
  EXPECT_TRUE(ZeroClientKioskFile(templates, title, file));
  EXPECT_EQ(file, "openkiosk.desktop");
}

// The drop rule of menu nodes and where a drop puts the node.
TEST(MenuTree, DropsFollowTheRuleAndTheTarget) {
  Apps apps;
  CMenuItem* alpha = apps.rows.GetMenuItem(2);
  CMenuItem* beta = apps.rows.GetMenuItem(3);
  // F[Alpha Beta] Alpha - G[]
  auto build = [&](CMenuTree& tree) {
    CMenuTreeNode* f = tree.InsertMenuNode(kMenuItemFolder, nullptr, "F", "", nullptr);
    tree.InsertMenuNode(kMenuItemApplication, alpha, "Alpha", "", f);
    tree.InsertMenuNode(kMenuItemApplication, beta, "Beta", "", f);
    tree.InsertMenuNode(kMenuItemApplication, alpha, "Alpha", "", nullptr);
    tree.InsertMenuNode(kMenuItemSeparator, nullptr, "-", "", nullptr);
    tree.InsertMenuNode(kMenuItemFolder, nullptr, "G", "", nullptr);
  };
  // Nodes by path: "0" the first top-level node, "0/1" its second child; "" none.
  auto at = [](CMenuTree& tree, const std::string& path) -> CMenuTreeNode* {
    if (path.empty()) return nullptr;
    // Each digit steps one level down, so an index can run from 0 to 9 only, and the path has to
    // exist in the tree that build made.
    CMenuTreeNode* node = &tree.Root();
    for (char c : path)
      if (c != '/') node = node->Children[c - '0'].get();
    return node;
  };
  // The refused drops onto a neighbour would leave the node where it is: 0/0 is already first in
  // F, and 2 already follows 1. With Shift a folder counts as a plain node and the drop lands
  // after it. Dropping "1" on "0" makes that Alpha the first child of F, so F[Alpha Beta] becomes
  // F[Alpha Alpha Beta].
  const struct {
    const char* dragged;
    const char* target;
    bool shift;
    bool allowed;
    const char* after;  // the shape after DropNode ("" when not allowed)
  } cases[] = {
      {"0/0", "0", false, false, ""},                          // first child onto its folder
      {"0/0", "0", true, true, "F[Beta] Alpha Alpha - G[]"},   // with Shift: after the folder
      {"2", "1", false, false, ""},                            // onto the application just above
      {"3", "2", true, false, ""},                             // onto the separator just above
      {"1", "0", false, true, "F[Alpha Alpha Beta] - G[]"},    // onto the folder just above: into it
      {"0/1", "3", false, true, "F[Alpha] Alpha - G[Beta]"},   // into another folder, first
      {"0/1", "1", false, true, "F[Alpha] Alpha Beta - G[]"},  // onto an application: after it
      {"0/1", "", false, true, "F[Alpha] Alpha - G[] Beta"},   // the empty area: last
      {"1", "", false, true, "F[Alpha Beta] - G[] Alpha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " on " + c.target);
    CMenuTree tree;
    build(tree);
    CMenuTreeNode* dragged = at(tree, c.dragged);
    CMenuTreeNode* target = at(tree, c.target);
    const bool allowed = CMenuTree::IsDropAllowed(dragged, target, c.shift);
    EXPECT_EQ(allowed, c.allowed);
    if (!allowed) continue;
    EXPECT_TRUE(tree.DropNode(dragged, target, c.shift));
    EXPECT_EQ(Shape(tree.Root()), c.after);
  }
  CMenuTree tree;
  build(tree);
  // DropNode refuses by itself here, without IsDropAllowed being asked first, and leaves the tree
  // as it was.
  EXPECT_FALSE(tree.DropNode(at(tree, "0"), at(tree, "0/0"), false)) << "not below itself";
  EXPECT_EQ(Shape(tree.Root()), "F[Alpha Beta] Alpha - G[]");
}

TEST(MenuTree, RefilledListsKeepTheWordsTheLoadDidNotKnow) {
  // Known slots take the current words in turn, unknown words keep their slots, slots left over
  // vanish and words left over go to the end. In the second case C takes the slot of A, x stays,
  // and the slot of B is dropped, which gives C x. In the third no slot is known, so A and B
  // follow x.
  const struct {
    CStringArray words;
    std::vector<bool> known;
    CStringArray current;
    CStringArray expected;
  } cases[] = {
      {{"Nobody", "A", "B"}, {false, true, true}, {"B", "A"}, {"Nobody", "B", "A"}},
      {{"A", "x", "B"}, {true, false, true}, {"C"}, {"C", "x"}},
      {{"x"}, {false}, {"A", "B"}, {"x", "A", "B"}},
      {{}, {}, {"A"}, {"A"}},
  };
  for (const auto& c : cases) {
    CWordSlots slots;
    slots.words = c.words;
    slots.known = c.known;
    EXPECT_EQ(RefillWords(slots, c.current), c.expected);
  }
}

TEST(MenuTree, ShownSiblingsPassOverKeptWords) {
  FixtureTerminal f = FromTcl("namespace eval menu {\n variable layout {a.desktop ghost separator}\n}\n");
  Apps apps;
  CMenuTree tree;
  tree.LoadMenu(true, *f.t, apps.rows);
  const auto& root = tree.Root().Children;
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root[1]->Kind, kMenuItemKept);
  // The result is an index into the parent's Children, here passing over the kept word at 1, or -1
  // if no shown node lies in that direction.
  EXPECT_EQ(root[0]->ShownSibling(1), 2);
  EXPECT_EQ(root[2]->ShownSibling(-1), 0);
  EXPECT_EQ(root[0]->ShownSibling(-1), -1);
  EXPECT_EQ(root[2]->ShownSibling(1), -1);
  // Moved down past the separator; the kept word stays before it.
  tree.MoveNode(root[0].get(), &tree.Root(), root[0]->ShownSibling(1) + 1);
  // The index passed was 2 + 1 = 3, counted with the moved node still at 0. Taking the node out
  // shifts ghost and separator down by one, so it lands at index 2, the last place.
  EXPECT_EQ(tree.Writes(true, apps.rows)[0].value, "ghost separator a.desktop");
}

}  // namespace HARBIX_TEST_FILE
