// The rules of the chooser dialogs and of the about and help boxes, without
// a window: template entries, the group tree and its check boxes, the
// namespace tree with its check rules and the chosen configuration, the
// type and OS filter, the terminal rows and the boxes' texts.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/aboutdialogrules.h"
#include "console/ui/rules/choosegroupsrules.h"
#include "console/ui/rules/choosenamespacesrules.h"
#include "console/ui/rules/choosetemplaterules.h"
#include "console/ui/rules/chooseterminalrules.h"
#include "console/ui/rules/choosetermtypeosrules.h"

namespace HARBIX_TEST_FILE {

namespace {

// The label table is installed once for the whole suite, because many tests compare display texts
// that come from it.
class ChooserRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
};

// ---- template entries ----

TEST_F(ChooserRules, TemplateEntriesSplitAtTheLastBar) {
  // The text is cut at the last bar even when what follows is no valid id, so "Bad id|12x" still
  // shows "Bad id". A valid id is printed with at least six digits, and 0 counts as valid.
  // Everything else gives 4294967295, the largest 32-bit value, which is also why 99999999999 is
  // refused rather than wrapped.
  struct Case {
    const char* entry;
    const char* text;
    const char* idText;
  } cases[] = {
      {"Office [Site A]|000012", "Office [Site A]", "000012"},
      {"Pipe|name [G]|000007", "Pipe|name [G]", "000007"},  // a "|" in the name stays in the text
      {"No id", "No id", "4294967295"},                     // names no template
      {"Bad id|12x", "Bad id", "4294967295"},
      {"Empty id|", "Empty id", "4294967295"},
      {"Too large|99999999999", "Too large", "4294967295"},
      {"Zero|0", "Zero", "000000"},
  };
  for (const Case& c : cases) {
    CTemplateEntry parsed = ParseTemplateEntry(c.entry);
    EXPECT_EQ(parsed.text, c.text) << c.entry;
    EXPECT_EQ(TemplateIdText(parsed.id), c.idText) << c.entry;
  }
}

TEST_F(ChooserRules, TemplateChoiceSortsWithoutCaseAndReadsTheSelection) {
  CConfigurationTemplate office(12, "office");
  CConfigurationTemplate kiosk(7, "Kiosk");
  EXPECT_EQ(FormatTemplateEntry(office, "Site A"), "office [Site A]|000012");
  CTemplateChoice choice;
  // Loaded out of order on purpose. A plain byte comparison would put "Kiosk" before "alpha",
  // since capitals come first in ASCII; without case the order is alpha, Kiosk, office.
  choice.Load({FormatTemplateEntry(office, "Site A"), FormatTemplateEntry(kiosk, "Site B"), "alpha|3"});
  ASSERT_EQ(choice.Entries().size(), 3u);
  EXPECT_EQ(choice.Entries()[0].text, "alpha");
  EXPECT_EQ(choice.Entries()[1].text, "Kiosk [Site B]");
  EXPECT_EQ(choice.Entries()[2].text, "office [Site A]");
  EXPECT_EQ(choice.InitialSelection(), 0);
  // Row numbers refer to the sorted list, not to the order of loading: row 1 is Kiosk with id 7,
  // although it was loaded second of three after office.
  EXPECT_EQ(choice.IdTextAt(1), "000007");
  // -1 means no row is selected. It gives the id text that names no template, so a caller may pass
  // InitialSelection() of an empty list straight on, as the end of this test does.
  EXPECT_EQ(choice.IdTextAt(-1), "4294967295");
  CTemplateChoice empty;
  empty.Load({});
  EXPECT_EQ(empty.InitialSelection(), -1);
  EXPECT_EQ(empty.IdTextAt(empty.InitialSelection()), "4294967295");
}

// ---- groups ----

// A small fleet of groups: Site A (with Floor 1 and its Room 3, and
// Floor 2), Site B (ignored by the reassignment), an orphan whose parent is
// missing.
struct CGroupFleet {
  // The raw pointers returned by add stay valid while the vector grows, because growing moves the
  // unique_ptrs and not the groups they own. The item handles 101 to 106 are arbitrary but
  // distinct, so that a test can tell whose handle came back.
  CGroupFleet() {
    auto add = [&](DWORD id, const char* name, DWORD ignore, std::uintptr_t item) {
      groups.push_back(std::make_unique<CConfigurationGroup>(id, name, "", 0, 0, "", "", ignore));
      groups.back()->m_treeItem = item;
      return groups.back().get();
    };
    CConfigurationGroup* a = add(1, "Site A", 0, 101);
    CConfigurationGroup* f1 = add(2, "Floor 1", 1, 102);
    CConfigurationGroup* r3 = add(3, "Room 3", 0, 103);
    CConfigurationGroup* f2 = add(4, "Floor 2", 0, 104);
    CConfigurationGroup* b = add(5, "Site B", 1, 105);
    CConfigurationGroup* orphan = add(6, "Orphan", 1, 106);
    // The second argument is the parent's path with tabs between the names, and the group's own
    // name is appended: Room 3 below "Site A\tFloor 1" becomes "Site A\tFloor 1\tRoom 3". Parents
    // come before their children here. "Nowhere" matches no record, which is what makes the
    // orphan.
    records = {MakeFleetGroup(*a, ""),        MakeFleetGroup(*f1, "Site A"), MakeFleetGroup(*r3, "Site A\tFloor 1"),
               MakeFleetGroup(*f2, "Site A"), MakeFleetGroup(*b, ""),        MakeFleetGroup(*orphan, "Nowhere")};
  }
  std::vector<std::unique_ptr<CConfigurationGroup>> groups;
  CFleetGroupArray records;
};

// Keeps the order of the groups, so a comparison with an expected list checks the order as well as
// the content.
std::vector<std::string> Paths(const CFleetGroupArray& groups) {
  std::vector<std::string> paths;
  for (const CFleetGroup& g : groups) paths.push_back(g.strPath);
  return paths;
}

TEST_F(ChooserRules, GroupTreeFollowsTheTabbedPaths) {
  CGroupFleet fleet;
  EXPECT_EQ(fleet.records[2].strPath, "Site A\tFloor 1\tRoom 3");
  CGroupsChoice choice;
  // With false the ignore flags of the records have no effect on the check boxes: Floor 1 and Site
  // B carry the flag, and still all items are found unchecked at the end of this test.
  choice.Load(fleet.records, false);
  const CCheckTree& tree = choice.Tree();
  ASSERT_EQ(tree.GetCount(), 5);  // the orphan is left out
  const std::vector<int>& top = tree.GetChildren(kNoCheckItem);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(tree.GetText(top[0]), "Site A");
  EXPECT_EQ(tree.GetText(top[1]), "Site B");
  const std::vector<int>& floors = tree.GetChildren(top[0]);
  ASSERT_EQ(floors.size(), 2u);
  EXPECT_EQ(tree.GetText(floors[0]), "Floor 1");
  EXPECT_EQ(tree.GetText(floors[1]), "Floor 2");
  ASSERT_EQ(tree.GetChildren(floors[0]).size(), 1u);
  EXPECT_EQ(tree.GetText(tree.GetChildren(floors[0])[0]), "Room 3");
  for (int item = 0; item < tree.GetCount(); ++item) EXPECT_FALSE(tree.IsChecked(item));
}

TEST_F(ChooserRules, CheckingAGroupChecksItsSubGroupsUnlessAsked) {
  CGroupFleet fleet;
  struct Case {
    bool noSubGroups;
    std::vector<std::string> checked;
  } cases[] = {
      {false, {"Site A", "Site A/Floor 1", "Site A/Floor 1/Room 3", "Site A/Floor 2"}},
      {true, {"Site A"}},
  };
  for (const Case& c : cases) {
    CGroupsChoice choice;
    choice.Load(fleet.records, false);
    // The first top-level item is Site A. The second argument limits the toggle to the item
    // itself; with false the check spreads over all levels, down to Room 3. The fleet is shared by
    // the cases, but each gets a choice of its own, so no checks carry over.
    choice.Toggle(choice.Tree().GetChildren(kNoCheckItem)[0], c.noSubGroups);
    EXPECT_EQ(Paths(choice.CheckedGroups()), c.checked) << c.noSubGroups;
  }
  // Unchecking a group leaves its sub-groups checked.
  CGroupsChoice choice;
  choice.Load(fleet.records, false);
  const int siteA = choice.Tree().GetChildren(kNoCheckItem)[0];
  // The first toggle checks Site A and its three sub-groups, the second clears Site A alone. The
  // chosen list is therefore not always a set of whole branches: a sub-group can be chosen without
  // its parent.
  choice.Toggle(siteA, false);
  choice.Toggle(siteA, false);
  EXPECT_EQ(Paths(choice.CheckedGroups()),
            (std::vector<std::string>{"Site A/Floor 1", "Site A/Floor 1/Room 3", "Site A/Floor 2"}));
  choice.SetAll(true);
  // Five and not six, since the orphan has no item in the tree to be checked.
  EXPECT_EQ(choice.CheckedGroups().size(), 5u);
  choice.SetAll(false);
  EXPECT_TRUE(choice.CheckedGroups().empty());
}

TEST_F(ChooserRules, CheckedGroupsCarryTheirIdsAndItemsTopLevelIncluded) {
  CGroupFleet fleet;
  CGroupsChoice choice;
  choice.Load(fleet.records, true);  // exclusion mode: flagged groups start checked
  CFleetGroupArray chosen = choice.CheckedGroups();
  // Three records carry the flag, but the orphan is not in the tree, which leaves Floor 1 and Site
  // B. Room 3 is not among them: the checks set on loading don't spread to sub-groups as those of
  // Toggle do.
  ASSERT_EQ(chosen.size(), 2u);
  // The chosen groups have "/" between the names, while the records they were loaded from have
  // tabs.
  EXPECT_EQ(chosen[0].strPath, "Site A/Floor 1");
  EXPECT_EQ(chosen[0].nId, 2);
  EXPECT_EQ(chosen[0].hItem, 102u);
  // The flag is 0 in the result although Floor 1 was loaded with 1. Being in the list is what
  // marks the group as chosen; the flag of the record isn't carried over.
  EXPECT_EQ(chosen[0].bIgnoreReassignIP, 0);
  // A top-level group keeps its id and item like any other.
  EXPECT_EQ(chosen[1].strPath, "Site B");
  EXPECT_EQ(chosen[1].nId, 5);
  EXPECT_EQ(chosen[1].hItem, 105u);
}

// ---- namespaces ----

CConfigTreeItem Ns(const char* name) { return CConfigTreeItem(CConfigTreeItem::Namespace, name); }
CConfigTreeItem Var(const char* name, const char* value) {
  return CConfigTreeItem(CConfigTreeItem::Variable, name, value);
}

// basic {vncpasswd, lang, kbd=""}, network {name, ip, dhcp}, ica {client
// {a, b}, server {c}}, icewm {menu {entry}}, apps {app1}, cron {job},
// menu {m}, a variable on the root.
CConfigTreeItem ConfigFixture() {
  // AddChild returns the child as stored in the tree, so further children must be added through
  // that pointer and not to the item passed in. Each pointer is used up before its parent gets
  // another child, so the fixture doesn't depend on earlier children staying where they are.
  CConfigTreeItem root;
  CConfigTreeItem* basic = root.AddChild(Ns("basic"));
  basic->AddChild(Var("vncpasswd", "secret"));
  basic->AddChild(Var("lang", "fr"));
  basic->AddChild(Var("kbd", ""));
  CConfigTreeItem* network = root.AddChild(Ns("network"));
  network->AddChild(Var("name", "T1"));
  network->AddChild(Var("ip", "10.0.0.5"));
  network->AddChild(Var("dhcp", "yes"));
  CConfigTreeItem* ica = root.AddChild(Ns("ica"));
  CConfigTreeItem* client = ica->AddChild(Ns("client"));
  client->AddChild(Var("a", "1"));
  client->AddChild(Var("b", "2"));
  ica->AddChild(Ns("server"))->AddChild(Var("c", "3"));
  root.AddChild(Ns("icewm"))->AddChild(Ns("menu"))->AddChild(Var("entry", "xterm"));
  root.AddChild(Ns("apps"))->AddChild(Var("app1", "browser"));
  root.AddChild(Ns("cron"))->AddChild(Var("job", "0 1 * * * sync"));
  root.AddChild(Ns("menu"))->AddChild(Var("m", "1"));
  root.AddChild(Var("rootvar", "r"));
  return root;
}

// The item of a path of texts from the top level.
int Find(const CCheckTree& tree, std::vector<std::string> texts) {
  // Matches display texts, not configuration names, so a variable is looked up as "lang : fr" and
  // a masked one with its asterisks. The walk stops at the first text not found and returns
  // kNoCheckItem, which is also the value that stands for the top level.
  int item = kNoCheckItem;
  for (const std::string& text : texts) {
    item = tree.FindChild(item, text);
    if (item == kNoCheckItem) return item;
  }
  return item;
}

// The tree as indented lines "[x] text".
std::string Dump(const CCheckTree& tree) {
  std::string out;
  // Parents are visited before their children, which makes the lines read as a tree. The depth is
  // the number of ancestors: "a : 1" lies below "client" and "Citrix configuration", so it is
  // indented by two steps, four spaces.
  tree.ForEachBelow(kNoCheckItem, [&](int item) {
    int depth = 0;
    for (int p = tree.GetParent(item); p != kNoCheckItem; p = tree.GetParent(p)) ++depth;
    out += std::string(depth * 2, ' ') + (tree.IsChecked(item) ? "[x] " : "[ ] ") + tree.GetText(item) + "\n";
  });
  return out;
}

TEST_F(ChooserRules, NamespaceTreeListsWhatMayBeExported) {
  // The fields are path, type, mode and owner. Types "f" and "-" are listed and "d" is not; an
  // entry with fewer than four fields is dropped, while a fifth field does no harm.
  CStringArray files = {"/config/a.conf;f;644;root", "/config/dir;d;755;root", "/config/short;f;1",
                        "/config/b.conf;-;600;root;extra"};
  CNamespaceChoice choice;
  choice.Load(kLanguageEnglish, ConfigFixture(), files);
  // Several things differ from the fixture: the name and ip of the network are left out, the
  // password is masked, and an empty value shows the name without a colon. Cron appears without
  // its job, and the "apps" and "menu" namespaces share one childless item. "rootvar" stands
  // between the namespaces and these two childless items.
  EXPECT_EQ(Dump(choice.ConfigTree()),
            "[ ] Basic parameters\n"
            "  [ ] vncpasswd : ********\n"
            "  [ ] lang : fr\n"
            "  [ ] kbd\n"
            "[ ] Network configuration\n"
            "  [ ] dhcp : yes\n"
            "[ ] Citrix configuration\n"
            "  [ ] client\n"
            "    [ ] a : 1\n"
            "    [ ] b : 2\n"
            "  [ ] server\n"
            "    [ ] c : 3\n"
            "[ ] Interface and menus configuration\n"
            "  [ ] menu\n"
            "    [ ] entry : xterm\n"
            "[ ] rootvar : r\n"
            "[ ] ZazOD menus configuration\n"
            "[ ] Scheduled tasks configuration (cron)\n");
  EXPECT_EQ(Dump(choice.FilesTree()), "[ ] /config/a.conf\n[ ] /config/b.conf\n");
  EXPECT_FALSE(choice.IsOkEnabled());
  // French display texts come from the same label table.
  CNamespaceChoice french;
  french.Load(kLanguageFrench, ConfigFixture(), {});
  // Item 0 is the first one loaded, the "basic" namespace.
  EXPECT_EQ(french.ConfigTree().GetText(0), "Paramètres de base");
}

TEST_F(ChooserRules, CheckingAVariableChecksItsNamespacesAndEnablesOk) {
  CNamespaceChoice choice;
  choice.Load(kLanguageEnglish, ConfigFixture(), {});
  const CCheckTree& tree = choice.ConfigTree();
  const int a = Find(tree, {"Citrix configuration", "client", "a : 1"});
  choice.ToggleConfigItem(a);
  // Refresh is called after the toggle and before the check boxes are read. Its result tells
  // whether OK may be pressed, so these tests use it both to bring the tree up to date and to read
  // the state of the button.
  EXPECT_TRUE(choice.Refresh());
  EXPECT_TRUE(tree.IsChecked(Find(tree, {"Citrix configuration", "client"})));
  EXPECT_TRUE(tree.IsChecked(Find(tree, {"Citrix configuration"})));
  // The check goes up to the ancestors but not sideways: "b" and "server" stay out, so choosing
  // one variable doesn't export its neighbours.
  EXPECT_FALSE(tree.IsChecked(Find(tree, {"Citrix configuration", "client", "b : 2"})));
  EXPECT_FALSE(tree.IsChecked(Find(tree, {"Citrix configuration", "server"})));
  // Unchecking the only chosen variable unchecks every namespace above it.
  choice.ToggleConfigItem(a);
  // Nothing is chosen any more, so a namespace left checked here would wrongly count as a choice
  // of its own.
  EXPECT_FALSE(choice.Refresh());
  EXPECT_FALSE(tree.IsChecked(Find(tree, {"Citrix configuration", "client"})));
  EXPECT_FALSE(tree.IsChecked(Find(tree, {"Citrix configuration"})));
}

TEST_F(ChooserRules, UncheckingTheLastVariableOfABranchKeepsAnAncestorWithOtherChoices) {
  // ica holds two branches; a variable is chosen in each. Unchecking the
  // one of "client" must not drop "server", which still holds "c".
  CNamespaceChoice choice;
  choice.Load(kLanguageEnglish, ConfigFixture(), {});
  const CCheckTree& tree = choice.ConfigTree();
  const int a = Find(tree, {"Citrix configuration", "client", "a : 1"});
  const int c = Find(tree, {"Citrix configuration", "server", "c : 3"});
  choice.ToggleConfigItem(a);
  // Refresh runs after each choice, so that both branches and their common ancestor are already
  // checked when "a" is taken out again.
  choice.Refresh();
  choice.ToggleConfigItem(c);
  choice.Refresh();
  choice.ToggleConfigItem(a);
  EXPECT_TRUE(choice.Refresh());
  EXPECT_FALSE(tree.IsChecked(Find(tree, {"Citrix configuration", "client"})));
  EXPECT_TRUE(tree.IsChecked(Find(tree, {"Citrix configuration", "server"})));
  EXPECT_TRUE(tree.IsChecked(Find(tree, {"Citrix configuration"})));
  // Both switches are false, so no filter is written and the type and version can stay empty.
  CChosenConfiguration chosen = choice.Build(false, false, "", "", "");
  EXPECT_EQ(chosen.tree.GetVariableValue("ica/server", "c"), "3");
  // The fixture has no NSApplyMode; Build adds it to the namespaces it writes.
  EXPECT_EQ(chosen.tree.GetVariableValue("ica/server", "NSApplyMode"), "diff");
  // An unchecked namespace is missing altogether and doesn't remain as an empty one.
  EXPECT_EQ(chosen.tree.FindNamespace("ica/client"), nullptr);
  EXPECT_EQ(chosen.hasIca, 1);
}

TEST_F(ChooserRules, NamespaceItemsGiveTheirStateToEverythingBelow) {
  CNamespaceChoice choice;
  choice.Load(kLanguageEnglish, ConfigFixture(), {});
  const CCheckTree& tree = choice.ConfigTree();
  const int client = Find(tree, {"Citrix configuration", "client"});
  // Toggling a namespace works in both directions: "a" and "b" below it take its state, and
  // "Citrix configuration" above it is checked because it now holds a choice. The sibling "server"
  // is not touched.
  choice.ToggleConfigItem(client);
  EXPECT_TRUE(choice.Refresh());
  EXPECT_TRUE(tree.IsChecked(Find(tree, {"Citrix configuration"})));
  EXPECT_TRUE(tree.IsChecked(Find(tree, {"Citrix configuration", "client", "a : 1"})));
  EXPECT_TRUE(tree.IsChecked(Find(tree, {"Citrix configuration", "client", "b : 2"})));
  EXPECT_FALSE(tree.IsChecked(Find(tree, {"Citrix configuration", "server"})));
  choice.ToggleConfigItem(client);
  // With "client" cleared nothing else is chosen below "Citrix configuration", so that is
  // unchecked too and OK goes off.
  EXPECT_FALSE(choice.Refresh());
  EXPECT_FALSE(tree.IsChecked(Find(tree, {"Citrix configuration", "client", "a : 1"})));
  EXPECT_FALSE(tree.IsChecked(Find(tree, {"Citrix configuration"})));
  // The buttons.
  choice.SetAllConfig(true);
  EXPECT_TRUE(choice.Refresh());
  choice.SetAllConfig(false);
  EXPECT_FALSE(choice.Refresh());
}

TEST_F(ChooserRules, OkFollowsTheChoicesOfBothTrees) {
  struct Case {
    const char* what;
    std::vector<std::string> configItem;  // empty: none
    bool file;
    bool ok;
  } cases[] = {
      {"nothing", {}, false, false},
      {"a file", {}, true, true},
      {"a variable", {"Basic parameters", "lang : fr"}, false, true},
      {"a childless group item", {"Scheduled tasks configuration (cron)"}, false, true},
      {"a variable on the root", {"rootvar : r"}, false, true},
  };
  // A new choice is loaded for each case, so that a result depends on the one toggle of its row.
  // Either tree alone is enough for OK, and so is an item without children, for which there is no
  // variable to check.
  for (const Case& c : cases) {
    CNamespaceChoice choice;
    choice.Load(kLanguageEnglish, ConfigFixture(), {"/config/a.conf;f;644;root"});
    if (!c.configItem.empty()) choice.ToggleConfigItem(Find(choice.ConfigTree(), c.configItem));
    if (c.file) choice.ToggleFileItem(0);
    EXPECT_EQ(choice.Refresh(), c.ok) << c.what;
  }
}

TEST_F(ChooserRules, ChosenConfigurationStartsWithTheFilterAndEndsNamespacesWithTheApplyMode) {
  CNamespaceChoice choice;
  choice.Load(kLanguageEnglish, ConfigFixture(), {"/config/a.conf;f;644;root", "/config/b.conf;f;600;root"});
  const CCheckTree& tree = choice.ConfigTree();
  // "lang" is toggled before "vncpasswd", yet the result is expected in the order of the
  // configuration: the order of the clicks must not show. "kbd" is never checked and so must be
  // absent.
  choice.ToggleConfigItem(Find(tree, {"Basic parameters", "lang : fr"}));
  choice.ToggleConfigItem(Find(tree, {"Basic parameters", "vncpasswd : ********"}));
  choice.ToggleConfigItem(Find(tree, {"Interface and menus configuration"}));
  choice.ToggleConfigItem(Find(tree, {"ZazOD menus configuration"}));
  choice.ToggleConfigItem(Find(tree, {"Scheduled tasks configuration (cron)"}));
  // Index 1 is the second file, b.conf; the first stays unchecked and must not appear in the
  // result.
  choice.ToggleFileItem(1);
  ASSERT_TRUE(choice.Refresh());
  CChosenConfiguration chosen = choice.Build(true, true, "lrp3", "6", "8");
  CConfigTreeItem expected;
  // The filter is the first child, ahead of the chosen namespaces, and takes its three values from
  // the last arguments of Build.
  CConfigTreeItem* filter = expected.AddChild(Ns("Filter"));
  filter->AddChild(Var("TermType", "lrp3"));
  filter->AddChild(Var("ZazODMajor", "6"));
  filter->AddChild(Var("ZazODMinor", "8"));
  CConfigTreeItem* basic = expected.AddChild(Ns("basic"));
  basic->AddChild(Var("vncpasswd", "secret"));  // the real value goes into the template
  basic->AddChild(Var("lang", "fr"));
  basic->AddChild(Var("NSApplyMode", "diff"));
  CConfigTreeItem* icewm = expected.AddChild(Ns("icewm"));
  // The mode is written at each level: "menu" ends with its own and "icewm" with another one after
  // its sub-namespace. Toggling the top item alone was enough to bring in "entry" two levels down.
  CConfigTreeItem* menu = icewm->AddChild(Ns("menu"));
  menu->AddChild(Var("entry", "xterm"));
  menu->AddChild(Var("NSApplyMode", "diff"));
  icewm->AddChild(Var("NSApplyMode", "diff"));
  // One item, the menus one, yields both "apps" and "menu", each with all its variables. These two
  // and "cron" get no NSApplyMode, unlike the namespaces chosen through their variables. "cron"
  // comes last as it does in the displayed tree, although the fixture holds it between the other
  // two.
  expected.AddChild(Ns("apps"))->AddChild(Var("app1", "browser"));
  expected.AddChild(Ns("menu"))->AddChild(Var("m", "1"));
  expected.AddChild(Ns("cron"))->AddChild(Var("job", "0 1 * * * sync"));
  EXPECT_TRUE(chosen.tree == expected) << chosen.tree.DumpConfigTree() << "\n---\n" << expected.DumpConfigTree();
  // The whole line comes back, with type, mode and owner, not just the path shown in the tree.
  EXPECT_EQ(chosen.files, CStringArray{"/config/b.conf;f;600;root"});
  // The flags follow what was chosen and not what the configuration holds: "ica" is in the fixture
  // but was not checked, so its flag is 0.
  EXPECT_EQ(chosen.hasIcewm, 1);
  EXPECT_EQ(chosen.hasIca, 0);
  EXPECT_EQ(chosen.hasOpenVPN, 0);
  // Only the type filter.
  CChosenConfiguration typeOnly = choice.Build(true, false, "lrp3", "6", "8");
  EXPECT_EQ(typeOnly.tree.GetChild(0)->GetChildCount(), 1);
  EXPECT_EQ(typeOnly.tree.GetVariableValue("Filter", "TermType"), "lrp3");
}

// ---- type and OS ----

TEST_F(ChooserRules, TypeAndOSListsAndFilter) {
  // The last three numbers are the type, the major and the minor version: 3, 6, 8 give "lrp3" and
  // "6.8", and 1, 5, 12 in the third terminal give "lrp1" and "5.12".
  CConfigurationTerminalLinux t1(1, "T1", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"), 0, 0, 0, 0, 0, "", 22,
                                 "SN1", 3, 6, 8);
  CConfigurationTerminalLinux t2(2, "T2", "00:11:22:33:44:02", "", "", inet_addr("10.0.0.2"), 0, 0, 0, 0, 0, "", 22,
                                 "SN2", 3, 6, 8);
  CConfigurationTerminalLinux t3(3, "T3", "00:11:22:33:44:03", "", "", inet_addr("10.0.0.3"), 0, 0, 0, 0, 0, "", 22,
                                 "SN3", 1, 5, 12);
  CStringArray types, versions;
  for (const CConfigurationTerminal* t : {&t1, &t2, &t3}) AddTerminalTypeAndOS(*t, types, versions);
  // Each value is listed once, in the order first met; the second terminal adds nothing, being
  // like the first.
  EXPECT_EQ(types, (CStringArray{"lrp3", "lrp1"}));
  EXPECT_EQ(versions, (CStringArray{"6.8", "5.12"}));
  // The list for the dialog is sorted and begins with the entry that stands for any value. Its
  // leading space belongs to the text and sorts before letters and digits; the filter below is
  // given the same text, space included.
  EXPECT_EQ(TypeOrOSListEntries(types), (CStringArray{" *", "lrp1", "lrp3"}));

  // The " *" entry leaves its part of the filter empty. A version is split at the dots: "7" gives
  // a major and no minor, and of "6.8.1" the third part is dropped.
  struct Case {
    const char* type;
    const char* os;
    const char* termType;
    const char* major;
    const char* minor;
  } cases[] = {
      {" *", " *", "", "", ""},       {"lrp3", " *", "lrp3", "", ""}, {" *", "6.8", "", "6", "8"},
      {"lrp1", "7", "lrp1", "7", ""}, {" *", "6.8.1", "", "6", "8"},
  };
  for (const Case& c : cases) {
    CTypeOSFilter filter = TypeOSFilterOf(c.type, c.os);
    EXPECT_EQ(filter.termType, c.termType) << c.type << " " << c.os;
    EXPECT_EQ(filter.osMajor, c.major) << c.os;
    EXPECT_EQ(filter.osMinor, c.minor) << c.os;
  }
}

TEST_F(ChooserRules, TerminalRowsNameTheTerminalAndItsHeartbeat) {
  CConfigurationTerminalLinux t(1, "Desk 12", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"), 0, 0, 0, 0, 0, "", 22,
                                "SN1", 3, 6, 8);
  t.m_lastHeartbeat = "2026-12-13 18:02:11";
  // An arbitrary handle that must come back in the row, since the row's text alone doesn't lead
  // back to the terminal's tree item.
  t.m_treeItem = 4242;
  CTerminalChoiceRow row = MakeTerminalChoiceRow(t);
  EXPECT_EQ(row.text, "Desk 12 [LastHeartBeat:2026-12-13 18:02:11]");
  EXPECT_EQ(row.hItem, 4242u);
}

// ---- about and help ----

TEST_F(ChooserRules, AboutAndHelpTexts) {
  EXPECT_EQ(AboutVersionLine(), "Harbix - QelTerm configuration version 3.3.0148");
  // Each address is different, so a link that took the wrong field would be noticed. The support
  // site has two forms: the short one is displayed and the full one is opened.
  CProductAddresses addresses;
  addresses.webSite = "https://example.org/harbix";
  addresses.contactMail = "contact@example.org";
  addresses.supportMail = "help@example.org";
  addresses.supportSiteShort = "example.org/help";
  addresses.supportSite = "https://example.org/help/harbix";
  struct Case {
    CLinkText link;
    const char* text;
    const char* target;
  } cases[] = {
      {AboutWebLink(addresses), "Web site: https://example.org/harbix", "https://example.org/harbix"},
      {AboutContactLink(addresses), "Contact: contact@example.org", "mailto:contact@example.org"},
      {HelpSupportMailLink(addresses), "Email: help@example.org", "mailto:help@example.org"},
      {HelpSupportWebLink(addresses), "WebSite: example.org/help", "https://example.org/help/harbix"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.link.text, c.text);
    EXPECT_EQ(c.link.target, c.target);
  }
  // Every legend line has a text in both languages.
  for (int i = 0; i < kIconLegendRows; ++i) {
    EXPECT_TRUE(LabelIdDefined(IconLegend()[i].labelId)) << IconLegend()[i].labelId;
  }
  // Rows count from 0, so this is the eighth line of the legend; it ties the row to its text,
  // where the loop above only asks that a label exists.
  EXPECT_EQ(GetLabelText(kLanguageEnglish, 0, IconLegend()[7].labelId), "Terminal is \"UP\"");
  EXPECT_FALSE(HelpShowsTemplateLetters(false));
  EXPECT_TRUE(HelpShowsTemplateLetters(true));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
