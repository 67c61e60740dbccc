// The menus view's load without its window, on the Menus page's real
// configuration fixtures: a second load shows exactly what the first did
// (nothing appended), the records of the tab container's model stay as the
// Menus page loaded them, and a start-menu entry without its application is
// logged instead of putting the terminal in error.
#include "console/frame/rules/viewmenusrules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/net/proxylog.h"

namespace HARBIX_TEST_FILE {

namespace {

using tabgeneral_test::FixtureTerminal;
constexpr WORD kEnglish = 1033;
constexpr char kLoggerName[] = "harbix.test.ViewMenus";

FixtureTerminal Menus(const std::string& fixture) {
  return tabgeneral_test::MakeFixtureTerminal(fixture, CONFIG_TYPE_TERMINAL_LINUX, 100, "menus");
}

FixtureTerminal FromText(const std::string& text, int osMajor) {
  FixtureTerminal r;
  r.t = std::make_unique<CConfigurationTerminalLinux>(1, "Shop 7", "00:11:22:33:44:07", "", "", inet_addr("10.0.0.7"),
                                                      0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-7", 100,
                                                      osMajor, 0);
  r.fixture = text;
  std::string err;
  EXPECT_EQ(SetConfigTreeFromTCL(&err, r.t->GetConfigTree(), text), 1) << err;
  return r;
}

// Everything the view's lists and tree would show, one line per row.
std::vector<std::string> Shown(CTabMenusRules& rules) {
  std::vector<std::string> lines;
  for (int r = 0; r < rules.Templates().Count(); ++r) lines.push_back("template " + rules.Templates().RowText(r));
  for (int r = 0; r < rules.Apps().Count(); ++r) {
    std::string line = "app " + rules.Apps().GetMenuItem(r)->Title;
    for (const std::string& mark : rules.Apps().Marks(r)) line += "|" + mark;
    lines.push_back(line);
  }
  std::function<void(const CMenuTreeNode&, const std::string&)> walk = [&](const CMenuTreeNode& node,
                                                                           const std::string& indent) {
    for (const auto& child : node.Children) {
      if (child->Kind == kMenuItemKept) continue;  // a stored word the tree does not show
      lines.push_back("menu " + indent + child->Caption);
      walk(*child, indent + "  ");
    }
  };
  walk(rules.Tree().Root(), "");
  for (const CMenuItem* item : rules.QuickLaunch()) lines.push_back("quick " + item->Title);
  return lines;
}

SockLogRecorder& ViewLog() {
  static SockLogRecorder recorder;
  static SockLogRecorder* const attached = AttachLogRecorder(recorder, {kLoggerName});
  return *attached;
}

class ViewMenusRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
  CLogger* Log() { return g_LogFactory.GetLogger(kLoggerName); }
};

TEST_F(ViewMenusRules, ASecondLoadShowsWhatTheFirstShowed) {
  const struct {
    const char* fixture;
    int osMajor;
    bool newMenu;
    int apps;  // the two special rows included
  } cases[] = {{"linux-newmenu-page.tcl", 4, true, 5},
               {"linux-os4-menus.tcl", 4, false, 6},
               {"linux-os6-menus.json", 6, true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    FixtureTerminal f = Menus(c.fixture);
    f.t->m_osMajor = c.osMajor;
    CMenuModel model;
    CTabMenusRules view(model);
    EXPECT_EQ(LoadViewMenus(view, *f.t, kEnglish, Log()), c.newMenu);
    const std::vector<std::string> first = Shown(view);
    EXPECT_EQ(view.Templates().Count(), 14);
    if (c.apps >= 0) {
      EXPECT_EQ(view.Apps().Count(), c.apps);
    } else {
      EXPECT_GT(view.Apps().Count(), 2);
    }
    // The status changes of the terminal reload the view: nothing piles up.
    for (int again = 0; again < 2; ++again) {
      LoadViewMenus(view, *f.t, kEnglish, Log());
      EXPECT_EQ(Shown(view), first);
      EXPECT_EQ(view.Templates().Count(), 14);
      EXPECT_EQ(model.Items().size(), static_cast<size_t>(view.Apps().Count()));
    }
    // Showing stores nothing.
    EXPECT_EQ(tabgeneral_test::ConfigText(*f.t, f.json), tabgeneral_test::ConfigText(*Menus(c.fixture).t, f.json));
  }
}

TEST_F(ViewMenusRules, TheMenusPageKeepsItsRecords) {
  // The Menus page has loaded the terminal selected in the main window;
  // a terminal frame shows another one.
  FixtureTerminal selected = Menus("linux-newmenu-page.tcl");
  FixtureTerminal framed = Menus("linux-os4-menus.tcl");
  CMenuModel containerModel;
  CTabMenusRules page(containerModel);
  CTabMenusForm shown;
  page.Load(shown, *selected.t, kEnglish);
  const std::vector<MenuItemPtr> records = containerModel.Items();
  const std::vector<std::string> pageShows = Shown(page);
  std::vector<CMenuItem> values;
  for (const MenuItemPtr& record : records) values.push_back(*record);
  const unsigned generation = containerModel.Generation();

  CMenuModel viewModel;
  CTabMenusRules view(viewModel);
  for (int load = 0; load < 3; ++load) LoadViewMenus(view, *framed.t, kEnglish, Log());

  ASSERT_EQ(containerModel.Items(), records);
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]->Title, values[i].Title) << i;
  EXPECT_EQ(containerModel.Generation(), generation);
  EXPECT_EQ(Shown(page), pageShows);
  for (int r = 0; r < page.Apps().Count(); ++r) EXPECT_EQ(page.Apps().GetMenuItem(r), records[r].get()) << r;
  EXPECT_NE(Shown(view), pageShows);
}

