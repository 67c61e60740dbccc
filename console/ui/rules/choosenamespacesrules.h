// The rules of the namespace chooser (dialog 187), with which the
// administrator picks the part of a terminal's configuration, and the
// configuration files, that go into a new template.
//
// The configuration tree lists the namespaces (image 0) and variables
// (image 1) of the terminal's configuration; "apps", "menu" and "desktop"
// are offered together as one item, and "cron" as another, both at the end
// of the top level (the grouped namespaces are the top-level ones, which
// are the ones the group item brings along). Checking an item checks the namespaces above it;
// unchecking the last chosen item of a namespace unchecks that namespace,
// and each namespace above it that has nothing chosen left below it.
#pragma once

#include <cstdint>
#include <string>

#include "commonlib/stringlist.h"
#include "console/model/configtree.h"
#include "console/ui/rules/checktree.h"
#include "platform/wintypes.h"

inline constexpr int kNamespaceImage = 0;
inline constexpr int kVariableImage = 1;

// The display text of a namespace node: the label of the namespace label
// table row whose namespace equals the node's own name exactly, else the
// node's name.
std::string NamespaceDisplayText(WORD language, const std::string& name);
// The text of a variable item: "%s : %s" of name and value ("********" for
// a non-empty "vncpasswd"), or the name alone when the value is empty.
std::string VariableDisplayText(const CConfigTreeItem& variable);
// Whether a configuration file entry ("path;kind;...") is offered: more
// than three fields and a kind not beginning with "d" (a folder).
bool IsOfferedFileEntry(const std::string& entry);

struct CChosenConfiguration {
  CConfigTreeItem tree;  // the chosen part, under a new root
  CStringArray files;    // the checked file entries, in list order
  int hasIcewm = 0, hasIca = 0, hasOpenVPN = 0;
};

class CNamespaceChoice {
 public:
  CNamespaceChoice() = default;
  // Items point into the kept configuration: not copied or moved.
  CNamespaceChoice(const CNamespaceChoice&) = delete;
  CNamespaceChoice& operator=(const CNamespaceChoice&) = delete;

  // Fills both trees. The configuration is kept (copied) until Build.
  void Load(WORD language, const CConfigTreeItem& config, const CStringArray& files);

  const CCheckTree& ConfigTree() const { return m_config; }
  const CCheckTree& FilesTree() const { return m_files; }
  // What an item of the configuration tree stands for.
  enum class Kind { Namespace, Variable, MenuGroup, CronGroup };
  Kind KindOf(int item) const;

  // A click on the check box of a configuration item (or the space bar):
  // the item takes the other state. A variable being checked checks its
  // namespaces; a namespace checks its namespaces and gives its new state to
  // everything below it. An item being unchecked is remembered for Refresh.
  void ToggleConfigItem(int item);
  // A click on the check box of a file item.
  void ToggleFileItem(int item);
  // The two pairs of buttons.
  void SetAllConfig(bool checked);
  void SetAllFiles(bool checked);

  // Settles the remembered item (unchecks the namespaces above it that
  // have nothing chosen left below them, nearest first, stopping at the
  // first one that still has) and returns IsOkEnabled().
  bool Refresh();
  // Something is chosen: a checked variable or checked childless item in
  // the configuration tree, or a checked file.
  bool IsOkEnabled() const;
  // Whether something is chosen below `item` (kNoCheckItem: the top level);
  // a childless item counts by its own state.
  bool AnythingChosen(const CCheckTree& tree, int item) const;

  // The chosen part: an optional "Filter" namespace first (with the type
  // filter "TermType"; with the OS filter "ZazODMajor" and "ZazODMinor"),
  // then the checked items in tree order, each taken namespace ending with
  // "NSApplyMode" = "diff"; the grouped items bring their namespaces whole.
  CChosenConfiguration Build(bool typeFilter, bool osFilter, const std::string& termType, const std::string& osMajor,
                             const std::string& osMinor) const;

 private:
  void AddNamespaceItems(WORD language, const CConfigTreeItem& node, int parentItem, const std::string& parentName);
  void BuildChildren(int item, CConfigTreeItem& into, CChosenConfiguration& out) const;
  const CConfigTreeItem* NodeOf(int item) const;

  CConfigTreeItem m_source;
  CCheckTree m_config;
  CCheckTree m_files;
  CStringArray m_fileEntries;
  int m_remembered = kNoCheckItem;
  bool m_hasMenuGroup = false;
  bool m_hasCronGroup = false;
  // Item values: the address of the node in m_source, or one of these.
  static constexpr std::uintptr_t kMenuGroupValue = 1;
  static constexpr std::uintptr_t kCronGroupValue = 2;
};
