// The plan of a server tree load, without a window: what the tree holds as
// a table of entries (handles are plain numbers), the document built in
// place, the steps compared whole.
#include "console/operations/servertreeplan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace HARBIX_TEST_FILE {

namespace {

using Kind = CServerTreeStep::Kind;

// Items and objects of the table: Home's item 1 (object 101); the default
// group points at Home's item without owning it (object 102).
constexpr std::uintptr_t kHomeItem = 1;
constexpr std::uintptr_t kHomeObject = 101;
constexpr std::uintptr_t kDefaultGroupObject = 102;

// An item of 0 stands for an object without a tree item, and a parent of 0 for an item with no
// parent. The object number is what a Remove step names, so each entry in a table needs its own.
CFleetEntry Entry(std::uintptr_t object, FleetEntryKind kind, DWORD id, std::uintptr_t item, std::uintptr_t parent,
                  bool owns = true) {
  CFleetEntry e;
  e.object = object;
  e.kind = kind;
  e.id = id;
  e.item = item;
  e.ownsItem = owns;
  e.parent = parent;
  return e;
}

// Id 900 matches no group in these tests, so the default group object is never seen by a later
// load and adds one Remove step to each such plan, ahead of the removals of entries appended after
// it.
std::vector<CFleetEntry> HomeOnly() {
  return {Entry(kHomeObject, FleetEntryKind::Group, 0, kHomeItem, 0),
          Entry(kDefaultGroupObject, FleetEntryKind::Group, 900, kHomeItem, 0, false)};
}

// The name matters only to the test that hides terminals by network name; elsewhere records are
// told apart by id.
CTerminalEntity Terminal(int id, int group, const std::string& name = "t") {
  CTerminalEntity t;
  t.terminalId = id;
  t.groupId = group;
  t.networkName = name;
  return t;
}

// Templates and a stopped read have no parameter here; a test sets them on the returned group
// before it copies the group into its parent or the tree, since later changes would not reach the
// copy.
CServerTreeGroup Group(int id, std::vector<CTerminalEntity> terminals = {}, std::vector<CServerTreeGroup> groups = {}) {
  CServerTreeGroup g;
  g.record.groupId = id;
  g.record.name = "g" + std::to_string(id);
  g.terminals = std::move(terminals);
  g.groups = std::move(groups);
  return g;
}

// A step as the tests write it: kind, level, the member's id (group,
// terminal or template, 0 none), item, object, parent, select.
struct Row {
  Kind kind;
  int level;
  int member;
  std::uintptr_t item;
  std::uintptr_t object;
  std::uintptr_t parent;
  bool select;
  // Compares all seven fields, so one EXPECT_EQ over two row lists checks the order, the length
  // and the content of a plan together.
  bool operator==(const Row&) const = default;
};

// Turns each step into plain values. The steps refer to members of the tree, so the tree must
// still exist when this runs; the result no longer depends on it.
std::vector<Row> Rows(const std::vector<CServerTreeStep>& plan) {
  std::vector<Row> rows;
  for (const CServerTreeStep& s : plan) {
    int member = 0;
    // The most specific member names the row: a terminal first, then a template, then the group.
    // Steps with none of them, such as Remove, keep 0.
    if (s.terminal)
      member = s.terminal->terminalId;
    else if (s.tpl)
      member = s.tpl->templateId;
    else if (s.group)
      member = s.group->record.groupId;
    rows.push_back({s.kind, s.level, member, s.item, s.object, s.parent, s.select});
  }
  return rows;
}

// GoogleTest finds this through the namespace of Row and prints a failed comparison field by field
// instead of as raw bytes. The kind appears as its number.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{kind " << static_cast<int>(r.kind) << ", level " << r.level << ", member " << r.member << ", item " << r.item
      << ", object " << r.object << ", parent " << r.parent << ", select " << r.select << "}";
}