TEST_F(ViewMenusRules, AMissingApplicationIsLoggedNotMadeTheTerminalsError) {
  const std::string text = tabgeneral_test::Replaced(tabgeneral_test::ReadFixture("linux-newmenu-page.tcl", "menus"),
                                                     {{"{desk.desktop rem1.desktop}", "{desk.desktop ghost.desktop}"}});
  FixtureTerminal f = FromText(text, 4);
  ViewLog().Clear();
  CMenuModel model;
  CTabMenusRules view(model);
  LoadViewMenus(view, *f.t, kEnglish, Log());
  EXPECT_FALSE(f.t->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(f.t->GetErrorText(), "");
  const std::string log = ViewLog().Text();
  EXPECT_NE(log.find("'Shop 7'"), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to find application associated to 'ghost.desktop'"), std::string::npos) << log;
  // The entry is left out; the rest of the menu is shown.
  const std::vector<std::string> shown = Shown(view);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "menu   Desk"), shown.end());
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& l) { return l.starts_with("menu   "); }),
            1);

  // A terminal whose menu is whole logs nothing.
  ViewLog().Clear();
  FixtureTerminal whole = Menus("linux-newmenu-page.tcl");
  LoadViewMenus(view, *whole.t, kEnglish, Log());
  EXPECT_EQ(ViewLog().Text(), "");
}

TEST_F(ViewMenusRules, MenuLayoutByVersionAndNewMenuValue) {
  const std::string apps =
      "namespace eval apps {\n namespace eval app1 {\n  variable name Web\n  variable file w.desktop\n }\n}\n";
  const struct {
    int osMajor;
    const char* devSection;
    bool newMenu;
  } cases[] = {
      {4, "namespace eval dev {\n variable newmenu TRUE\n}\n", true},
      {4, "", false},
      {4, "namespace eval dev {\n variable newmenu no\n}\n", false},
      {5, "namespace eval dev {\n variable newmenu false\n}\n", true},
      {6, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.osMajor) + " " + c.devSection);
    FixtureTerminal f = FromText(std::string(c.devSection) + apps, c.osMajor);
    CMenuModel model;
    CTabMenusRules view(model);
    EXPECT_EQ(LoadViewMenus(view, *f.t, kEnglish, Log()), c.newMenu);
    // The newer layout finds the application under "apps"; the older one
    // looks for program lines of "icewm" only.
    EXPECT_EQ(view.Apps().Count(), c.newMenu ? 3 : 2);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
