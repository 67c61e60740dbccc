/*
 * Checks how the namespaces of a template tree are merged into a terminal's tree. Each test builds
 * both trees in memory, calls ApplyTemplateNamespaces and reads the terminal's tree back. A
 * template namespace replaces the terminal's one unless it asks for "diff", a "$0" value keeps
 * what the terminal has, and an encoded value arrives decoded. One bad value makes the whole merge
 * fail with both trees unchanged.
 */
#include "console/model/templatemerge.h"

#include <gtest/gtest.h>

#include "console/model/configtree.h"
#include "crypto/storedvalue.h"

namespace HARBIX_TEST_FILE {

namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

// Lists the direct variables in tree order and leaves nested namespaces out. A missing namespace
// gives the same empty list as one without variables.
Vars VarsOf(const CConfigTreeItem& tree, const std::string& ns) {
  Vars out;
  const CConfigTreeItem* n = tree.FindNamespace(ns);
  if (n == nullptr) return out;
  for (const CConfigTreeItem& c : n->Children()) {
    if (c.IsVariable()) out.emplace_back(c.GetName(), c.GetValue());
  }
  return out;
}

struct MergeCase {
  const char* title;
  Vars terminal;  // namespace "network" of the terminal
  Vars templ;     // namespace "network" of the template
  Vars expected;  // namespace "network" after the merge
};

TEST(TemplateMerge, NamespaceTable) {
  const std::string enc = "{ENC}" + EncodeHexPassword("secret");
  const MergeCase cases[] = {
      {"replace", {{"ip", "10.0.0.5"}, {"dhcp", "n"}}, {{"dhcp", "y"}}, {{"dhcp", "y"}}},
      {"diff",
       {{"ip", "10.0.0.5"}, {"dhcp", "n"}},
       {{"NSApplyMode", "diff"}, {"dhcp", "y"}},
       {{"ip", "10.0.0.5"}, {"dhcp", "y"}}},
      {"other mode value is copied",
       {{"ip", "1"}},
       {{"NSApplyMode", "full"}, {"dhcp", "y"}},
       {{"NSApplyMode", "full"}, {"dhcp", "y"}}},
      {"keep value", {{"ip", "10.0.0.5"}}, {{"ip", "$0"}}, {{"ip", "10.0.0.5"}}},
      {"keep value missing", {{"dhcp", "n"}}, {{"ip", "$0"}}, {{"ip", "$0"}}},
      {"keep value empty", {{"ip", ""}}, {{"ip", "$0"}}, {{"ip", "$0"}}},
      {"diff removes with case", {{"IP", "1"}}, {{"NSApplyMode", "diff"}, {"ip", "2"}}, {{"IP", "1"}, {"ip", "2"}}},
      {"encoded", {}, {{"pwd", enc}}, {{"pwd", "secret"}}},
  };
  for (const MergeCase& c : cases) {
    CConfigTreeItem terminal, templ;
    for (const auto& [n, v] : c.terminal) terminal.SetVariable("network", n, v);
    for (const auto& [n, v] : c.templ) templ.SetVariable("network", n, v);
    // Without variables the loop above makes no namespace, so the "encoded" case gets an empty one
    // here.
    if (c.terminal.empty()) terminal.FindOrCreateNamespace("network", 1);
    std::string error;
    ASSERT_TRUE(ApplyTemplateNamespaces(terminal, templ, &error)) << c.title << ": " << error;
    // The order of the variables counts too: in "diff" the changed dhcp stays behind ip.
    EXPECT_EQ(VarsOf(terminal, "network"), c.expected) << c.title;
  }
}

TEST(TemplateMerge, ReservedNamespacesAndNames) {
  CConfigTreeItem terminal, templ;
  for (const char* ns : {"Filter", "NSFilesPerms", "NSDirsPerms"}) {
    terminal.SetVariable(ns, "old", "1");
    templ.SetVariable(ns, "new", "2");
  }
  // "filter" in another case is an ordinary namespace; the terminal's
  // "Filter" (found without case) is replaced by it.
  CConfigTreeItem lower(CConfigTreeItem::Namespace, "filter");
  lower.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "TermType", "6"));
  templ.AddChild(lower);
  templ.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "toplevel", "x"));  // never merged
  // The template writes "Display" and the terminal "display": the lookup ignores case, so "$0"
  // finds 1024.
  templ.SetVariable("Display", "res", "$0");
  templ.FindNamespace("Display")->AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "inner"));
  templ.SetVariable("Display/inner", "keep", "$0");
  terminal.SetVariable("display", "res", "1024");
  ASSERT_TRUE(ApplyTemplateNamespaces(terminal, templ));
  // The template's "new" variable does not arrive in these two namespaces, and the terminal's
  // "old" one stays.
  for (const char* ns : {"NSFilesPerms", "NSDirsPerms"}) EXPECT_EQ(VarsOf(terminal, ns), (Vars{{"old", "1"}})) << ns;
  EXPECT_EQ(VarsOf(terminal, "Filter"), (Vars{{"TermType", "6"}}));
  EXPECT_EQ(terminal.FindOwnVariable("toplevel"), nullptr);
  // An existing namespace keeps the terminal's name; nested "$0" stays.
  EXPECT_EQ(terminal.FindNamespace("display")->GetName(), "display");
  EXPECT_EQ(terminal.GetVariableValue("display", "res"), "1024");
  EXPECT_EQ(terminal.GetVariableValue("display/inner", "keep"), "$0");
}

// With nothing to match on the terminal, the namespace is created with the template's spelling,
// "Printers", and is still found as "printers".
TEST(TemplateMerge, NewNamespaceTakesTheTemplateName) {
  CConfigTreeItem terminal, templ;
  templ.SetVariable("Printers", "p1", "lp");
  ASSERT_TRUE(ApplyTemplateNamespaces(terminal, templ));
  ASSERT_NE(terminal.FindNamespace("printers"), nullptr);
  EXPECT_EQ(terminal.FindNamespace("printers")->GetName(), "Printers");
}

TEST(TemplateMerge, MalformedEncodedValueIsAnErrorAndNothingChanges) {
  CConfigTreeItem terminal, templ;
  terminal.SetVariable("network", "ip", "10.0.0.5");
  terminal.SetVariable("vnc", "password", "old");
  templ.SetVariable("network", "dhcp", "y");
  // 31 characters are an odd count, which cannot be split into pairs of hex digits.
  templ.SetVariable("vnc", "password", "{ENC}" + std::string(31, 'a'));
  // The network change is valid and stands before the bad vnc value. Comparing with these copies
  // shows that it was not applied before the error was met.
  const CConfigTreeItem terminalBefore = terminal;
  const CConfigTreeItem templBefore = templ;
  std::string error;
  EXPECT_FALSE(ApplyTemplateNamespaces(terminal, templ, &error));
  // The message names the failing variable by its namespace path.
  EXPECT_NE(error.find("vnc/password"), std::string::npos) << error;
  EXPECT_TRUE(terminal == terminalBefore);
  EXPECT_TRUE(templ == templBefore);
  EXPECT_EQ(error.find("[Error]"), std::string::npos);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
