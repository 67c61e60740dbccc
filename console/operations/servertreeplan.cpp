/*
 * Compares the document with the objects the tree holds and returns the steps that bring the tree
 * in line, changing neither. CPlanner walks the groups depth first, matches groups and terminals
 * by id, and keeps two flags for each object: seen once it is matched, gone once it is taken out
 * with a branch. On a reload, objects with neither flag at the end get a Remove step. The steps
 * point into the document's tree, so it must stay alive and unchanged until they are applied.
 */
#include "console/operations/servertreeplan.h"

namespace {

using Step = CServerTreeStep;
using Kind = CServerTreeStep::Kind;

class CPlanner {
 public:
  explicit CPlanner(const CServerTreePlanInput& input) : m_in(input), m_seen(input.fleet.size(), false) {
    m_gone.assign(input.fleet.size(), false);
  }

  std::vector<Step> Run() {
    const CServerTree& tree = *m_in.tree;
    Step home;
    home.kind = m_in.initialLoad ? Kind::ResetHome : Kind::UpdateHome;
    home.item = m_in.homeItem;
    if (!m_in.initialLoad) {
      // Home is marked as seen here because the loop over the document's groups does not cover it;
      // without the mark the last loop would plan its removal.
      const int owner = OwnerOf(m_in.homeItem);
      if (owner >= 0) m_seen[static_cast<size_t>(owner)] = true;
    }
    m_steps.push_back(home);
    for (const CServerTreeGroup& group : tree.groups) {
      if (!Group(0, group)) {
        Step error;
        error.kind = Kind::LoadError;
        m_steps.push_back(error);
        break;
      }
    }
    // What the document no longer holds (an emptied tree holds nothing).
    if (!m_in.initialLoad) {
      for (size_t i = 0; i < m_in.fleet.size(); ++i) {
        // Objects flagged as gone are left out because their ReplaceTerminal step already takes
        // the whole branch away.
        if (m_seen[i] || m_gone[i]) continue;
        Step remove;
        remove.kind = Kind::Remove;
        remove.object = m_in.fleet[i].object;
        m_steps.push_back(remove);
      }
    }
    return std::move(m_steps);
  }

 private:
  bool Selected(FleetSelectionKind kind, int id) const {
    return m_in.selectedKind == kind && m_in.selectedId == static_cast<DWORD>(id);
  }

  // The first object not seen yet that `match` takes; its index, or -1.
  // The tree's finds stop at the first match even when it has no item.
  template <typename Match>
  int FindUnseen(Match match) const {
    for (size_t i = 0; i < m_in.fleet.size(); ++i) {
      if (m_gone[i] || m_seen[i]) continue;
      if (match(m_in.fleet[i])) return m_in.fleet[i].item != 0 ? static_cast<int>(i) : -1;
    }
    return -1;
  }
  // The object an item shows (the one that owns it), or -1.
  int OwnerOf(std::uintptr_t item) const {
    for (size_t i = 0; i < m_in.fleet.size(); ++i) {
      if (!m_gone[i] && m_in.fleet[i].ownsItem && m_in.fleet[i].item == item) return static_cast<int>(i);
    }
    return -1;
  }
  static bool IsTerminal(FleetEntryKind kind) {
    return kind == FleetEntryKind::TerminalLinux || kind == FleetEntryKind::TerminalWindows;
  }
  // An item taken out with its branch: every object under it goes too.
  void RemoveBranch(std::uintptr_t item) {
    for (size_t i = 0; i < m_in.fleet.size(); ++i) {
      const CFleetEntry& entry = m_in.fleet[i];
      if (m_gone[i]) continue;
      // The list is flat, so children are found through their parent item. With item 5 under 3 and
      // item 8 under 5, a call for 3 flags the owners of 3, 5 and 8.
      if (entry.item == item && entry.ownsItem) {
        m_gone[i] = true;
      } else if (entry.ownsItem && entry.parent == item) {
        m_gone[i] = true;
        RemoveBranch(entry.item);
      }
    }
  }