// Holds the address of the tree, not a copy, so the caller's tree must outlive the planning. The
// default group shares Home's item, which is why members of groups without an object of their own
// expect kHomeItem as parent. The selection and the hidden filter are left for the test to set.
CServerTreePlanInput Input(const CServerTree& tree, std::vector<CFleetEntry> fleet, bool initial) {
  CServerTreePlanInput in;
  in.tree = &tree;
  in.fleet = std::move(fleet);
  in.homeItem = kHomeItem;
  in.defaultGroupItem = kHomeItem;
  in.initialLoad = initial;
  return in;
}

// The nested group comes before the template of its parent: 11 opens and closes at level 1, and
// only then is template 3 added. A member's level is one more than its group's, so terminals 12
// and 13 are at 2.
TEST(ServerTreePlan, InitialLoadAddsEveryMemberUnderTheDefaultGroupAndRemovesNothingByItself) {
  CServerTree tree;
  CServerTreeGroup floor = Group(11, {Terminal(12, 11), Terminal(13, 11)});
  CServerTreeGroup site = Group(10, {}, {floor});
  CTemplateEntity kiosk;
  kiosk.templateId = 3;
  site.templates.push_back(kiosk);
  tree.groups.push_back(site);
  // What the tree holds goes with the reset: no removal steps.
  std::vector<CFleetEntry> fleet = HomeOnly();
  // Terminal 12 is already in the tree at item 50, yet the plan adds it with item 0: on an initial
  // load the old items do not count as matches.
  fleet.push_back(Entry(500, FleetEntryKind::TerminalLinux, 12, 50, kHomeItem));
  const std::vector<Row> expected = {
      {Kind::ResetHome, 0, 0, kHomeItem, 0, 0, false},    {Kind::BeginGroup, 0, 10, kHomeItem, 0, 0, false},
      {Kind::BeginGroup, 1, 11, kHomeItem, 0, 0, false},  {Kind::AddTerminal, 2, 12, 0, 0, kHomeItem, false},
      {Kind::AddTerminal, 2, 13, 0, 0, kHomeItem, false}, {Kind::EndGroup, 1, 11, kHomeItem, 0, 0, false},
      {Kind::AddTemplate, 1, 3, 0, 0, kHomeItem, false},  {Kind::EndGroup, 0, 10, kHomeItem, 0, 0, false},
  };
  EXPECT_EQ(Rows(PlanServerTree(Input(tree, fleet, true))), expected);
}

// Steps for the document come first, and the removals follow in the order of the fleet table: 102,
// 513, 520. Entry 520 has id 0, which no record carries, so it counts as gone although the server
// never knew it.
TEST(ServerTreePlan, LaterLoadUpdatesInPlaceAddsTheNewAndRemovesTheGone) {
  CServerTree tree;
  tree.groups.push_back(Group(10, {Terminal(12, 10), Terminal(14, 10)}));
  std::vector<CFleetEntry> fleet = HomeOnly();
  fleet.push_back(Entry(512, FleetEntryKind::TerminalLinux, 12, 52, kHomeItem));   // kept
  fleet.push_back(Entry(513, FleetEntryKind::TerminalLinux, 13, 53, kHomeItem));   // gone from the server
  fleet.push_back(Entry(520, FleetEntryKind::TerminalWindows, 0, 54, kHomeItem));  // found by a scan
  const std::vector<Row> expected = {
      {Kind::UpdateHome, 0, 0, kHomeItem, 0, 0, false},
      {Kind::BeginGroup, 0, 10, kHomeItem, 0, 0, false},
      {Kind::UpdateTerminal, 1, 12, 52, 0, kHomeItem, false},
      {Kind::AddTerminal, 1, 14, 0, 0, kHomeItem, false},
      {Kind::EndGroup, 0, 10, kHomeItem, 0, 0, false},
      // Home was updated (seen); the default group object, which only
      // points at Home's item, goes like every object not seen.
      {Kind::Remove, 0, 0, 0, kDefaultGroupObject, 0, false},
      {Kind::Remove, 0, 0, 0, 513, 0, false},
      {Kind::Remove, 0, 0, 0, 520, 0, false},
  };
  EXPECT_EQ(Rows(PlanServerTree(Input(tree, fleet, false))), expected);
}

