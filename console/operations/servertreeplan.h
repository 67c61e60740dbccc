// What a load of the fleet server's tree does to the fleet tree, decided
// away from any window: for each group, terminal and template of the
// document (servertree.h), whether an object the tree holds is updated in
// place or a new one is added, which objects go, and what is selected again.
// The tree describes what it holds as the load starts (CFleetEntry, in the
// order of its objects) and applies the steps in order; the steps name the
// tree's own handles (objects and items) and the document's members. After
// ResetHome the handles of Home and of the default group stand for the new
// ones.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/operations/servertree.h"
#include "platform/wintypes.h"

enum class FleetEntryKind { Group, TerminalLinux, TerminalWindows, Template, Other };

// One object of the tree as the load starts.
struct CFleetEntry {
  std::uintptr_t object = 0;  // the tree's handle of the object
  FleetEntryKind kind = FleetEntryKind::Other;
  DWORD id = 0;
  std::uintptr_t item = 0;    // the item the object points at (0: none)
  bool ownsItem = false;      // the item shows this object (the default group only points at Home's)
  std::uintptr_t parent = 0;  // the parent item of `item`
};

// The object selected as the load starts, selected again once placed.
enum class FleetSelectionKind { None, Group, TerminalLinux, Template };

struct CServerTreePlanInput {
  const CServerTree* tree = nullptr;
  std::vector<CFleetEntry> fleet;
  std::uintptr_t homeItem = 0;          // Home, updated in place unless the tree is emptied
  std::uintptr_t defaultGroupItem = 0;  // where a group without an object of its own is placed
  bool initialLoad = false;             // the tree is emptied first: every member is added
  FleetSelectionKind selectedKind = FleetSelectionKind::None;
  DWORD selectedId = 0;
  // A terminal the heart-beat filter leaves out (none when not given).
  std::function<bool(const CTerminalEntity&)> hidden;
};

struct CServerTreeStep {
  enum class Kind {
    ResetHome,         // initial load: the tree emptied, a new Home
    UpdateHome,        // Home takes the document's values
    BeginGroup,        // a group's members follow, up to its EndGroup
    EndGroup,          // `item` sorted (when changed) and expanded
    HiddenTerminal,    // left out by the heart-beat filter (logged only)
    AddTerminal,       // a new terminal under `parent`
    UpdateTerminal,    // the terminal at `item` takes the record's values
    ReplaceTerminal,   // the terminal at `item` sits elsewhere: it goes, a new one is added under `parent`
    TerminalConflict,  // the object with the record's id at `item` is not a Linux terminal
    AddTemplate,       // a template under `parent`
    GroupRecordError,  // the group's record did not read (its text shown)
    GroupStopped,      // a member of the group did not read (its text logged)
    LoadError,         // the load of the groups ends here ("Error while loading groups")
    Remove,            // `object` is not in the document any more
  };
  Kind kind = Kind::Remove;
  int level = 0;
  const CServerTreeGroup* group = nullptr;
  const CTerminalEntity* terminal = nullptr;
  const CTemplateEntity* tpl = nullptr;
  // BeginGroup/EndGroup: the group's item; a terminal's existing item.
  std::uintptr_t item = 0;
  // BeginGroup: the object updated in place (0: the group is placed at the
  // default group); Remove: the object that goes.
  std::uintptr_t object = 0;
  // The group item a terminal or a template goes under.
  std::uintptr_t parent = 0;
  // Select the item once it is placed.
  bool select = false;

  bool operator==(const CServerTreeStep&) const = default;
};

std::vector<CServerTreeStep> PlanServerTree(const CServerTreePlanInput& input);
