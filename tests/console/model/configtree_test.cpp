/*
 * Builds small trees of CConfigTreeItem nodes in memory and checks how they are searched,
 * extended, merged, copied, emptied and printed. Most tests fill a tree through SetVariable, which
 * creates the namespaces along a slash-separated path, and then read it back by path, by child
 * index or as a list of child names. Two rules run through the checks: children keep the order in
 * which they were added, and each operation has its own answer to whether names must match in
 * case. The trees are local to their test, so no state passes from one test to the next.
 */
#include "console/model/configtree.h"

#include <gtest/gtest.h>

namespace HARBIX_TEST_FILE {

namespace {

using T = CConfigTreeItem;

TEST(ConfigTree, FreshTreeIsAnEmptyRoot) {
  T tree;
  EXPECT_EQ(tree.GetType(), T::Root);
  EXPECT_EQ(tree.GetName(), "ROOT");
  EXPECT_EQ(tree.GetChildCount(), 0);
  // The two getters report a miss differently: one returns a visible marker text, the other an
  // empty string. A caller that tests for emptiness needs the second.
  EXPECT_EQ(tree.GetVariableValue("network", "ip"), "[value_not_found]");
  EXPECT_EQ(tree.GetVariableValueOrEmpty("network", "ip"), "");
  EXPECT_EQ(tree.GetChild(0), nullptr);
  EXPECT_EQ(tree.GetChild(-1), nullptr);
}

TEST(ConfigTree, SetVariableCreatesPathAndAppends) {
  T tree;
  tree.SetVariable("a/b", "x", "1");
  ASSERT_EQ(tree.GetChildCount(), 1);
  const T* a = tree.GetChild(0);
  EXPECT_EQ(a->GetType(), T::Namespace);
  EXPECT_EQ(a->GetName(), "a");
  ASSERT_EQ(a->GetChildCount(), 1);
  EXPECT_EQ(a->GetChild(0)->GetName(), "b");
  // A second call finds the same namespaces without case and appends.
  tree.SetVariable("A/B", "x", "2");
  EXPECT_EQ(tree.GetChildCount(), 1);
  const T* b = tree.FindNamespace("a/b");
  ASSERT_NE(b, nullptr);
  // Two variables named x now stand side by side. Setting a value does not replace the old one, so
  // a caller that wants a replacement must remove the first x, or lookups go on returning "1".
  ASSERT_EQ(b->GetChildCount(), 2);
  EXPECT_EQ(b->GetChild(1)->GetValue(), "2");
  EXPECT_EQ(tree.GetVariableValue("a/B", "X"), "1");  // first match
  // The missing tail is created at the deepest existing level.
  tree.SetVariable("a/c/d", "y", "3");
  // Namespace a now holds b and c. The new d went below c, so a gained one child, not two.
  EXPECT_EQ(tree.FindNamespace("a")->GetChildCount(), 2);
  EXPECT_EQ(tree.GetVariableValue("A/C/D", "y"), "3");
}

// Case handling belongs to each operation's contract, so swapping one lookup for another can
// change results. FindVariable and GetOwnVariableValue accept "IP" for "ip", while
// GetChildVariableValue wants the exact spelling.
TEST(ConfigTree, NameComparisonPerOperation) {
  T tree;
  tree.SetVariable("network", "ip", "10.0.0.5");
  EXPECT_NE(tree.FindVariable("network", "IP"), nullptr);
  EXPECT_EQ(tree.FindNamespace("network")->GetOwnVariableValue("IP"), "10.0.0.5");
  EXPECT_EQ(tree.FindNamespace("network")->GetChildVariableValue("IP"), "");
  EXPECT_EQ(tree.FindNamespace("network")->GetChildVariableValue("ip"), "10.0.0.5");
  EXPECT_EQ(tree.RemoveVariable("network", "IP"), 0);
  // RemoveVariable treats its two arguments differently: the path matches without case, the
  // variable name only exactly. That is why this call removes the variable and the one before it
  // removed nothing.
  EXPECT_EQ(tree.RemoveVariable("NETWORK", "ip"), 1);
  EXPECT_EQ(tree.FindVariable("network", "ip"), nullptr);
  EXPECT_EQ(tree.RemoveChild("NETWORK"), 0);
  EXPECT_EQ(tree.RemoveChildNamespace("network"), 1);
  EXPECT_EQ(tree.GetChildCount(), 0);
}

TEST(ConfigTree, FirstSiblingWinsInPathResolution) {
  T tree;
  tree.AddChild(T(T::Namespace, "net"));
  // AddChild returns the node stored in the tree, so wifi lands under the second net and not in a
  // temporary.
  tree.AddChild(T(T::Namespace, "net"))->AddChild(T(T::Namespace, "wifi"));
  // The search settles on the first net, which is empty, and does not go back to try the second
  // one, although that has a wifi child.
  EXPECT_EQ(tree.FindNamespace("net/wifi"), nullptr);
  T* created = tree.FindOrCreateNamespace("net/wifi", 1);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(tree.GetChild(0)->GetChildCount(), 1);
  // The returned pointer is the node inside the tree, so a change made through it changes the
  // tree.
  EXPECT_EQ(tree.GetChild(0)->GetChild(0), created);
}

// Splitting a path keeps its empty parts: "a//b" has the three parts "a", "" and "b". An empty
// path is likewise one empty part, so its variable goes into a namespace with an empty name and
// not directly under the root.
TEST(ConfigTree, EmptyPathPartsNameEmptyNamespaces) {
  T tree;
  tree.SetVariable("a//b", "v", "1");
  EXPECT_EQ(tree.FindNamespace("a")->GetChild(0)->GetName(), "");
  EXPECT_EQ(tree.GetVariableValue("A//B", "v"), "1");
  tree.SetVariable("", "top", "2");
  EXPECT_EQ(tree.GetChild(1)->GetName(), "");
  EXPECT_EQ(tree.GetVariableValue("", "top"), "2");
}

TEST(ConfigTree, MissingPathsAreNormalResults) {
  T tree;
  tree.SetVariable("x", "v", "1");
  // Comparing with this copy shows that the calls on missing paths left no half-created namespaces
  // behind.
  const T before = tree;
  EXPECT_EQ(tree.ClearNamespace("nope/deeper"), 1);
  EXPECT_EQ(tree, before);
  // The leftover entry shows that the list is emptied even when the namespace is not found.
  CStringArray names{"stale"};
  EXPECT_EQ(tree.GetChildNames("nope", names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(tree.RemoveVariablesOf("nope", before), 1);
  EXPECT_EQ(tree, before);
  EXPECT_EQ(tree.ClearNamespace("x"), 1);
  EXPECT_EQ(tree.FindNamespace("x")->GetChildCount(), 0);
}

TEST(ConfigTree, NamesOfChildren) {
  T tree;
  tree.SetVariable("s", "b", "1");
  tree.SetVariable("s/n", "c", "2");
  tree.SetVariable("s", "a", "3");
  CStringArray names;
  EXPECT_EQ(tree.GetChildNames("S", names), 1);
  // Variables and namespaces are listed together in the order they were added. GetVariableNames
  // below leaves out the namespace n and replaces the earlier contents of the list.
  EXPECT_EQ(names, (CStringArray{"b", "n", "a"}));
  EXPECT_EQ(tree.FindNamespace("s")->GetVariableNames(names), 1);
  EXPECT_EQ(names, (CStringArray{"b", "a"}));
}

TEST(ConfigTree, MergeNamespaceFromUpdatesAndAdds) {
  T mine;
  mine.SetVariable("apps", "browser", "firefox");
  mine.SetVariable("apps", "mine", "1");
  mine.SetVariable("apps/kiosk", "url", "http://old");
  T other;
  other.SetVariable("APPS", "BROWSER", "chromium");
  other.SetVariable("apps", "theirs", "2");
  other.SetVariable("apps/Kiosk", "url", "http://new");
  other.SetVariable("apps/extra", "z", "3");
  other.SetVariable("elsewhere", "q", "4");
  mine.MergeNamespaceFrom("apps", other);
  const T* apps = mine.FindNamespace("apps");
  ASSERT_NE(apps, nullptr);
  CStringArray names;
  mine.GetChildNames("apps", names);
  // Names match without case and keep the spelling they had here, so BROWSER updates browser and
  // Kiosk merges into kiosk. Children that are new go to the end in the other tree's order:
  // theirs, then extra.
  EXPECT_EQ(names, (CStringArray{"browser", "mine", "kiosk", "theirs", "extra"}));
  EXPECT_EQ(mine.GetVariableValue("apps", "browser"), "chromium");
  EXPECT_EQ(mine.GetVariableValue("apps/kiosk", "url"), "http://new");
  // One child means that url was updated in place, where SetVariable would have added a second
  // url.
  EXPECT_EQ(mine.FindNamespace("apps/kiosk")->GetChildCount(), 1);
  EXPECT_EQ(mine.GetVariableValue("apps/extra", "z"), "3");
  EXPECT_EQ(mine.FindNamespace("elsewhere"), nullptr);
  // Nothing happens when the other tree lacks the namespace.
  const T before = mine;
  mine.MergeNamespaceFrom("missing", other);
  EXPECT_EQ(mine, before);
}

TEST(ConfigTree, AppendNamespaceCopyAndRemoveVariablesOf) {
  T source;
  source.SetVariable("x", "a", "1");
  source.SetVariable("x/y", "b", "2");
  T tree;
  tree.SetVariable("dest", "a", "0");
  tree.AppendNamespaceCopy("DEST", *source.FindNamespace("x"));
  // Existing variables are not replaced: the copy appends beside them.
  CStringArray names;
  tree.GetChildNames("dest", names);
  EXPECT_EQ(names, (CStringArray{"a", "a", "y"}));
  EXPECT_EQ(tree.GetVariableValue("dest/y", "b"), "2");
  tree.AppendNamespaceCopy("fresh/path", *source.FindNamespace("x"));
  EXPECT_EQ(tree.GetVariableValue("fresh/path/y", "b"), "2");

  // One removal per source variable, descending into shared namespaces.
  tree.RemoveVariablesOf("dest", *source.FindNamespace("x"));
  tree.GetChildNames("dest", names);
  // Before the removal dest held a, a and y. One a goes for the single a in the source, and b goes
  // from y, but y itself stays although it is now empty.
  EXPECT_EQ(names, (CStringArray{"a", "y"}));
  EXPECT_EQ(tree.FindNamespace("dest/y")->GetChildCount(), 0);
}

TEST(ConfigTree, CopiesAreDeep) {
  T a;
  a.SetVariable("n/m", "v", "1");
  T b;
  b.Copy(a);
  b.SetVariable("n/m", "w", "2");
  EXPECT_EQ(a.FindNamespace("n/m")->GetChildCount(), 1);
  EXPECT_EQ(b.FindNamespace("n/m")->GetChildCount(), 2);
  // Copying from a node inside the tree itself.
  b.Copy(*b.FindNamespace("n"));
  // The source lies inside the tree being overwritten, so Copy has to take its contents before the
  // old children are dropped. Afterwards b is the former n, and m is found directly below it.
  EXPECT_EQ(b.GetType(), T::Namespace);
  EXPECT_EQ(b.GetVariableValue("m", "w"), "2");
  T c;
  c.AddChild(c);  // a copy of itself as a child
  // The argument is itself a child of c, so it must be copied before growing the child list can
  // disturb it.
  c.AddChild(*c.GetChild(0));
  EXPECT_EQ(c.GetChildCount(), 2);

  T target;
  // The contents of n arrive under p/q without n itself, hence the path p/q/m.
  a.FindNamespace("n")->CopyToNewPath(target, "p/q");
  EXPECT_EQ(target.GetVariableValue("p/q/m", "v"), "1");
}

TEST(ConfigTree, SetKeepsChildren) {
  T node(T::Namespace, "a");
  // The empty path adds one child to the node, a namespace with an empty name that holds v.
  node.SetVariable("", "v", "1");
  node.Set(T::Namespace, "b", "");
  EXPECT_EQ(node.GetName(), "b");
  EXPECT_EQ(node.GetChildCount(), 1);
}

TEST(ConfigTree, DumpListsEveryNode) {
  T tree;
  tree.SetVariable("net", "ip", "10.0.0.5");
  EXPECT_EQ(tree.DumpConfigTree(0),
            "BranchType:Root Type:0, Name:'ROOT' Value:''\r\n"
            "  BranchType:Namespace Type:1, Name:'net' Value:''\r\n"
            "    BranchType:Variable Type:2, Name:'ip' Value:'10.0.0.5'\r\n");
  // A type number outside the known ones still prints, with a fallback label and the number
  // itself.
  EXPECT_EQ(T(7, "x").DumpConfigTree(200),
            std::string(212, ' ') + "BranchType:[UnknowType] Type:7, Name:'x' Value:''\r\n");
}

TEST(ConfigTree, AllowedNameCharacters) {
  const std::string refused = "\"#'()*/:;<=>?[]\\`{}|";
  // Guards the literal: with its two escaped characters it must come to exactly 20. The slash is
  // among them because it separates path parts.
  EXPECT_EQ(refused.size(), 20u);
  for (char c : refused) EXPECT_FALSE(T::IsAllowedNameChar(c)) << c;
  // The last character is a byte above ASCII, which is negative where char is signed, so the check
  // must cope with such values.
  for (char c : std::string("azAZ09_-.+ ,!@$%^&~\t\xE9")) EXPECT_TRUE(T::IsAllowedNameChar(c)) << c;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
