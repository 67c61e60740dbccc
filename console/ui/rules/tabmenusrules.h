// What the Menus page of a Linux terminal reads and writes, without its
// window: the template list, the application list (owner of the records of
// the container's menu model), the start menu, the quick-launch list (older
// layout) or desktop icons (newer layout), zero-client mode with its kiosk
// application, and the duplicated desktop icons. The page shows these and
// calls the operations below from its buttons and drops.
#pragma once

#include <string>
#include <vector>

#include "console/ui/rules/menutree.h"

class CConfigurationTerminal;

// The newer layout allows this many desktop icons; the older one no limit.
inline constexpr size_t kMaxDesktopIcons = 5;

struct CTabMenusForm {
  bool zeroClient = false;
  std::string kioskTitle;  // the zero-client box's selected text; "" none
  bool duplicateIcons = false;
  bool operator==(const CTabMenusForm&) const = default;
};

class CTabMenusRules {
 public:
  explicit CTabMenusRules(CMenuModel& model) : m_apps(model, CAppMenuRows::kOwner) {}

  // Empties every list and lets go of the records.
  void Reset();
  // Reads the terminal; the form the controls show. A start-menu entry the
  // list lacks is recorded on the terminal (SetError) and left out.
  CTabMenusForm Load(CConfigurationTerminal& terminal, WORD language);
  // Writes the lists and the form back in the order the categories need
  // (start menu before applications). Empty, or the reason nothing was
  // written (a row the older layout cannot hold).
  std::string Store(CConfigurationTerminal& terminal, const CTabMenusForm& form);

  // The page calls this after every edit of the menu or the quick-launch
  // list; a store without one (and without a change of the applications)
  // leaves them as they are in the configuration.
  void MarkListsChanged() { m_listsChanged = true; }
  bool NewMenu() const { return m_newMenu; }
  CAppTemplateRows& Templates() { return m_templates; }
  CAppMenuRows& Apps() { return m_apps; }
  CMenuTree& Tree() { return m_tree; }
  std::vector<CMenuItem*>& QuickLaunch() { return m_quick; }
  // The titles the zero-client box offers.
  CStringArray KioskTitles() const;

  // A copy of the template as a new application; a generic or RDP template
  // gets a desktop file of its own when assignFile is set. The new row.
  int AddFromTemplate(const CMenuItem& templ, bool assignFile, WORD language);
  // A node for the record at the selection (see CMenuTree::AddAtSelection).
  CMenuTreeNode* AddStartupMenu(const CMenuTreeNode* selected, CMenuItem* item);
  // False when the list already holds the application or (newer layout)
  // holds the most icons it may.
  bool CanAddToQuickLaunch(const CMenuItem* item) const;
  bool AddToQuickLaunch(CMenuItem* item);
  // Removes the application from the menu, the quick-launch list and the
  // list itself; the terminal path of its connection file (whose mirror the
  // caller deletes) or "".
  std::string DeleteApplication(int row);
  // Renames the application's menu nodes (its quick-launch rows show the
  // record's title).
  void RenameApplication(const CMenuItem* item, const std::string& title);

 private:
  CAppTemplateRows m_templates;
  CAppMenuRows m_apps;
  CMenuTree m_tree;
  std::vector<CMenuItem*> m_quick;
  bool m_newMenu = false;
  bool m_listsChanged = false;
  CTabMenusForm m_loaded;
};
