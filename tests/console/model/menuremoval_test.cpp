// Removing menu entries from a configuration in both menu layouts.
#include "console/model/menuremoval.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "model_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;  // "ns/var" -> value

// Values are set in the order given, and the expected lists depend on that order. The caller owns
// the terminal, whose version numbers are the same in every test because the layout is passed to
// the removal functions directly.
std::unique_ptr<CConfigurationTerminalLinux> MakeTerminal(const Values& values) {
  auto t = std::make_unique<CConfigurationTerminalLinux>(7, "menus", "00:11:22:33:44:55", "", "", 0x0100007fu, 0, 0,
                                                         0x00ffffffu, 0, 0, "", 22, "", 0, 6, 2);
  for (const auto& [path, value] : values) {
    // Splits at the first slash, so each path needs one: "icewm/menu" gives namespace icewm and
    // variable menu.
    const size_t slash = path.find('/');
    SetConfigValue(*t, path.substr(0, slash), path.substr(slash + 1), value);
  }
  return t;
}

// What is left, as "ns/var" names in tree order.
std::vector<std::string> Left(const CConfigurationObject& object) {
  std::vector<std::string> names;
  // Looks exactly two levels deep. A namespace without children adds no name, so the result cannot
  // tell an emptied namespace from a removed one.
  for (const CConfigTreeItem& ns : object.GetConfigTree().Children())
    for (const CConfigTreeItem& v : ns.Children()) names.push_back(ns.GetName() + "/" + v.GetName());
  return names;
}

// Made to be awkward for a walk through the menus. Sub leads back to Office and Internet to
// itself, so a walk that kept no record of visited entries would not end. Separator and Missing
// have no variable of their own and must be passed over. The startup entry belongs to no menu, so
// removing menus must leave it.
const Values kIcewm = {
    {"icewm/menu", "Office Internet Separator Missing Browser"},
    {"icewm/Office", "Writer Sub"},
    {"icewm/Sub", "Calc Office"},  // lists its parent again
    {"icewm/Writer", "prog Writer writer.png /usr/bin/writer"},
    {"icewm/Calc", "prog Calc calc.png /usr/bin/calc"},
    {"icewm/Internet", "Internet"},  // lists itself
    {"icewm/Browser", "prog Browser b.png /usr/bin/browser"},
    {"icewm/startup", "numlock xset"},
    {"apps/editor", "x"},
    {"menu/root", "y"},
};

TEST(MenuRemoval, Table) {
  model_test::TempEnvironment env;
  struct Case {
    const char* name;
    int newLayout;
    bool programs;  // RemoveAllPrograms, else RemoveMenu("menu")
    std::vector<std::string> left;
  } cases[] = {
      {"older layout, programs",
       0,
       true,
       {"icewm/menu", "icewm/Office", "icewm/Sub", "icewm/Internet", "icewm/startup", "apps/editor", "menu/root"}},
      {"older layout, menu tree: sub-menus go, programs and settings stay",
       0,
       false,
       {"icewm/Writer", "icewm/Calc", "icewm/Browser", "icewm/startup", "apps/editor", "menu/root"}},
      {"newer layout, programs",
       1,
       true,
       {"icewm/menu", "icewm/Office", "icewm/Sub", "icewm/Writer", "icewm/Calc", "icewm/Internet", "icewm/Browser",
        "icewm/startup", "menu/root"}},
      {"newer layout, menu tree",
       1,
       false,
       {"icewm/menu", "icewm/Office", "icewm/Sub", "icewm/Writer", "icewm/Calc", "icewm/Internet", "icewm/Browser",
        "icewm/startup", "apps/editor"}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh terminal because the removal changes the tree.
    auto t = MakeTerminal(kIcewm);
    // The name "menu" means two things here: the variable icewm/menu, from which the older
    // layout's sub-menus are reached, and the namespace menu in the newer layout. That is why
    // menu/root goes only in the last case and icewm stays whole there.
    EXPECT_EQ(c.programs ? RemoveAllPrograms(*t, c.newLayout) : RemoveMenu(*t, c.newLayout, "menu"), 1) << c.name;
    EXPECT_EQ(Left(*t), c.left) << c.name;
  }
}

TEST(MenuRemoval, RemoveVariableAndNumLock) {
  model_test::TempEnvironment env;
  auto t = MakeTerminal(kIcewm);
  EXPECT_TRUE(HasNumLockAtStartup(*t));
  EXPECT_FALSE(RemoveConfigVariable(*t, "icewm", "missing"));
  // The variable name must match in case, so STARTUP does not remove startup.
  EXPECT_FALSE(RemoveConfigVariable(*t, "icewm", "STARTUP"));
  // The unchanged count shows that the two refused calls removed nothing.
  EXPECT_EQ(Left(*t).size(), kIcewm.size());
  EXPECT_TRUE(RemoveConfigVariable(*t, "icewm", "startup"));
  EXPECT_FALSE(HasNumLockAtStartup(*t));
  auto other = MakeTerminal({{"icewm/startup", "numlockx"}});
  // The word numlock must stand alone in the startup list: "numlock xset" counts and "numlockx"
  // does not.
  EXPECT_FALSE(HasNumLockAtStartup(*other));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