// The cases of one terminal record against what the tree holds.
TEST(ServerTreePlan, TerminalRecordAgainstTheTree) {
  struct Case {
    const char* name;
    std::vector<CFleetEntry> extra;
    Kind kind;
    std::uintptr_t item;
    std::vector<std::uintptr_t> removed;  // besides the default group object
  } cases[] = {
      {"new", {}, Kind::AddTerminal, 0, {}},
      {"same place", {Entry(512, FleetEntryKind::TerminalLinux, 12, 52, kHomeItem)}, Kind::UpdateTerminal, 52, {}},
      // Under another group item: taken out with its branch, a new one added
      // (the old object is not removed a second time).
      {"elsewhere",
       {Entry(600, FleetEntryKind::Group, 60, 6, kHomeItem), Entry(512, FleetEntryKind::TerminalLinux, 12, 52, 6)},
       Kind::ReplaceTerminal,
       52,
       {600}},
      // A Windows terminal with the record's id: shown as a conflict, left
      // unseen (so it goes).
      {"windows", {Entry(512, FleetEntryKind::TerminalWindows, 12, 52, kHomeItem)}, Kind::TerminalConflict, 52, {512}},
      // The first object with the id has no item: the find stops there.
      {"first has no item",
       {Entry(511, FleetEntryKind::TerminalLinux, 12, 0, 0),
        Entry(512, FleetEntryKind::TerminalLinux, 12, 52, kHomeItem)},
       Kind::AddTerminal,
       0,
       {511, 512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CServerTree tree;
    tree.groups.push_back(Group(10, {Terminal(12, 10)}));
    // The extra entries follow Home's two and keep their own order, which the last case relies on:
    // object 511 has to come before 512 for the search to meet it first.
    std::vector<CFleetEntry> fleet = HomeOnly();
    fleet.insert(fleet.end(), c.extra.begin(), c.extra.end());
    const std::vector<CServerTreeStep> plan = PlanServerTree(Input(tree, fleet, false));
    // Index 0 is UpdateHome, 1 is BeginGroup of group 10 and 2 the step for terminal 12. The
    // assertion ends the test before a shorter plan could be indexed past its end.
    ASSERT_GE(plan.size(), 4u);
    EXPECT_EQ(plan[2].kind, c.kind);
    EXPECT_EQ(plan[2].item, c.item);
    // Also holds for the replaced terminal: the new place is Home's item, not the old parent item
    // 6.
    EXPECT_EQ(plan[2].parent, kHomeItem);
    std::vector<std::uintptr_t> removed;
    // The default group object is removed in each of these cases, so it is filtered out and the
    // table lists just what the case itself causes.
    for (const CServerTreeStep& s : plan)
      if (s.kind == Kind::Remove && s.object != kDefaultGroupObject) removed.push_back(s.object);
    EXPECT_EQ(removed, c.removed);
  }
}

// Group 10 matches object 610, so its steps use item 61 and terminal 12, already under 61, is
// updated rather than replaced. The nested group 11 is handled before the terminal of its parent.
// Only BeginGroup carries the object; 610 counts as seen and is not removed.
TEST(ServerTreePlan, GroupWithAnObjectOfItsOwnIsUpdatedThereAndItsMembersGoUnderIt) {
  CServerTree tree;
  tree.groups.push_back(Group(10, {Terminal(12, 10)}, {Group(11)}));
  std::vector<CFleetEntry> fleet = HomeOnly();
  fleet.push_back(Entry(610, FleetEntryKind::Group, 10, 61, kHomeItem));
  fleet.push_back(Entry(512, FleetEntryKind::TerminalLinux, 12, 52, 61));
  const std::vector<Row> expected = {
      {Kind::UpdateHome, 0, 0, kHomeItem, 0, 0, false},
      {Kind::BeginGroup, 0, 10, 61, 610, 0, false},
      // A nested group without an object of its own: the default group.
      {Kind::BeginGroup, 1, 11, kHomeItem, 0, 0, false},
      {Kind::EndGroup, 1, 11, kHomeItem, 0, 0, false},
      {Kind::UpdateTerminal, 1, 12, 52, 0, 61, false},
      {Kind::EndGroup, 0, 10, 61, 0, 0, false},
      {Kind::Remove, 0, 0, 0, kDefaultGroupObject, 0, false},
  };
  EXPECT_EQ(Rows(PlanServerTree(Input(tree, fleet, false))), expected);
}

TEST(ServerTreePlan, SelectionIsKeptByIdAndKind) {
  CServerTree tree;
  // The group, a terminal and the template all have id 12, so a match on the id alone would select
  // several steps. Terminal 13 checks that the kind alone is not enough either.
  CServerTreeGroup group = Group(12, {Terminal(12, 12), Terminal(13, 12)});
  CTemplateEntity tpl;
  tpl.templateId = 12;
  group.templates.push_back(tpl);
  tree.groups.push_back(group);
  struct Case {
    FleetSelectionKind kind;
    DWORD id;
    std::vector<Kind> selected;  // the kinds of the steps that select
  } cases[] = {
      {FleetSelectionKind::None, 12, {}},
      {FleetSelectionKind::Group, 12, {Kind::BeginGroup}},
      {FleetSelectionKind::TerminalLinux, 12, {Kind::AddTerminal}},
      {FleetSelectionKind::TerminalLinux, 13, {Kind::AddTerminal}},
      {FleetSelectionKind::Template, 12, {Kind::AddTemplate}},
      {FleetSelectionKind::TerminalLinux, 99, {}},
  };
  for (const Case& c : cases) {
    // Packs both values into one number for the failure message: a kind of value 2 with id 12
    // would read 2012.
    SCOPED_TRACE(static_cast<int>(c.kind) * 1000 + static_cast<int>(c.id));
    CServerTreePlanInput in = Input(tree, HomeOnly(), true);
    in.selectedKind = c.kind;
    in.selectedId = c.id;
    std::vector<Kind> selected;
    int selectedMember = 0;
    for (const CServerTreeStep& s : PlanServerTree(in)) {
      // Steps that do not select are skipped before their member is read, as some, such as
      // ResetHome, have none to read.
      if (!s.select) continue;
      selected.push_back(s.kind);
      selectedMember = s.terminal ? s.terminal->terminalId : s.tpl ? s.tpl->templateId : s.group->record.groupId;
    }
    EXPECT_EQ(selected, c.selected);
    // The member is meaningful only after a selecting step. Cases that expect no selection would
    // otherwise compare 0 with their id and fail.
    if (!selected.empty()) {
      EXPECT_EQ(selectedMember, static_cast<int>(c.id));
    }
  }
}

TEST(ServerTreePlan, HiddenTerminalsAreOnlyLoggedAndTheirObjectsGo) {
  CServerTree tree;
  tree.groups.push_back(Group(10, {Terminal(12, 10, "old"), Terminal(13, 10, "new")}));
  std::vector<CFleetEntry> fleet = HomeOnly();
  fleet.push_back(Entry(512, FleetEntryKind::TerminalLinux, 12, 52, kHomeItem));
  CServerTreePlanInput in = Input(tree, fleet, false);
  // Picks terminal 12 by its name, so the plan must ask the filter about the record and not about
  // the object already in the tree.
  in.hidden = [](const CTerminalEntity& t) { return t.networkName == "old"; };
  const std::vector<CServerTreeStep> plan = PlanServerTree(in);
  // UpdateHome, BeginGroup, HiddenTerminal for 12, AddTerminal for 13, EndGroup, then two
  // removals: the default group object and 512. The hidden record does not mark object 512 as
  // seen, so the tree loses it although the server still lists it.
  ASSERT_EQ(plan.size(), 7u);
  EXPECT_EQ(plan[2].kind, Kind::HiddenTerminal);
  EXPECT_EQ(plan[3].kind, Kind::AddTerminal);
  EXPECT_EQ(plan[6].kind, Kind::Remove);
  EXPECT_EQ(plan[6].object, 512u);
}

TEST(ServerTreePlan, ReadThatStoppedEndsTheGroupsThereAndTheUnseenStillGo) {
  struct Case {
    CServerTreeGroup::Stop stop;
    Kind failure;
  } cases[] = {{CServerTreeGroup::Stop::Record, Kind::GroupRecordError},
               {CServerTreeGroup::Stop::Terminal, Kind::GroupStopped},
               {CServerTreeGroup::Stop::Template, Kind::GroupStopped}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stop));
    CServerTree tree;
    // When the group's own record is bad, it has no terminals to show. For the other two stops,
    // terminal 12 was read before the failure and must still be added.
    CServerTreeGroup broken =
        Group(11, c.stop == CServerTreeGroup::Stop::Record ? std::vector<CTerminalEntity>{}
                                                           : std::vector<CTerminalEntity>{Terminal(12, 11)});
    broken.stop = c.stop;
    broken.error = "bad member";
    tree.groups.push_back(Group(10, {}, {broken}));
    tree.groups.push_back(Group(20, {Terminal(21, 20)}));  // never reached
    std::vector<CFleetEntry> fleet = HomeOnly();
    // Object 521 belongs to terminal 21 of group 20, which comes after the broken group. As that
    // group is not reached, 521 stays unseen and is the second Remove; the first is the default
    // group object.
    fleet.push_back(Entry(521, FleetEntryKind::TerminalLinux, 21, 52, kHomeItem));
    std::vector<Kind> kinds;
    for (const CServerTreeStep& s : PlanServerTree(Input(tree, fleet, false))) kinds.push_back(s.kind);
    // Home and group 10 come first in each case. A bad record then fails before group 11 begins,
    // which gives six steps in all; a bad terminal or template fails after BeginGroup and
    // AddTerminal, which gives eight.
    std::vector<Kind> expected = {Kind::UpdateHome, Kind::BeginGroup};
    if (c.stop != CServerTreeGroup::Stop::Record) {
      expected.push_back(Kind::BeginGroup);
      expected.push_back(Kind::AddTerminal);
    }
    // No EndGroup for the groups begun; then the removals.
    expected.insert(expected.end(), {c.failure, Kind::LoadError, Kind::Remove, Kind::Remove});
    EXPECT_EQ(kinds, expected);
  }
}

// The first record takes object 512, so the second cannot update it again and counts as new. Both
// records are kept, in document order.
TEST(ServerTreePlan, TwoRecordsWithOneIdUpdateOnceThenAdd) {
  CServerTree tree;
  tree.groups.push_back(Group(10, {Terminal(12, 10, "a"), Terminal(12, 10, "b")}));
  std::vector<CFleetEntry> fleet = HomeOnly();
  fleet.push_back(Entry(512, FleetEntryKind::TerminalLinux, 12, 52, kHomeItem));
  const std::vector<CServerTreeStep> plan = PlanServerTree(Input(tree, fleet, false));
  ASSERT_GE(plan.size(), 4u);
  EXPECT_EQ(plan[2].kind, Kind::UpdateTerminal);
  EXPECT_EQ(plan[3].kind, Kind::AddTerminal);
}

// No tree is set, so there must not even be the Home step or a removal.
TEST(ServerTreePlan, NoDocumentNoSteps) {
  CServerTreePlanInput in;
  EXPECT_TRUE(PlanServerTree(in).empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
