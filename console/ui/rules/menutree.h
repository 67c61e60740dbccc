// The start menu of a Linux terminal as the Menus page edits it: folders,
// separators and application nodes that point at records of the application
// list. Reads and writes both layouts: the newer one (namespace "menu", one
// "layout" word list per menu) and the older one (one "icewm" variable per
// menu listing its entries). GUI-free; the page's tree control shows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/ui/rules/menumodel.h"

class CConfigurationObject;

// A word of a stored menu that the page does not show (an application the
// list lacks, a menu that is not there or is listed twice): its node is
// kept out of sight and writes the word back as it stood.
constexpr int kMenuItemKept = 4;

// The most entries the page reads from one terminal's start menu (every
// menu together) and from its quick-launch or desktop list. A longer list
// is shown up to this size and never written back.
inline constexpr size_t kMaxMenuListEntries = 2000;

struct CMenuTreeNode {
  int Kind = 0;               // kMenuItemSeparator, kMenuItemFolder, kMenuItemApplication, kMenuItemKept
  CMenuItem* Item = nullptr;  // the application (a record of the application list)
  std::string Caption;        // folder title or application title
  std::string Name;           // folder: "menu%u"; kept: the word as stored
  std::string Value;          // folder: its icon
  CMenuTreeNode* Parent = nullptr;
  std::vector<std::unique_ptr<CMenuTreeNode>> Children;

  int IndexInParent() const;
  // The index of the nearest shown sibling before (step -1) or after
  // (step +1); -1 when there is none. Kept nodes are passed over.
  int ShownSibling(int step) const;
};

class CMenuTree {
 public:
  CMenuTree();
  CMenuTreeNode& Root() { return *m_root; }
  const CMenuTreeNode& Root() const { return *m_root; }
  // Deletes every node; folder names count from 0 again.
  void ClearMenu();

  // A new node under the parent (null: the root) at the index (-1: last).
  // A folder gets the next "menu%u" name.
  CMenuTreeNode* InsertMenuNode(int kind, CMenuItem* item, const std::string& caption, const std::string& icon,
                                CMenuTreeNode* parent, int index = -1);
  // Where a node added at the selection goes: the first child of a selected
  // folder, after any other selected node, or last under the root.
  CMenuTreeNode* AddAtSelection(const CMenuTreeNode* selected, int kind, CMenuItem* item, const std::string& caption,
                                const std::string& icon);
  // Deletes the node and its sub-nodes (not the root).
  void DeleteNode(CMenuTreeNode* node);
  // Moves the node (with its sub-nodes) under the parent at the index;
  // false when the parent is the node or below it.
  bool MoveNode(CMenuTreeNode* node, CMenuTreeNode* parent, int index);

  // Whether a dragged node may be dropped on the target (null: the empty
  // area): not on its own parent when it is the first child (unless Shift
  // is held), and on its previous sibling only when that is a folder.
  static bool IsDropAllowed(const CMenuTreeNode* dragged, const CMenuTreeNode* target, bool shift);
  // Moves the dropped node: after the target with Shift held or on an
  // application or separator, first into a folder, last under the root
  // without a target. False when nothing moved (the target is the node or
  // below it).
  bool DropNode(CMenuTreeNode* dragged, CMenuTreeNode* target, bool shift);

  // Every application node of the record, in every folder.
  int DeleteApplication(const CMenuItem* item);
  int RenameApplication(const CMenuItem* item, const std::string& caption);
  int CountApplication(const CMenuItem* item) const;