  // A failure ends the planning at once, and neither the failing group nor the groups around it
  // get an EndGroup. When an inner group stops at a terminal, the steps run BeginGroup (outer),
  // BeginGroup (inner), the inner terminals read so far, GroupStopped, LoadError.
  bool Group(int level, const CServerTreeGroup& group) {
    if (group.stop == CServerTreeGroup::Stop::Record) return Failed(Kind::GroupRecordError, level, group);
    Step begin;
    begin.kind = Kind::BeginGroup;
    begin.level = level;
    begin.group = &group;
    if (!m_in.initialLoad) {
      const DWORD id = static_cast<DWORD>(group.record.groupId);
      const int found =
          FindUnseen([id](const CFleetEntry& e) { return e.kind == FleetEntryKind::Group && e.id == id; });
      const int owner = found >= 0 ? OwnerOf(m_in.fleet[static_cast<size_t>(found)].item) : -1;
      if (owner >= 0 && m_in.fleet[static_cast<size_t>(owner)].kind == FleetEntryKind::Group) {
        m_seen[static_cast<size_t>(owner)] = true;
        begin.item = m_in.fleet[static_cast<size_t>(owner)].item;
        begin.object = m_in.fleet[static_cast<size_t>(owner)].object;
      }
    }
    // Reached on an initial load and for a group without a matching object. A sub-group gets the
    // default group's item here too, not the item of the group around it.
    if (begin.object == 0) {
      begin.item = m_in.defaultGroupItem;
      begin.select = Selected(FleetSelectionKind::Group, group.record.groupId);
    }
    m_steps.push_back(begin);
    const std::uintptr_t groupItem = begin.item;
    const int memberLevel = level + 1;

    for (const CServerTreeGroup& sub : group.groups) {
      if (!Group(memberLevel, sub)) return false;
    }
    for (const CTerminalEntity& entity : group.terminals) Terminal(memberLevel, entity, groupItem);
    if (group.stop == CServerTreeGroup::Stop::Terminal) return Failed(Kind::GroupStopped, level, group);
    for (const CTemplateEntity& entity : group.templates) {
      // Templates are not matched with existing objects: on a reload each one is added, and the
      // old ones stay unseen and are removed by the last loop of Run.
      Step step;
      step.kind = Kind::AddTemplate;
      step.level = memberLevel;
      step.tpl = &entity;
      step.parent = groupItem;
      step.select = Selected(FleetSelectionKind::Template, entity.templateId);
      m_steps.push_back(step);
    }
    if (group.stop == CServerTreeGroup::Stop::Template) return Failed(Kind::GroupStopped, level, group);
    Step end;
    end.kind = Kind::EndGroup;
    end.level = level;
    end.group = &group;
    end.item = groupItem;
    m_steps.push_back(end);
    return true;
  }

  // The group's read stopped (its record or a member): the load of the
  // groups ends there.
  bool Failed(Kind kind, int level, const CServerTreeGroup& group) {
    Step failed;
    failed.kind = kind;
    failed.level = level;
    failed.group = &group;
    m_steps.push_back(failed);
    return false;
  }

  void Terminal(int level, const CTerminalEntity& entity, std::uintptr_t groupItem) {
    Step step;
    step.level = level;
    step.terminal = &entity;
    step.parent = groupItem;
    // This comes before the search for an existing object, so on a reload a terminal that is now
    // hidden leaves its object unseen, and Run plans its removal.
    if (m_in.hidden && m_in.hidden(entity)) {
      step.kind = Kind::HiddenTerminal;
      m_steps.push_back(step);
      return;
    }
    step.select = Selected(FleetSelectionKind::TerminalLinux, entity.terminalId);
    step.kind = Kind::AddTerminal;
    if (!m_in.initialLoad) {
      const DWORD id = static_cast<DWORD>(entity.terminalId);
      const int found = FindUnseen([id](const CFleetEntry& e) { return IsTerminal(e.kind) && e.id == id; });
      const int owner = found >= 0 ? OwnerOf(m_in.fleet[static_cast<size_t>(found)].item) : -1;
      if (owner >= 0) {
        const CFleetEntry& existing = m_in.fleet[static_cast<size_t>(owner)];
        step.item = existing.item;
        // The parent is compared before the kind, so an object that is not a Linux terminal is
        // replaced when it sits under another item and is a conflict only under the same one. A
        // terminal at item 30 under 10 that the document puts under 20 gives ReplaceTerminal with
        // item 30 and parent 20.
        if (existing.parent != groupItem) {
          step.kind = Kind::ReplaceTerminal;
          RemoveBranch(existing.item);
        } else if (existing.kind != FleetEntryKind::TerminalLinux) {
          step.kind = Kind::TerminalConflict;
          step.select = false;
        } else {
          step.kind = Kind::UpdateTerminal;
          m_seen[static_cast<size_t>(owner)] = true;
        }
      }
    }
    m_steps.push_back(step);
  }

  const CServerTreePlanInput& m_in;
  std::vector<bool> m_seen;
  std::vector<bool> m_gone;
  std::vector<Step> m_steps;
};

}  // namespace

std::vector<CServerTreeStep> PlanServerTree(const CServerTreePlanInput& input) {
  if (input.tree == nullptr) return {};
  return CPlanner(input).Run();
}
