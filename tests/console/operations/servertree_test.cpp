// The fleet server's tree document read without a window: the server's
// parameters, Home and its groups in the server's order, and where a member
// that does not read stops the read (what came before it is kept).
#include "console/operations/servertree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commonlib/jsonitem.h"
#include "tests/console/operations/servertreedoc.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace server_tree_test;

// Goes on after a failed EXPECT, so the caller still gets whatever tree was filled. A read that
// stops at a bad member must also return true here, because the stop cases below go through this
// helper. Input without data returns false and so calls ReadServerTree directly.
CServerTree Read(const std::string& text) {
  CJSonItem document(text.c_str());
  CServerTree tree;
  EXPECT_TRUE(ReadServerTree(document, tree, nullptr)) << text;
  return tree;
}

// Comparing the whole list checks the count and the order of the terminals as well as their names.
std::vector<std::string> NamesOf(const std::vector<CTerminalEntity>& terminals) {
  std::vector<std::string> names;
  for (const CTerminalEntity& terminal : terminals) names.push_back(terminal.aliasName);
  return names;
}

TEST(ServerTreeRead, ParametersHomeAndGroupsInTheServersOrder) {
  Document doc;
  // The values differ from the defaults checked in the next test, such as 7 against 15, so a
  // default cannot pass for a read value. QelTermSSHProxyUser is left out on purpose, to check its
  // present flag. "topsecret" has nine letters, the length the masked log line must show.
  doc.extra =
      "\"RemoteControlWarningMessage\":\"watched\",\"QelTermSSHProxyType\":2,\"QelTermSSHProxyHost\":\"px\","
      "\"QelTermSSHProxyPwd\":\"pw\",\"TermUpTimeOut\":7,\"HomeTitle\":\"Fleet\",\"HomeUpdateMaxTerminal\":12,"
      "\"HomeRootPassword\":\"topsecret\",";
  doc.recurseTerminals = 3;
  doc.keys = {"{\"sshKeyFile\":\"a.ppk\"}", "{\"sshKeyFile\":\"b.ppk\"}"};
  // Site A holds something of each kind, while Site B is empty and shows that the read goes on to
  // the next group.
  doc.groups = {GroupJson(10, "Site A", {TerminalJson({1, 10, "Kiosk-1"}), TerminalJson({2, 10, "Kiosk-2"})},
                          {GroupJson(11, "Floor 1", {TerminalJson({5, 11, "Kiosk-5"})})}, {TemplateJson(3, 10, "Tpl")}),
                GroupJson(20, "Site B", {})};
  const CServerTree tree = Read(doc.Text());
  EXPECT_TRUE(tree.hasData);
  EXPECT_EQ(tree.productVersion, "3.3.0001");
  EXPECT_EQ(tree.remoteControlWarning, "watched");
  EXPECT_TRUE(tree.sshProxyTypePresent);
  EXPECT_EQ(tree.sshProxyType, 2);
  EXPECT_TRUE(tree.sshProxyHost.present);
  EXPECT_EQ(tree.sshProxyHost.value, "px");
  EXPECT_FALSE(tree.vncProxyHost.present);
  EXPECT_FALSE(tree.sshProxyUser.present);
  EXPECT_EQ(tree.sshProxyPassword.value, "pw");
  EXPECT_EQ(tree.upTimeOut, 7);
  EXPECT_EQ(tree.homeTitle, "Fleet");
  EXPECT_EQ(tree.homeMaxTerminals, 12u);
  // Counts only the groups directly under Home: Floor 1 lies inside Site A and is not among the 2.
  // The 3 terminals are Kiosk-1, Kiosk-2 and the nested Kiosk-5.
  EXPECT_EQ(tree.homeCounts.groupCount, 2u);
  EXPECT_EQ(tree.homeCounts.recurseTerminalCount, 3u);
  // The secret is never in a log line.
  EXPECT_EQ(tree.homeParameterLines,
            (std::vector<std::string>{"Home param:HomeTitle, value:Fleet", "Home param:HomeUpdateMaxTerminal, value:12",
                                      "Home param:HomeRootPassword, value:[set, 9 characters]"}));
  // ASSERT, not EXPECT, because the next line indexes the list and would run past the end of a
  // shorter one.
  ASSERT_EQ(tree.sshKeys.size(), 2u);
  EXPECT_EQ(tree.sshKeys[1].GetString("sshKeyFile"), "b.ppk");

  ASSERT_EQ(tree.groups.size(), 2u);
  const CServerTreeGroup& a = tree.groups[0];
  EXPECT_FALSE(ServerTreeGroupStopped(a));
  EXPECT_EQ(a.record.groupId, 10);
  EXPECT_EQ(a.record.name, "Site A");
  EXPECT_EQ(a.counts.terminalCount, 2u);
  EXPECT_EQ(NamesOf(a.terminals), (std::vector<std::string>{"Kiosk-1", "Kiosk-2"}));
  EXPECT_EQ(a.terminals[1].ipAddress[0], "10.0.0.2");
  ASSERT_EQ(a.groups.size(), 1u);
  EXPECT_EQ(a.groups[0].record.name, "Floor 1");
  EXPECT_EQ(NamesOf(a.groups[0].terminals), (std::vector<std::string>{"Kiosk-5"}));
  ASSERT_EQ(a.templates.size(), 1u);
  EXPECT_EQ(a.templates[0].name, "Tpl");
  EXPECT_EQ(tree.groups[1].record.name, "Site B");
  EXPECT_TRUE(tree.groups[1].terminals.empty());
}

