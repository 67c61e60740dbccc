// The fleet tree's rules without a display: captions, status icons, sibling
// order, drag and edit rules, the wildcard search, tips, the rename decision,
// the export line, the object array's finds and the search tree's captions.
#include "console/ui/rules/fleettreerules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/fleetobjects.h"

namespace HARBIX_TEST_FILE {

namespace {

std::uint32_t Ip(const char* text) { return inet_addr(text); }

// Later expectations lean on these fixed arguments: the mask, port 22 and serial SN-1 turn up in
// the export line, and the closing 4 and 2 as version "4.2". The zero addresses are what the tips
// leave out.
std::unique_ptr<CConfigurationTerminalLinux> Linux(DWORD id, const std::string& name, const std::string& mac,
                                                   const char* ip = "10.0.0.5") {
  return std::make_unique<CConfigurationTerminalLinux>(id, name, mac, "", "", Ip(ip), 0, 0, Ip("255.255.255.0"), 0, 0,
                                                       "", 22, "SN-1", 1, 4, 2);
}

// The address differs from those the object array test searches for, so a Windows terminal never
// answers its lookups by IP.
std::unique_ptr<CConfigurationTerminalWindows> Windows(DWORD id, const std::string& name, const std::string& mac) {
  return std::make_unique<CConfigurationTerminalWindows>(
      id, name, mac, "", "", Ip("10.0.0.9"), 0, 0, Ip("255.255.255.0"), 0, 0, 9000, WINDOWS_TERMINAL_MODEL, 10, 0);
}

class FleetRules : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. Tips, captions and refusals are compared as
  // English text, so a test that needs them belongs to this fixture.
  static void SetUpTestSuite() {
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
  }
};

// ---- icons ----

TEST_F(FleetRules, StatusIconFirstMatchingBitWins) {
  struct Case {
    DWORD status;
    int icon;
  };
  // Most rows set two bits, to pin the order of the checks and not just the icon of each bit.
  // 0x08000002 shows the loaded icon but 0x08000001 the last message icon, so 0x2 is tested before
  // 0x08000000, and that before 0x1. 0x10000000 has no icon and ends like 0. A new status bit
  // needs a deliberate place in this order.
  const Case cases[] = {
      {0x80000004, kFleetIconBusy},
      {0x22000000, kFleetIconUp},
      {0, kFleetIconNoStatus},
      {0x20000000, kFleetIconPing},
      {0x44000000, kFleetIconQueued},
      {0x40000004, kFleetIconError},
      {0x00000006, kFleetIconConfigChanged},
      {0x08000002, kFleetIconConfigLoaded},
      {0x08000001, kFleetIconLastConfigMessage},
      {0x02000001, kFleetIconNew},
      {0x10000000, kFleetIconNoStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(FleetStatusIcon(c.status), c.icon);
  }
  // The insert icon follows a smaller set of bits: 0x80000000 is busy for FleetStatusIcon but
  // gives no status here. With both low bits set, loaded wins over new.
  EXPECT_EQ(FleetInsertIcon(0x3), kFleetIconConfigLoaded);
  EXPECT_EQ(FleetInsertIcon(0x1), kFleetIconNew);
  EXPECT_EQ(FleetInsertIcon(0x80000000), kFleetIconNoStatus);
  // Spot checks on slots 0 and 12 of the resource table; an entry put in between would shift the
  // later one and show up here.
  EXPECT_EQ(kFleetIconResources[0], 178);
  EXPECT_EQ(kFleetIconResources[12], 136);
}

TEST_F(FleetRules, HeartBeatAgeDecidesTheUpBit) {
  const DWORD now = 1'700'000'000;
  struct Case {
    DWORD heartbeat;
    bool up;
  };
  // The limit is in minutes and is exclusive: 899 seconds is up, 900 is not. A heartbeat 10
  // seconds ahead of now is not up either; with unsigned seconds its age would wrap to about 4.29
  // billion.
  const Case cases[] = {
      {now - (14 * 60 + 59), true}, {now - 15 * 60, false}, {now + 10, false}, {now, true}, {0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heartbeat);
    EXPECT_EQ(IsHeartbeatUp(now, c.heartbeat, 15), c.up);
  }
  // No heartbeat text becomes 0, which the last row above counts as not up. The second value fits
  // a reading as UTC: one minute forty after the epoch is 100.
  EXPECT_EQ(HeartbeatSeconds(""), 0u);
  EXPECT_EQ(HeartbeatSeconds("1970-01-01 00:01:40"), 100u);
}

// ---- captions ----

TEST_F(FleetRules, TerminalCaptions) {
  const DWORD now = 1'700'000'000;
  // heartbeatAge is in seconds before now; the loop turns it into the absolute time that the
  // caption fields hold.
  struct Case {
    const char* templateName;
    const char* configToSend;
    const char* lastMessage;
    DWORD heartbeatAge;
    const char* networkName;
    bool modified;
    const char* caption;
  };
  // The letter is shown only with a template name. Without a configuration to send it is A; with
  // one, the heartbeat decides: 11 hours old gives T, 13 hours gives S, and a last message turns
  // it into E. A network name adds [R], and the change star comes last of all.
  const Case cases[] = {
      {"", "", "", 0, "", false, "term"},
      {"T1", "", "", 0, "", false, "term [A:T1]"},
      {"T1", "cfg", "", 13 * 3600, "", false, "term [S:T1]"},
      {"T1", "cfg", "", 11 * 3600, "", false, "term [T:T1]"},
      {"T1", "cfg", "failed", 13 * 3600, "", false, "term [E:T1]"},
      {"", "", "", 0, "TERM-NET", false, "term [R]"},
      {"T1", "", "", 0, "net", true, "term [A:T1] [R]*"},
      {"", "", "", 0, "", true, "term*"},
  };
  for (const Case& c : cases) {
    TerminalCaptionFields fields;
    fields.name = "term";
    fields.templateName = c.templateName;
    fields.configToSend = c.configToSend;
    fields.lastConfigMessage = c.lastMessage;
    // Both times are passed in, so the result does not depend on the clock of the machine running
    // the test.
    fields.heartbeatSeconds = now - c.heartbeatAge;
    fields.networkName = c.networkName;
    fields.modified = c.modified;
    EXPECT_EQ(FleetTerminalCaption(fields, now), c.caption);
  }
}

// Ties the terminal object to the caption rule: the heartbeat text has to arrive as seconds, and
// the other members have to land in the right fields, or the finished caption differs.
TEST_F(FleetRules, CaptionFieldsComeFromTheTerminal) {
  auto t = Linux(1, "alpha", "00:11:22:33:44:55");
  t->m_templateName = "T1";
  t->m_configToSend = "x";
  t->m_lastHeartbeat = "1970-01-01 00:01:40";
  t->m_networkName = "net";
  t->m_modified = 1;
  TerminalCaptionFields fields = CaptionFieldsOf(*t);
  EXPECT_EQ(fields.heartbeatSeconds, 100u);
  // The heartbeat is at 100, so this now makes it exactly 13 hours old, which gives S.
  EXPECT_EQ(FleetTerminalCaption(fields, 100 + 13 * 3600), "alpha [S:T1] [R]*");
  t->SetLastConfigMessage("send failed");
  // Here the age is 0, which would give T, but the stored message wins and the letter is E.
  EXPECT_EQ(FleetTerminalCaption(CaptionFieldsOf(*t), 100), "alpha [E:T1] [R]*");
}

// The first number is the group's own count and the second the total, shown as "3:7" only when the
// last argument is true. The star of groups and Home stands between name and count, with a space
// before it; a terminal's star is glued to the end.
TEST_F(FleetRules, GroupHomeAndTemplateCaptions) {
  EXPECT_EQ(FleetGroupCaption("Shop", false, 3, 7, false), "Shop (3)");
  EXPECT_EQ(FleetGroupCaption("Shop", true, 3, 7, false), "Shop * (3)");
  EXPECT_EQ(FleetGroupCaption("Shop", false, 3, 7, true), "Shop (3:7)");
  EXPECT_EQ(FleetHomeCaption("Home", false, 0), "Home (0)");
  EXPECT_EQ(FleetHomeCaption("Home", true, 12), "Home * (12)");
  EXPECT_EQ(FleetTemplateCaption("Tpl", false), "Tpl");
  EXPECT_EQ(FleetTemplateCaption("Tpl", true), "Tpl *");
}

// ---- order ----

TEST_F(FleetRules, ComparatorOrdersDefaultGroupGroupsTemplatesThenNames) {
  CConfigurationGroup def(1, "Default group", "", 0, 0, "", "", 0);
  CConfigurationGroup shop(2, "Shop", "", 0, 0, "", "", 0);
  CConfigurationTemplate tpl(3, "Tpl");
  auto linuxA = Linux(4, "alpha", "00:00:00:00:00:01");
  auto linuxB = Linux(5, "Beta", "00:00:00:00:00:02");
  auto win = Windows(6, "aaa", "00:00:00:00:00:03");
  // Written in capitals on purpose: the default group is recognised by this name, and the
  // comparison must ignore case to find "Default group".
  const std::string name = "DEFAULT GROUP";
  struct Case {
    const CConfigurationObject* a;
    const CConfigurationObject* b;
    int sign;
  };
  // Ranks come first: default group, other groups, templates, terminals. Windows and Linux
  // terminals share one rank and are mixed by name, so "aaa" precedes "alpha". "alpha" before
  // "Beta" shows that case is ignored, as plain byte order would put the capital first. A null
  // object sorts last. Most pairs appear both ways round, since a sort needs opposite answers for
  // swapped arguments.
  const Case cases[] = {
      {&def, &shop, -1},
      {&shop, &def, 1},
      {&shop, linuxA.get(), -1},
      {linuxA.get(), &shop, 1},
      {&tpl, win.get(), -1},
      {win.get(), &tpl, 1},
      {&tpl, linuxA.get(), -1},
      {linuxA.get(), linuxB.get(), -1},
      {linuxB.get(), linuxA.get(), 1},
      {win.get(), linuxA.get(), -1},
      {linuxA.get(), nullptr, -1},
      {nullptr, linuxA.get(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.a ? c.a->GetName() : "null") + " / " + (c.b ? c.b->GetName() : "null"));
    int result = CompareFleetObjects(c.a, c.b, name);
    // Only the sign counts, so the result is folded to -1, 0 or 1 and the comparator may return
    // any magnitude.
    EXPECT_EQ(result < 0 ? -1 : (result > 0 ? 1 : 0), c.sign);
  }
}

// ---- drag and edit ----

TEST_F(FleetRules, DragSourcesAndDropTargets) {
  using K = FleetItemKind;
  // With its last flag set a group stays put whatever the middle flag says; terminals and
  // templates can be dragged, and an item of no kind cannot.
  EXPECT_FALSE(FleetMayDrag({K::Group, true, true}));
  EXPECT_FALSE(FleetMayDrag({K::Group, false, true}));
  EXPECT_TRUE(FleetMayDrag({K::Group, false, false}));
  EXPECT_TRUE(FleetMayDrag({K::TerminalLinux, false, false}));
  EXPECT_TRUE(FleetMayDrag({K::TerminalWindows, false, false}));
  EXPECT_TRUE(FleetMayDrag({K::Template, false, false}));
  EXPECT_FALSE(FleetMayDrag({K::None, false, false}));

  struct Case {
    FleetDropCase drop;
    bool accepted;
  };
  // The first kind is the dragged item, the second the one under the pointer. A terminal may land
  // on a group, a template or a terminal that is not its sibling; a group lands only on a group.
  // The two Home rows for groups differ in the last flag alone, which shows that this flag is what
  // refuses the drop.
  const Case cases[] = {
      {{K::TerminalLinux, K::Group, true, false, false, false}, false},          // empty area
      {{K::TerminalLinux, K::TerminalLinux, false, true, false, false}, false},  // a sibling terminal
      {{K::TerminalLinux, K::Group, false, true, false, false}, true},           // a sibling group
      {{K::TerminalLinux, K::Group, false, false, true, true}, true},            // Home (the base refuses the parent)
      {{K::TerminalLinux, K::TerminalWindows, false, false, false, false}, true},
      {{K::TerminalLinux, K::Template, false, false, false, false}, true},
      {{K::TerminalLinux, K::None, false, false, false, false}, false},
      {{K::Group, K::Group, false, false, true, true}, false},  // the default group, even as Home
      {{K::Group, K::Group, false, false, true, false}, true},
      {{K::Group, K::TerminalLinux, false, false, false, false}, false},
      {{K::Group, K::Group, false, false, false, false}, true},
  };
  // The rows have no names, so a failure is traced by its index, counted from 0.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FleetIsDropTarget(cases[i].drop), cases[i].accepted);
  }
  EXPECT_FALSE(FleetMayEditLabel(true));
  EXPECT_TRUE(FleetMayEditLabel(false));
  // Only the Linux terminal joins a multiple selection, and only while the second argument is
  // false.
  EXPECT_TRUE(FleetMayJoinMultiSelection(K::TerminalLinux, false));
  EXPECT_FALSE(FleetMayJoinMultiSelection(K::TerminalLinux, true));
  EXPECT_FALSE(FleetMayJoinMultiSelection(K::TerminalWindows, false));

  // A model id of 0 is what makes a terminal unknown. The temporary in the last check lives until
  // the call has returned, so its raw pointer is still valid there.
  auto unknown = Linux(1, "u", "00:00:00:00:00:01");
  unknown->m_modelId = 0;
  EXPECT_TRUE(FleetIsUnknownTerminal(unknown.get()));
  EXPECT_FALSE(FleetIsUnknownTerminal(Linux(2, "k", "00:00:00:00:00:02").get()));
}

// ---- search ----

TEST_F(FleetRules, MatchPatternTable) {
  struct Case {
    const char* pattern;
    const char* text;
    bool ignoreCase;
    bool match;
  };
  // A wildcard works at the start, at the end, at both, or once in the middle; without one the
  // whole text must be equal, so "ab" does not find "abcdef". For "ab*ba" the two parts need 2 + 2
  // = 4 characters, so "aba" fails although it both starts and ends correctly. The length check
  // has to come before the end is compared, or the start position of that comparison would fall
  // below zero.
  const Case cases[] = {
      {"abc*", "abcdef", false, true},
      {"abc*", "xabc", false, false},
      {"*def", "abcdef", false, true},
      {"%def", "abcdef", false, true},
      {"*bcd*", "abcdef", false, true},
      {"%bcd%", "abcdef", false, true},
      {"a*f", "abcdef", false, true},
      {"ab", "abcdef", false, false},
      {"ab", "ab", false, true},
      {"ab", "AB", false, false},
      {"ab", "AB", true, true},
      {"*", "abcdef", false, true},
      {"*", "", false, true},
      {"%", "abcdef", false, true},
      {"**", "abcdef", false, true},
      {"ABC*", "abcdef", true, true},
      {"*DEF", "abcdef", true, true},
      {"*BCD*", "abcdef", true, true},
      {"*BCD*", "abcdef", false, false},
      {"*defg", "def", false, false},     // text shorter than the rest
      {"abcdefg*", "abc", false, false},  // likewise
      {"ab*ba", "aba", false, false},     // start and end may not overlap
      {"ab*ba", "abba", false, true},
      {"a*f*", "abcdef", false, false},  // a trailing star: "a*f" is then a plain start
      {"a*f*", "a*fun", false, true},
      {"*a%", "xxa%", false, true},  // the other wildcard at the end is an ordinary character
      {"*a%", "xxab", false, false},
      {"a%f", "abcdef", false, true},
      // An empty pattern is a search without a filter: it matches every text.
      {"", "abcdef", false, true},
      {"", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(MatchPattern(c.pattern, c.text, c.ignoreCase), c.match);
  }
}

// One matching field is enough: name, address, host name, user name, serial number or MAC. Case is
// ignored, and each field is matched as a whole, so a part of a value needs a wildcard, as in
// "*.shop".
TEST_F(FleetRules, TerminalSearchLooksAtEveryIdentityField) {
  auto t = Linux(1, "Kiosk-7", "AA:BB:CC:00:00:07", "192.168.4.7");
  t->m_hostName = "kiosk7.shop";
  t->m_userName = "marie";
  t->m_serialNumber = "SN-42";
  EXPECT_TRUE(TerminalMatchesSearch(*t, "kiosk-7"));
  EXPECT_TRUE(TerminalMatchesSearch(*t, "192.168.4.*"));
  EXPECT_TRUE(TerminalMatchesSearch(*t, "*.shop"));
  EXPECT_TRUE(TerminalMatchesSearch(*t, "MARIE"));
  EXPECT_TRUE(TerminalMatchesSearch(*t, "sn-42"));
  EXPECT_TRUE(TerminalMatchesSearch(*t, "aa:bb:cc*"));
  EXPECT_FALSE(TerminalMatchesSearch(*t, "office*"));
  EXPECT_TRUE(TerminalMatchesSearch(*t, ""));
}

// ---- tips ----

TEST_F(FleetRules, TerminalTipsEscapeOutsideTextsInHtml) {
  auto t = Linux(1, "a<b & \"c\"", "00:11:22:33:44:55");
  t->m_userName = "<script>";
  // The first flag chooses HTML over plain text, the second adds further details such as the
  // kernel.
  std::string html = FleetTerminalTip(*t, true, false);
  // rfind with position 0 can match only at the very start, which makes this a "starts with"
  // check.
  EXPECT_EQ(html.rfind("<h2>a&lt;b &amp; &quot;c&quot;</h2><br><hr><br><table><tr><td>Status</td><td>[", 0), 0u)
      << html;
  // Both directions are checked: the escaped form must be present and the raw form absent, since a
  // tip that held both would still render the raw one as markup.
  EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("a<b"), std::string::npos);
  // Without an error the table is the last thing in the tip; the next test shows the error lines
  // following it.
  EXPECT_EQ(html.substr(html.size() - 8), "</table>");
  // The text form keeps the texts as they are.
  std::string text = FleetTerminalTip(*t, false, false);
  EXPECT_EQ(text.rfind("a<b & \"c\" - [None]\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("User: <script>\r\n"), std::string::npos);
  // Unset addresses (zeros) are left out.
  EXPECT_EQ(text.find("IP address 2"), std::string::npos) << text;
  EXPECT_NE(text.find("IP address: 10.0.0.5\r\n"), std::string::npos) << text;
}

TEST_F(FleetRules, TerminalTipTitleAndErrorLines) {
  auto t = Linux(1, "alpha", "00:11:22:33:44:55");
  // Once set, the host name replaces the name "alpha" as the title, and it is escaped in the same
  // way.
  t->m_hostName = "host-<1>";
  t->SetError("connect <refused>");
  std::string html = FleetTerminalTip(*t, true, false);
  EXPECT_EQ(html.rfind("<h2>host-&lt;1&gt;</h2>", 0), 0u);
  // The error is added behind the finished tip with a plain newline, even in HTML, so it is
  // checked at the end of the text.
  EXPECT_EQ(html.substr(html.size() - std::string("\nClient error: connect &lt;refused&gt;").size()),
            "\nClient error: connect &lt;refused&gt;");
  EXPECT_EQ(html.find("Error details"), std::string::npos);
  // The second SetError replaces the first text. A details line appears only when details were
  // given, which is why the check above finds none.
  t->SetError("down", "timed out & gone");
  std::string text = FleetTerminalTip(*t, false, false);
  EXPECT_NE(text.find("\nClient error: down\nError details: timed out & gone"), std::string::npos) << text;
  EXPECT_EQ(FleetTerminalTip(*t, false, true).find("Kernel"), std::string::npos);  // empty values are left out
  // The kernel needs both conditions: a value in the terminal and the details flag in the call.
  // These lines switch one at a time.
  t->m_kernel = "6.1";
  EXPECT_NE(FleetTerminalTip(*t, false, true).find("Kernel: 6.1"), std::string::npos);
  EXPECT_EQ(FleetTerminalTip(*t, false, false).find("Kernel"), std::string::npos);
}

TEST_F(FleetRules, GroupAndTemplateTips) {
  CConfigurationGroup group(1, "Shop <A&B>", "", 0, 512, "", "", 0);
  // 25 is the fallback passed by the caller. It is shown while the group's own maximum is 0 and
  // gives way to 10 once that is set.
  EXPECT_EQ(FleetGroupTip(group, false, 25),
            "TimeRange : [None]\r\nMaxTerm : 25\r\nMaxBandwidth : 512 KB/s\r\nIPRange : [None]\r\n");
  group.m_updateTimeRange = "22:00-06:00";
  group.m_updateMaxTerminals = 10;
  group.m_ipRange = "10.0.0.1-10.0.0.50";
  EXPECT_EQ(FleetGroupTip(group, true, 25),
            "<h2>Shop &lt;A&amp;B&gt;</h2><br><hr><table>"
            "<tr><td>TimeRange</td><td>22:00-06:00</td></tr>\r\n"
            "<tr><td>MaxTerm</td><td>10</td></tr>\r\n"
            "<tr><td>MaxBandwidth</td><td>512 KB/s</td></tr>\r\n"
            "<tr><td>IPRange</td><td>10.0.0.1-10.0.0.50</td></tr>\r\n</table>");
  EXPECT_EQ(FleetTemplateTip("T<1>", false), "Template: T<1>");
  // A template tip has neither title nor table; the HTML form differs only in its escaping.
  EXPECT_EQ(FleetTemplateTip("T<1>", true), "Template: T&lt;1&gt;");
}

// ---- rename ----

class FakeRenameServer : public IFleetRenameServer {
 public:
  // The call is recorded before the answer is chosen, so refused renames are seen too. The error
  // text is written only on refusal, and the pointer must then be valid.
  bool PutRename(const std::string& path, const std::string& newName, std::string* error) override {
    calls.push_back(path + "=" + newName);
    if (!accept) *error = "name taken";
    if (!accept && dropSession) loggedIn = false;
    return accept;
  }
  // Lets the decision tell a plain refusal from a lost login after PutRename has returned false.
  bool IsLoggedIn() const override { return loggedIn; }
  std::vector<std::string> calls;
  bool accept = true;
  // Takes effect only together with accept = false: the login is then lost during the call itself,
  // not before it.
  bool dropSession = false;
  bool loggedIn = true;
};

TEST_F(FleetRules, RenameDecisions) {
  auto linuxTerm = Linux(7, "alpha", "00:00:00:00:00:07");
  auto win = Windows(8, "wina", "00:00:00:00:00:08");
  CConfigurationGroup group(9, "Shop", "", 0, 0, "", "", 0);
  CConfigurationTemplate tpl(10, "Tpl");
  // One server serves the whole test and its list of calls only grows, so the checks for an empty
  // list must stay ahead of the first rename that is really sent.
  FakeRenameServer server;

  // Same name or a blank one: nothing sent.
  EXPECT_EQ(DecideFleetRename(*linuxTerm, "alpha", true, &server).kind, FleetRenameOutcome::Unchanged);
  EXPECT_EQ(DecideFleetRename(*linuxTerm, "  ", true, &server).kind, FleetRenameOutcome::Unchanged);
  EXPECT_TRUE(server.calls.empty());

  // Without a server connection the new name exists only locally, so it is applied and marked as a
  // change.
  auto standalone = DecideFleetRename(*linuxTerm, "beta", false, &server);
  EXPECT_EQ(standalone.kind, FleetRenameOutcome::Apply);
  EXPECT_TRUE(standalone.mark);
  EXPECT_TRUE(server.calls.empty());

  // A Windows terminal is renamed on the spot even in server mode: nothing is sent, and no mark is
  // set.
  auto windows = DecideFleetRename(*win, "winb", true, &server);
  EXPECT_EQ(windows.kind, FleetRenameOutcome::Apply);
  EXPECT_FALSE(windows.mark);
  EXPECT_TRUE(server.calls.empty());

  // Without a server the tree is told where to ask, away from the GUI
  // thread; nothing is sent.
  auto ask = DecideFleetRename(*linuxTerm, "beta", true, nullptr);
  EXPECT_EQ(ask.kind, FleetRenameOutcome::AskServer);
  EXPECT_EQ(ask.path, "/terminals/7/rename");
  EXPECT_TRUE(server.calls.empty());

  // The server has already taken the name, so there is nothing left to save and no mark.
  auto sent = DecideFleetRename(*linuxTerm, "beta", true, &server);
  EXPECT_EQ(sent.kind, FleetRenameOutcome::Apply);
  EXPECT_FALSE(sent.mark);
  EXPECT_EQ(DecideFleetRename(group, "Shop2", true, &server).kind, FleetRenameOutcome::Apply);
  EXPECT_EQ(DecideFleetRename(tpl, "Tpl2", true, &server).kind, FleetRenameOutcome::Apply);
  // Comparing the whole list also proves the order, one call per rename, and that the earlier
  // decisions sent nothing. The paths carry the object's id, never its name.
  EXPECT_EQ(server.calls, (std::vector<std::string>{"/terminals/7/rename=beta", "/groups/9/rename=Shop2",
                                                    "/templates/10/rename=Tpl2"}));

  // From here on the server refuses; the setting stays in force for the lost login case below.
  server.accept = false;
  struct Case {
    const CConfigurationObject* object;
    const char* newName;
    const char* message;
  };
  // The group message speaks of editing and leaves out the new name, unlike the other two.
  const Case refusals[] = {
      {linuxTerm.get(), "beta", "Unable to rename terminal 'alpha' to 'beta' (name taken)"},
      {&tpl, "Tpl2", "Unable to rename template 'Tpl' to 'Tpl2' (name taken)"},
      {&group, "Shop2", "Unable to edit group 'Shop' (name taken)"},
  };
  for (const Case& c : refusals) {
    auto outcome = DecideFleetRename(*c.object, c.newName, true, &server);
    EXPECT_EQ(outcome.kind, FleetRenameOutcome::Refused);
    EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
  }
  server.dropSession = true;
  auto lost = DecideFleetRename(*linuxTerm, "beta", true, &server);
  // The same refusal as above, but with the login gone the outcome changes from Refused to
  // LoginLost.
  EXPECT_EQ(lost.kind, FleetRenameOutcome::LoginLost);
  // Not made: said as a refusal says it, for the log and the new login.
  EXPECT_NE(lost.message.find("Unable to rename terminal 'alpha' to 'beta' ("), std::string::npos) << lost.message;
}

// A name that holds "*", which the captions add to mark an unsaved change,
// is refused, whatever the item and whichever road the name comes by: never
// sent to the server, never marked, and the user is told why. An emptied
// name keeps the old one without a word.
TEST_F(FleetRules, RenameRefusesTheChangeMark) {
  auto linuxTerm = Linux(7, "alpha", "00:00:00:00:00:07");
  auto win = Windows(8, "Win", "00:00:00:00:00:08");
  CConfigurationGroup group(9, "Shop", "", 0, 0, "", "", 0);
  CConfigurationTemplate tpl(10, "Tpl");
  // Standalone passes false and no server; ServerAsked passes true with a server; ServerToAsk
  // passes true with a null one, which normally yields AskServer.
  enum class Road { Standalone, ServerAsked, ServerToAsk };
  struct Case {
    const CConfigurationObject* object;
    Road road;
    const char* newName;
    FleetRenameOutcome::Kind kind;
  };
  // The star is checked before the road is chosen: "beta*" is refused where "beta" gives
  // AskServer, and the Windows terminal, otherwise applied without question, is refused as well.
  // The star's position does not matter, and blank names still come out as Unchanged.
  const Case cases[] = {
      {win.get(), Road::Standalone, "Win*", FleetRenameOutcome::Refused},
      {win.get(), Road::Standalone, "Win-2", FleetRenameOutcome::Apply},
      {win.get(), Road::ServerAsked, "Win*", FleetRenameOutcome::Refused},
      {linuxTerm.get(), Road::Standalone, "alpha*", FleetRenameOutcome::Refused},
      {linuxTerm.get(), Road::Standalone, "*", FleetRenameOutcome::Refused},
      {linuxTerm.get(), Road::Standalone, "al*pha", FleetRenameOutcome::Refused},
      {linuxTerm.get(), Road::Standalone, "alpha *", FleetRenameOutcome::Refused},
      {linuxTerm.get(), Road::ServerAsked, "beta*", FleetRenameOutcome::Refused},
      {linuxTerm.get(), Road::ServerToAsk, "beta*", FleetRenameOutcome::Refused},
      {linuxTerm.get(), Road::ServerToAsk, "beta", FleetRenameOutcome::AskServer},
      {&group, Road::Standalone, "Shop *", FleetRenameOutcome::Refused},
      {&group, Road::ServerAsked, "Shop*", FleetRenameOutcome::Refused},
      {&tpl, Road::ServerAsked, "Tpl*", FleetRenameOutcome::Refused},
      {linuxTerm.get(), Road::Standalone, "  ", FleetRenameOutcome::Unchanged},
      {&group, Road::ServerAsked, "", FleetRenameOutcome::Unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object->GetName() + " -> " + c.newName + " road " + std::to_string(static_cast<int>(c.road)));
    // A fresh server for each row, so the final check on calls speaks for that row alone.
    FakeRenameServer server;
    const FleetRenameOutcome outcome = DecideFleetRename(*c.object, c.newName, c.road != Road::Standalone,
                                                         c.road == Road::ServerAsked ? &server : nullptr);
    EXPECT_EQ(outcome.kind, c.kind);
    if (c.kind == FleetRenameOutcome::Refused) {
      // Said, with the name and why, never as the server's refusal.
      EXPECT_EQ(outcome.message,
                std::string("The name '") + c.newName + "' is not taken: \"*\" marks a change not yet saved");
      EXPECT_FALSE(outcome.mark);
      // An empty path leaves the tree nothing to ask the server with.
      EXPECT_TRUE(outcome.path.empty());
    }
    EXPECT_TRUE(server.calls.empty());
  }
  EXPECT_TRUE(NameHoldsChangeMark("Win*"));
  // The percent sign is a wildcard in searches but no change mark, so names may hold it.
  EXPECT_FALSE(NameHoldsChangeMark("Win%"));
}

// What a question names an object by: its caption without the change mark,
// for each kind of caption; an unmarked caption stays whole.
TEST(FleetCaptionNaming, TheChangeMarkIsLeftOut) {
  // The captions are made by the real caption functions, so a change in where they put the star is
  // caught here too.
  TerminalCaptionFields fields;
  fields.name = "Linux1";
  fields.modified = true;
  const std::string plain = FleetTerminalCaption(fields, 0);
  fields.templateName = "Office";
  fields.networkName = "lx1";
  const std::string templated = FleetTerminalCaption(fields, 0);
  // marked says whether the caption carries a star; with false the caption must come back
  // untouched.
  struct Case {
    std::string caption, name;
    bool marked;
    std::string named;
  } cases[] = {
      {plain, "Linux1", true, "Linux1"},
      {templated, "Linux1", true, "Linux1 [A:Office] [R]"},
      {FleetGroupCaption("Shops", true, 3, 5, true), "Shops", true, "Shops (3:5)"},
      {FleetGroupCaption("Shops", true, 3, 5, false), "Shops", true, "Shops (3)"},
      {FleetHomeCaption("Home", true, 7), "Home", true, "Home (7)"},
      {FleetTemplateCaption("Office", true), "Office", true, "Office"},
      {FleetGroupCaption("Shops", false, 3, 5, false), "Shops", false, "Shops (3)"},
      {"Linux1", "Linux1", false, "Linux1"},
  };
  // Without a star in the source caption the rows would pass while proving nothing, so the test
  // stops here if it is gone.
  ASSERT_EQ(plain, "Linux1*");
  // The star stands at the end of "Linux1 [A:Office] [R]*" but in the middle of "Shops * (3:5)",
  // where the space before it has to go as well.
  for (const Case& c : cases) EXPECT_EQ(CaptionWithoutChangeMark(c.caption, c.name, c.marked), c.named) << c.caption;
}

// ---- groups from the server ----

TEST_F(FleetRules, GroupUpdatesFromTheServer) {
  CConfigurationGroup group(4, "Shop", "", 0, 0, "", "", 0);
  FleetGroupRecord record{"Shop", "22:00-06:00", 10, 256, "10.0.0.0/24"};
  // Left at its defaults, which equal the counts of the new group, so the first update sees no
  // difference in them.
  FleetGroupCounts counts;
  // Same name and counts: not changed, but the settings are copied.
  EXPECT_FALSE(UpdateGroupFromServer(group, record, false, counts, "Default group"));
  EXPECT_EQ(group.m_updateTimeRange, "22:00-06:00");
  EXPECT_EQ(group.m_updateMaxTerminals, 10u);
  EXPECT_EQ(group.m_ipRange, "10.0.0.0/24");
  // The update also flags the group as seen; the object array uses the same flag to find what has
  // not been seen.
  EXPECT_EQ(group.m_placed, 1);
  record.name = "shop";  // exact compare
  EXPECT_TRUE(UpdateGroupFromServer(group, record, false, counts, "Default group"));
  EXPECT_EQ(group.GetName(), "shop");
  // The default group keeps its own name; only the counts tell a change.
  record.name = "Server name";
  // The server's name is ignored for the default group. With equal counts nothing is renamed
  // either, so "shop" remains for now.
  EXPECT_FALSE(UpdateGroupFromServer(group, record, true, counts, "Default group"));
  EXPECT_EQ(group.GetName(), "shop");
  counts.recurseTerminalCount = 3;
  // The changed count takes the other path, which also writes the passed default name over "shop".
  EXPECT_TRUE(UpdateGroupFromServer(group, record, true, counts, "Default group"));
  EXPECT_EQ(group.GetName(), "Default group");
  EXPECT_EQ(group.m_totalTerminalCount, 3u);
}

// ---- lists ----

TEST_F(FleetRules, ExportLinesKeepOneFieldPerColumn) {
  auto t = Linux(1, "alpha", "00:11:22:33:44:55", "10.0.0.5");
  EXPECT_EQ(FleetExportLine(*t, "Home"), "00:11:22:33:44:55;alpha;Home;lrp1;10.0.0.5;255.255.255.0;22;SN-1");
  // Semicolon, quote and newline in one name: the field is put in quotes and inner quotes are
  // doubled, so it remains a single column.
  t->SetName("a;b \"q\"\nc");
  EXPECT_EQ(FleetExportLine(*t, "Home"),
            "00:11:22:33:44:55;\"a;b \"\"q\"\"\nc\";Home;lrp1;10.0.0.5;255.255.255.0;22;SN-1");
  // Quotes alone do not cause quoting; the name goes out as it is, without doubling.
  t->SetName("Shop \"A\"");
  EXPECT_EQ(FleetExportLine(*t, "Home"), "00:11:22:33:44:55;Shop \"A\";Home;lrp1;10.0.0.5;255.255.255.0;22;SN-1");
  EXPECT_EQ(TerminalVersionText(*t), "4.2");
}

// ---- object array ----

TEST_F(FleetRules, ObjectArrayFindsFirstMatchInInsertionOrder) {
  // The array owns what is added and hands back a raw pointer, which stays usable only until
  // Remove is called on it.
  CFleetObjectArray objects;
  auto* group = objects.Add(std::make_unique<CConfigurationGroup>(5, "Shop", "", 0, 0, "", "", 0));
  // Made-up handles, distinct so that each find shows which object it hit. 0 is kept for "no
  // item", and is also what a failed find returns.
  group->m_treeItem = 100;
  auto* a = objects.Add(Linux(1, "alpha", "00:00:00:00:00:01", "10.0.0.1"));
  a->m_treeItem = 101;
  auto* b = objects.Add(Linux(2, "beta", "00:00:00:00:00:02", "10.0.0.1"));
  b->m_treeItem = 102;
  auto* w = objects.Add(Windows(3, "win", "00:00:00:00:00:03"));
  w->m_treeItem = 103;
  auto* tpl = objects.Add(std::make_unique<CConfigurationTemplate>(12, "Tpl"));
  tpl->m_treeItem = 104;

  EXPECT_EQ(objects.FindGroupItemById(5, false), 100u);
  EXPECT_EQ(objects.FindGroupByName("SHOP"), 100u);
  // The text is read as a number, so "000012" finds id 12. The finds by name ignore case.
  EXPECT_EQ(objects.FindTemplateByIdText("000012", false), 104u);
  EXPECT_EQ(objects.FindTemplateByName("tpl"), 104u);
  // Two terminals share this address, and the one added first wins.
  EXPECT_EQ(objects.FindTerminalByIP("10.0.0.1", ""), 101u);
  // The terminal with both that IP and that MAC is skipped.
  EXPECT_EQ(objects.FindTerminalByIP("10.0.0.1", "00:00:00:00:00:01"), 102u);
  EXPECT_EQ(objects.FindTerminalByMAC("00:00:00:00:00:03"), 103u);
  EXPECT_EQ(objects.FindTerminalByName("BETA"), 102u);
  EXPECT_EQ(objects.FindTerminalItemById(2, false), 102u);
  EXPECT_EQ(objects.FindTerminalItemById(99, false), 0u);

  // With true as second argument a placed terminal is passed over; with false it is found as
  // before. It also drops out of the unseen list, leaving 4 of 5 until the flags are cleared.
  a->m_placed = 1;
  EXPECT_EQ(objects.FindTerminalItemById(1, true), 0u);
  EXPECT_EQ(objects.FindTerminalItemById(1, false), 101u);
  EXPECT_EQ(objects.CollectUnseenObjects().size(), 4u);
  objects.ClearSeenFlags();
  EXPECT_EQ(objects.CollectUnseenObjects().size(), 5u);

  // An object with handle 0 is one without a tree item, so it alone appears in the list.
  w->m_treeItem = 0;
  EXPECT_EQ(objects.ListObjectsWithoutItem(), "htinull[3]TerminalWindows:3, ");
  // The count covers the whole process, so only the difference is checked, not a fixed number.
  const int live = GetLiveTerminalObjectCount();
  EXPECT_TRUE(objects.Remove(a));
  EXPECT_EQ(GetLiveTerminalObjectCount(), live - 1);
  // The object is already destroyed here, so Remove has to look it up by address and must not read
  // through the pointer.
  EXPECT_FALSE(objects.Remove(a));
  // Removal closes the gap and keeps the rest in insertion order, on which the "first match" finds
  // depend.
  EXPECT_EQ(objects.Objects(), (std::vector<CConfigurationObject*>{group, b, w, tpl}));
}

// ---- search results tree ----

TEST_F(FleetRules, SearchResultCaptions) {
  auto found = Linux(1, "newname", "00:00:00:00:00:01", "10.0.0.8");
  // A null fleet terminal means there is nothing to compare with, so no old values are shown.
  EXPECT_EQ(SearchTerminalCaption(*found, false, nullptr), "newname [ZazOd] - 10.0.0.8:22 (lrp1) {ZazOD:4.2}");
  auto fleet = Linux(1, "oldname", "00:00:00:00:00:01", "10.0.0.3");
  // The old address and old name come from the fleet's terminal and are added only where they
  // differ from the one found.
  EXPECT_EQ(SearchTerminalCaption(*found, false, fleet.get()),
            "newname [ZazOd] - 10.0.0.8:22 (lrp1) - Old IP:10.0.0.3 - Old name:oldname {ZazOD:4.2}");
  auto same = Linux(1, "newname", "00:00:00:00:00:01", "10.0.0.8");
  // An equal terminal adds no old values, and the second argument alone switches the bracketed
  // word to "windows".
  EXPECT_EQ(SearchTerminalCaption(*found, true, same.get()), "newname [windows] - 10.0.0.8:22 (lrp1) {ZazOD:4.2}");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