  // Reads the terminal's menu (the tree must be empty). Words the page
  // cannot show become kept nodes: in the newer layout a desktop file no
  // application has and a menu listed inside itself are reported through
  // ErrorTitle and ErrorDetails (lines separated by "\r\n"); in the older
  // layout a program the list lacks is only noted in Skipped() (menus
  // listed inside themselves are reported as in the newer one). A word that
  // names no menu at all is kept silently. Reading stops after
  // kMaxMenuListEntries entries, and Truncated() tells of it.
  void LoadMenu(bool newMenu, const CConfigurationObject& terminal, const CAppMenuRows& apps);
  const std::string& ErrorTitle() const { return m_errorTitle; }
  const std::string& ErrorDetails() const { return m_errorDetails; }
  const std::vector<std::string>& Skipped() const { return m_skipped; }
  bool Truncated() const { return m_truncated; }
  // What SaveMenu writes, in order: {namespace, variable, value}. A store
  // compares it with the loaded menu's to leave an unchanged menu alone.
  struct Write {
    std::string ns, variable, value;
    bool append = false;  // added beside any variable of the name
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> Writes(bool newMenu, const CAppMenuRows& apps) const;
  // Replaces the terminal's menu with the tree; fills the contents (newer
  // layout) from which the applications' categories are made.
  void SaveMenu(bool newMenu, CConfigurationObject& terminal, const CAppMenuRows& apps,
                CMenuContentArray& contents) const;
  // The contents SaveMenu would hand back (newer layout), writing nothing.
  CMenuContentArray Contents(const CAppMenuRows& apps) const;

 private:
  void AddError(const std::string& title, const std::string& line);

  std::unique_ptr<CMenuTreeNode> m_root;
  unsigned m_folderCounter = 0;
  std::string m_errorTitle;
  std::string m_errorDetails;
  std::vector<std::string> m_skipped;
  bool m_truncated = false;
};

// The default start menu: terminal emulator, web browser, a separator, power
// off and reboot from the system templates (only a separator when the
// template list has no system rows). Applications the list lacks are added
// from their templates.
void GenerateDefaultMenu(CMenuTree& tree, const CAppTemplateRows& templates, CAppMenuRows& apps, WORD language);

// A copy of an application: a title and identifier no row uses ("Copy of
// %s", then "Copy 2 of %s", ...), a desktop file of its own, and for a
// connection application (ICA, Remmina) a connection file of its own next
// to the original. connectionFrom/To are the terminal paths of the files to
// copy in the mirror; both empty when there is none.
struct CApplicationCopy {
  CMenuItem item;
  std::string connectionFrom;
  std::string connectionTo;
};
CApplicationCopy MakeApplicationCopy(const CAppMenuRows& apps, const CMenuItem& original);

// The desktop file the zero-client store makes the kiosk application, from
// the selected title of the kiosk box; false when nothing is selected or no
// template has the title, and then no application is changed.
bool ZeroClientKioskFile(const CAppTemplateRows& templates, const std::string& selectedTitle, std::string& file);

// A stored word list as a load read it: every word, which of them named a
// row, the rows' words as they would be written then, and whether the list
// was longer than the page reads.
struct CWordSlots {
  CStringArray words;
  std::vector<bool> known;
  CStringArray loadedRows;
  bool truncated = false;
};
// The stored words with the known ones replaced, in order, by `current`:
// unknown words keep their places, surplus known places go, further
// current words are appended.
CStringArray RefillWords(const CWordSlots& slots, const CStringArray& current);

// The quick-launch list (older layout, "icewm"/"toolbar") or the desktop
// icons (newer layout, "desktop"/"apps"): up to kMaxMenuListEntries words
// are read, unknown ones are skipped. With `slots`, what the load saw.
std::vector<CMenuItem*> LoadQuickLaunch(bool newMenu, const CConfigurationObject& terminal, const CAppMenuRows& apps,
                                        CWordSlots* slots = nullptr);
// Writes the rows' words. With the load's `slots`: nothing when the rows
// give the words they gave at the load or the list was too long to read;
// otherwise the words the load did not know stay where they stood.
void SaveQuickLaunch(bool newMenu, CConfigurationObject& terminal, const CAppMenuRows& apps,
                     const std::vector<CMenuItem*>& rows, const CWordSlots* slots = nullptr);