TEST(ServerTreeRead, DefaultsWhenTheServerGivesNone) {
  Document doc;
  doc.withHome = false;
  const CServerTree tree = Read(doc.Text());
  EXPECT_EQ(tree.upTimeOut, 15);
  EXPECT_EQ(tree.homeTitle, "Home");
  EXPECT_TRUE(tree.homeParameterLines.empty());
  EXPECT_TRUE(tree.groups.empty());
  EXPECT_TRUE(tree.sshKeys.empty());
}

TEST(ServerTreeRead, NoDataIsNoTree) {
  // Three ways to have no data: the member is missing, it is null, or the document itself is null.
  for (const char* text : {"{}", "{\"data\":null}", "null"}) {
    CJSonItem document(text);
    CServerTree tree;
    EXPECT_FALSE(ReadServerTree(document, tree, nullptr)) << text;
    EXPECT_FALSE(tree.hasData) << text;
  }
}

// A member that does not read: the read stops there, the members before it
// are kept, the mark says where, and nothing after it is read.
TEST(ServerTreeRead, AMemberThatDoesNotReadStopsTheReadWhereItStands) {
  // These three are valid JSON with an id but little else, so the failure comes from reading the
  // member and not from parsing the text.
  const std::string badTerminal = "{\"terminalid\":7,\"groupid\":10}";
  const std::string badTemplate = "{\"templateid\":9}";
  const std::string badGroup = "{\"groupid\":30}";
  using Stop = CServerTreeGroup::Stop;
  // In the terminal case K1 is kept, the bad terminal stops the read, and neither K2 nor group B
  // is reached: one group with one terminal. The sub-group case keeps no terminals although K1 is
  // good, since sub-groups are read first.
  struct Case {
    const char* name;
    std::vector<std::string> groups;
    // Includes the group where the read stopped. In the "group record" case A is whole, the bad
    // group is kept with its mark and B is never reached, which makes 2 of 3.
    size_t groupsRead;     // Home's groups in the read
    Stop stop;             // the mark of the last of them
    size_t terminalsKept;  // in the last of them
  } cases[] = {
      {"terminal",
       {GroupJson(10, "A", {TerminalJson({1, 10, "K1"}), badTerminal, TerminalJson({2, 10, "K2"})}),
        GroupJson(20, "B", {TerminalJson({3, 20, "K3"})})},
       1,
       Stop::Terminal,
       1},
      {"template",
       {GroupJson(10, "A", {TerminalJson({1, 10, "K1"})}, {}, {TemplateJson(3, 10, "T"), badTemplate}),
        GroupJson(20, "B", {})},
       1,
       Stop::Template,
       1},
      {"group record", {GroupJson(10, "A", {}), badGroup, GroupJson(20, "B", {})}, 2, Stop::Record, 0},
      {"sub-group",
       {GroupJson(10, "A", {TerminalJson({1, 10, "K1"})}, {badGroup}), GroupJson(20, "B", {})},
       1,
       Stop::SubGroup,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.groups = c.groups;
    const CServerTree tree = Read(doc.Text());
    // Guards the call to back(), which is undefined on an empty vector. A failure here ends the
    // whole test, so the cases after it do not run.
    ASSERT_EQ(tree.groups.size(), c.groupsRead);
    const CServerTreeGroup& last = tree.groups.back();
    EXPECT_EQ(last.stop, c.stop);
    EXPECT_TRUE(ServerTreeGroupStopped(last));
    EXPECT_EQ(last.terminals.size(), c.terminalsKept);
    // The error text is expected on the innermost group that failed, so for a sub-group stop it is
    // looked for one level down.
    if (c.stop == Stop::SubGroup) {
      // The sub-group's own mark; the parent's terminals come after it.
      ASSERT_EQ(last.groups.size(), 1u);
      EXPECT_EQ(last.groups[0].stop, Stop::Record);
      EXPECT_FALSE(last.groups[0].error.empty());
    } else {
      EXPECT_FALSE(last.error.empty());
    }
    // Groups before the last must carry no mark. Writing i + 1 < size avoids the unsigned wrap
    // that size - 1 would give on an empty list. Only the "group record" case has such a group.
    for (size_t i = 0; i + 1 < tree.groups.size(); ++i) EXPECT_FALSE(ServerTreeGroupStopped(tree.groups[i]));
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
