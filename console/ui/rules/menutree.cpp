/*
 * Keeps a terminal's start menu as a tree of owned nodes and translates it to and from two stored
 * forms: one word list per menu namespace, or one "icewm" variable per menu. Loading turns stored
 * words into nodes, editing inserts, moves and deletes them, and saving first turns the tree into
 * an ordered list of writes and then replaces the stored menu with it. Application nodes point at
 * records held by the application list, so those records must outlive the nodes. A tree is loaded
 * while empty, because loading resets the messages and the folder counter but leaves existing
 * nodes in place. The remaining functions build a default menu, prepare a copy of an application,
 * and read and write the quick-launch list without losing words that match no application.
 */
#include "console/ui/rules/menutree.h"

#include <cctype>
#include <functional>
#include <set>

#include "commonlib/labeltext.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/model/menuremoval.h"

namespace {

constexpr const char* kMissingAppsTitle = "One or more application not defined in 'apps' namespace";
// Shared by both layouts: the newer one puts the line into the error details, the older one only
// into the skipped list.
constexpr const char* kMissingLine = "Unable to find application associated to '%s'";
constexpr const char* kCycleTitle = "One or more menu listed inside itself";
constexpr const char* kCycleLine = "Menu '%s' is listed more than once; read the first time only";
constexpr const char* kNoName = "[Name not provided]";
// Shown in the tree only; a separator is stored as the word "separator", whatever its caption.
constexpr const char* kSeparatorCaption = "--------";

// The comparison ignores case, so "Separator" is accepted on loading and comes back as "separator"
// on saving. The length test comes first and keeps the loop inside both strings.
bool IsSeparatorWord(const std::string& word) {
  if (word.size() != 9) return false;
  static const char kWord[] = "separator";
  // The cast to unsigned char is required: tolower is undefined for a negative char, which a
  // non-ASCII byte can be.
  for (size_t i = 0; i < 9; ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != kWord[i]) return false;
  return true;
}

CStringArray Words(const std::string& text) {
  CStringArray words;
  SplitWords(words, text, 0);  // menus and launch lists have no word limit
  return words;
}

// Walks the folders depth first and calls f(parent, i) for application nodes whose Item is this
// very record; pointers are compared, not titles. f returns true when it has erased child i and
// false when the child is still there. The result is the number of matches.
template <typename F>
int ForEachApplicationNode(CMenuTreeNode& parent, const CMenuItem* item, F&& f) {
  int n = 0;
  // The size is read again on each pass because f may shrink the vector. When deleting X from X,
  // X, Y the index stays at 0 for two passes, then moves past Y, and the result is 2.
  for (size_t i = 0; i < parent.Children.size();) {
    CMenuTreeNode& child = *parent.Children[i];
    if (child.Kind == kMenuItemFolder) n += ForEachApplicationNode(child, item, f);
    if (child.Kind == kMenuItemApplication && child.Item == item) {
      ++n;
      if (f(parent, i)) continue;  // the node went; i is the next one
    }
    ++i;
  }
  return n;
}

// The "layout" words of a menu of the newer layout.
CStringArray LayoutWords(const CMenuTreeNode& node, const CAppMenuRows& apps) {
  CStringArray words;
  for (const auto& child : node.Children) {
    // Both kinds carry their word in Name: a folder the generated "menu%u", a kept node the stored
    // word, which therefore returns unchanged to its old place among its siblings.
    if (child->Kind == kMenuItemFolder || child->Kind == kMenuItemKept)
      words.push_back(child->Name);
    else if (child->Kind == kMenuItemSeparator)
      words.push_back("separator");
    else
      words.push_back(apps.GetAppFile(child->Item));
  }
  return words;
}

// The entries of a menu of the older layout.
CStringArray IcewmWords(const CMenuTreeNode& node, const CAppMenuRows& apps) {
  CStringArray words;
  for (const auto& child : node.Children) {
    // In this layout a submenu is known by its title, so the encoded caption is the word; Writes
    // encodes the same caption for the variable that holds the submenu's entries, and the two must
    // agree. A kept word is still in its stored form and must not be encoded a second time.
    if (child->Kind == kMenuItemFolder)
      words.push_back(EncodeConfigName(child->Caption, 1));
    else if (child->Kind == kMenuItemKept)
      words.push_back(child->Name);
    else if (child->Kind == kMenuItemSeparator)
      words.push_back("separator");
    else
      words.push_back(EncodeConfigName(apps.GetAppUniqueID(child->Item), 1));
  }
  return words;
}

}  // namespace

CMenuContentArray CMenuTree::Contents(const CAppMenuRows& apps) const {
  CMenuContentArray contents;
  // Parents come before their submenus, and a submenu is recorded under its bare name, such as
  // "menu0", without the "menu/" prefix that Writes puts before it.
  std::function<void(const CMenuTreeNode&, const std::string&)> add = [&](const CMenuTreeNode& node,
                                                                          const std::string& name) {
    contents.push_back({name, LayoutWords(node, apps)});
    for (const auto& child : node.Children)
      if (child->Kind == kMenuItemFolder) add(*child, child->Name);
  };
  add(*m_root, "menu");
  return contents;
}

// Searches the parent's children by address, so the result holds only until the siblings change.
// The root has no parent and gives -1.
int CMenuTreeNode::IndexInParent() const {
  if (Parent == nullptr) return -1;
  for (size_t i = 0; i < Parent->Children.size(); ++i)
    if (Parent->Children[i].get() == this) return static_cast<int>(i);
  return -1;
}

// The step is expected to be -1 or 1. With children A, kept, B, calling this on B with -1 passes
// over index 1 and returns 0.
int CMenuTreeNode::ShownSibling(int step) const {
  const int at = IndexInParent();
  if (at < 0) return -1;
  for (int i = at + step; i >= 0 && i < static_cast<int>(Parent->Children.size()); i += step)
    if (Parent->Children[i]->Kind != kMenuItemKept) return i;
  return -1;
}

// The root is made directly and not through InsertMenuNode, so it uses up no folder number and the
// first folder is "menu0".
CMenuTree::CMenuTree() : m_root(std::make_unique<CMenuTreeNode>()) { m_root->Kind = kMenuItemFolder; }

// Destroys the nodes below the root, so node pointers held elsewhere become invalid; the root
// itself stays the same object.
void CMenuTree::ClearMenu() {
  m_root->Children.clear();
  m_folderCounter = 0;
  m_errorTitle.clear();
  m_errorDetails.clear();
  m_skipped.clear();
  m_truncated = false;
}

CMenuTreeNode* CMenuTree::InsertMenuNode(int kind, CMenuItem* item, const std::string& caption, const std::string& icon,
                                         CMenuTreeNode* parent, int index) {
  if (parent == nullptr) parent = m_root.get();
  auto node = std::make_unique<CMenuTreeNode>();
  node->Kind = kind;
  // Only application nodes keep the record pointer, and further down only folders store the icon;
  // what is passed for other kinds is dropped.
  node->Item = kind == kMenuItemApplication ? item : nullptr;
  node->Caption = caption;
  if (kind == kMenuItemFolder) {
    // The counter belongs to the whole tree, which keeps folder names unique at any depth.
    // Deleting a folder does not free its number; only ClearMenu and LoadMenu start again from 0.
    node->Name = StrFormat("menu%u", m_folderCounter++);
    node->Value = icon;
  }
  node->Parent = parent;
  // Taken before the move into the vector. It stays valid when the vector grows, because the
  // vector moves the owning pointers and not the nodes.
  CMenuTreeNode* raw = node.get();
  // An index outside 0 to the child count means last, which is how the default of -1 appends.
  if (index < 0 || index > static_cast<int>(parent->Children.size())) index = static_cast<int>(parent->Children.size());
  parent->Children.insert(parent->Children.begin() + index, std::move(node));
  return raw;
}

CMenuTreeNode* CMenuTree::AddAtSelection(const CMenuTreeNode* selected, int kind, CMenuItem* item,
                                         const std::string& caption, const std::string& icon) {
  if (selected == nullptr || selected == m_root.get()) return InsertMenuNode(kind, item, caption, icon, nullptr, -1);
  if (selected->Kind == kMenuItemFolder)
    return InsertMenuNode(kind, item, caption, icon, const_cast<CMenuTreeNode*>(selected), 0);
  // The selected node is not the root here, so it has a parent and its index plus one is the place
  // right after it.
  return InsertMenuNode(kind, item, caption, icon, selected->Parent, selected->IndexInParent() + 1);
}

// Erasing the owning pointer destroys the whole subtree, so the caller's pointer is dead
// afterwards. The application records are not owned by the nodes and remain.
void CMenuTree::DeleteNode(CMenuTreeNode* node) {
  if (node == nullptr || node == m_root.get() || node->Parent == nullptr) return;
  auto& siblings = node->Parent->Children;
  siblings.erase(siblings.begin() + node->IndexInParent());
}

// The index counts positions as they are before the node is taken out.
bool CMenuTree::MoveNode(CMenuTreeNode* node, CMenuTreeNode* parent, int index) {
  if (node == nullptr || node == m_root.get()) return false;
  if (parent == nullptr) parent = m_root.get();
  // Climbs from the new parent to the root. Meeting the node on the way means it would be placed
  // inside itself, which would cut the subtree off from the root.
  for (const CMenuTreeNode* p = parent; p != nullptr; p = p->Parent)
    if (p == node) return false;
  auto& from = node->Parent->Children;
  const int at = node->IndexInParent();
  // Ownership is taken out before the slot is erased; otherwise the erase would destroy the node
  // and its children.
  std::unique_ptr<CMenuTreeNode> held = std::move(from[at]);
  from.erase(from.begin() + at);
  // Within the same parent, removing the node shifts later siblings down by one. Moving A in A, B,
  // C to index 2 becomes index 1 after the removal and gives B, A, C. The test needs the old
  // Parent, so it must come before Parent is changed.
  if (parent == held->Parent && index > at) --index;
  if (index < 0 || index > static_cast<int>(parent->Children.size())) index = static_cast<int>(parent->Children.size());
  held->Parent = parent;
  parent->Children.insert(parent->Children.begin() + index, std::move(held));
  return true;
}

bool CMenuTree::IsDropAllowed(const CMenuTreeNode* dragged, const CMenuTreeNode* target, bool shift) {
  if (dragged == nullptr || dragged == target || dragged->Parent == nullptr) return false;
  const int at = dragged->IndexInParent();
  const CMenuTreeNode* parent = dragged->Parent;
  // There is no tree at hand in this static method, so the root is recognised as the node without
  // a parent; dropping on the empty area counts as dropping on the root.
  const bool targetIsParent = target == parent || (target == nullptr && parent->Parent == nullptr);
  if (at == 0 && targetIsParent && !shift) return false;
  // Dropping after the previous sibling would leave the node where it is, so this target makes
  // sense only as a folder to drop into.
  if (target != nullptr && at > 0 && parent->Children[at - 1].get() == target) return target->Kind == kMenuItemFolder;
  return true;
}

bool CMenuTree::DropNode(CMenuTreeNode* dragged, CMenuTreeNode* target, bool shift) {
  if (dragged == nullptr || dragged == m_root.get() || dragged == target) return false;
  // The root has no parent, so it must be handled before the next step reads target->Parent.
  if (target == nullptr || target == m_root.get())
    return MoveNode(dragged, m_root.get(), static_cast<int>(m_root->Children.size()));
  // The target's index is taken before the move, and MoveNode corrects it for a shared parent: A
  // dropped on application C in A, B, C asks for index 3, which becomes 2, giving B, C, A.
  if (shift || target->Kind != kMenuItemFolder) return MoveNode(dragged, target->Parent, target->IndexInParent() + 1);
  return MoveNode(dragged, target, 0);
}

int CMenuTree::DeleteApplication(const CMenuItem* item) {
  // Returning true tells the walk that the child at i is gone, so it looks at the same index
  // again.
  return ForEachApplicationNode(*m_root, item, [](CMenuTreeNode& parent, size_t i) {
    parent.Children.erase(parent.Children.begin() + static_cast<long>(i));
    return true;
  });
}

int CMenuTree::RenameApplication(const CMenuItem* item, const std::string& caption) {
  // Changes the captions in the tree only; the application record is left as it is.
  return ForEachApplicationNode(*m_root, item, [&](CMenuTreeNode& parent, size_t i) {
    parent.Children[i]->Caption = caption;
    return false;
  });
}

int CMenuTree::CountApplication(const CMenuItem* item) const {
  return ForEachApplicationNode(*m_root, item, [](CMenuTreeNode&, size_t) { return false; });
}

void CMenuTree::AddError(const std::string& title, const std::string& line) {
  // The first title stands for the whole load, while lines of either kind are collected under it.
  if (m_errorTitle.empty()) m_errorTitle = title;
  if (!m_errorDetails.empty()) m_errorDetails += "\r\n";
  m_errorDetails += line;
}

// Reads depth first: a submenu is filled completely before the next word of its parent is looked
// at. Both readers share the entry count and the set of visited menus, so the limits apply to the
// whole menu and not to one list.
void CMenuTree::LoadMenu(bool newMenu, const CConfigurationObject& terminal, const CAppMenuRows& apps) {
  m_errorTitle.clear();
  m_errorDetails.clear();
  m_skipped.clear();
  m_truncated = false;
  m_folderCounter = 0;
  size_t entries = 0;
  // Every word counts, kept ones too: a huge list stops at the bound.
  auto room = [&] {
    // Exactly kMaxMenuListEntries words still count as complete; the next one sets the flag. The
    // count stays at the bound, so the outer menus stop at their next word too.
    if (entries >= kMaxMenuListEntries) {
      m_truncated = true;
      return false;
    }
    ++entries;
    return true;
  };
  auto keep = [&](CMenuTreeNode* parent, const std::string& word) {
    // InsertMenuNode names only folders, so the stored word is put into Name afterwards.
    InsertMenuNode(kMenuItemKept, nullptr, std::string(), std::string(), parent)->Name = word;
  };
  // A menu is read once: one that lists itself or an ancestor (or is listed
  // twice) would otherwise be read without end.
  std::set<std::string> visited;
  std::function<void(const std::string&, CMenuTreeNode*)> readNew = [&](const std::string& ns, CMenuTreeNode* parent) {
    for (const std::string& word : Words(GetConfigValue(terminal, ns, "layout", 0))) {
      if (!room()) return;
      if (word.find(".desktop") != std::string::npos) {
        const std::string file = EncodeConfigName(word, 0);
        std::string title;
        if (CMenuItem* item = apps.FindByFile(file, &title)) {
          InsertMenuNode(kMenuItemApplication, item, title, item->Icon, parent);
        } else {
          AddError(kMissingAppsTitle, StrFormat(kMissingLine, file.c_str()));
          keep(parent, word);
        }
      } else if (IsSeparatorWord(word)) {
        InsertMenuNode(kMenuItemSeparator, nullptr, kSeparatorCaption, "", parent);
      } else {
        const std::string sub = StrFormat("%s/%s", "menu", word.c_str());
        const std::string layout = GetConfigValue(terminal, sub, "layout", 0);
        const std::string nameValue = GetConfigValue(terminal, sub, "name", 0);
        // A menu counts as present when its namespace exists or either value is non-empty, so a
        // menu with no entries still becomes a folder. This test precedes the visited check, so a
        // word that names nothing is not reported as a repeat, however often it is listed.
        if (terminal.GetConfigTree().FindNamespace(sub) == nullptr && layout.empty() && nameValue.empty()) {
          keep(parent, word);  // names no menu
          continue;
        }
        // The set covers the whole load and not just the ancestors. If two menus both list
        // "tools", the one reached first gets the folder and the other a kept word, which still
        // refers to it by its stored name.
        if (!visited.insert(word).second) {
          AddError(kCycleTitle, StrFormat(kCycleLine, word.c_str()));
          keep(parent, word);
          continue;
        }
        std::string name = UnquoteValue(nameValue);
        if (name.empty()) name = kNoName;
        CMenuTreeNode* folder = InsertMenuNode(kMenuItemFolder, nullptr, name,
                                               UnquoteValue(GetConfigValue(terminal, sub, "icon", 0)), parent);
        readNew(sub, folder);
      }
    }
  };
  std::function<void(const std::string&, CMenuTreeNode*)> readOld = [&](const std::string& var, CMenuTreeNode* parent) {
    // Entries are themselves variables in "icewm": a value whose first word is "prog" is an
    // application, and another value is read as the word list of a submenu.
    for (const std::string& word : Words(GetConfigValue(terminal, "icewm", var, 0))) {
      if (!room()) return;
      if (IsSeparatorWord(word)) {
        InsertMenuNode(kMenuItemSeparator, nullptr, kSeparatorCaption, "", parent);
        continue;
      }
      const std::string value = GetConfigValue(terminal, "icewm", word, 0);
      const CStringArray entry = Words(value);
      const std::string decoded = EncodeConfigName(word, 0);
      if (!entry.empty() && entry[0] == "prog") {
        std::string title;
        if (CMenuItem* item = apps.FindByAppUniqueID(decoded, &title)) {
          InsertMenuNode(kMenuItemApplication, item, title, item->Icon, parent);
        } else {
          // Goes to the skipped list and not to AddError, so missing programs alone leave
          // ErrorTitle empty in this layout.
          m_skipped.push_back(StrFormat(kMissingLine, decoded.c_str()));
          keep(parent, word);
        }
        continue;
      }
      // A variable that exists with an empty value is an empty submenu and is shown as a folder;
      // only a word with no variable behind it is kept out of sight.
      if (value.empty() && terminal.GetConfigTree().FindVariable("icewm", word) == nullptr) {
        keep(parent, word);  // names no menu
        continue;
      }
      if (!visited.insert(word).second) {
        AddError(kCycleTitle, StrFormat(kCycleLine, decoded.c_str()));
        keep(parent, word);
        continue;
      }
      CMenuTreeNode* folder = InsertMenuNode(kMenuItemFolder, nullptr, decoded, "", parent);
      readOld(word, folder);
    }
  };
  // In the older layout the top list is itself the variable "menu", so an entry of that name would
  // start the top list again; marking it visited beforehand makes it a repeat.
  visited.insert("menu");
  if (newMenu)
    readNew("menu", m_root.get());
  else
    readOld("menu", m_root.get());
}

std::vector<CMenuTree::Write> CMenuTree::Writes(bool newMenu, const CAppMenuRows& apps) const {
  std::vector<Write> writes;
  if (newMenu) {
    std::function<void(const std::string&, const CMenuTreeNode&)> add = [&](const std::string& ns,
                                                                            const CMenuTreeNode& node) {
      writes.push_back({ns, "layout", JoinWithBlanks(LayoutWords(node, apps)), true});
      for (const auto& child : node.Children) {
        if (child->Kind != kMenuItemFolder) continue;
        // Submenu namespaces are flat: a folder "menu1" inside "menu0" is stored as "menu/menu1".
        // This relies on folder names being unique in the whole tree.
        const std::string sub = StrFormat("%s/%s", "menu", child->Name.c_str());
        // For one empty folder the order is the layout of "menu", then name, icon and layout of
        // "menu/menu0". Writes are compared in order, so changing this sequence changes what
        // counts as equal.
        writes.push_back({sub, "name", ToConfigValue(child->Caption), false});
        writes.push_back({sub, "icon", ToConfigValue(child->Value), false});
        add(sub, *child);
      }
    };
    add("menu", *m_root);
    return writes;
  }
  std::function<void(const std::string&, const CMenuTreeNode&)> add = [&](const std::string& var,
                                                                          const CMenuTreeNode& node) {
    // This layout gets a single write per menu; folder icons are not among them.
    writes.push_back({"icewm", EncodeConfigName(var, 1), JoinWithBlanks(IcewmWords(node, apps)), true});
    for (const auto& child : node.Children)
      if (child->Kind == kMenuItemFolder) add(child->Caption, *child);
  };
  add("menu", *m_root);
  return writes;
}

void CMenuTree::SaveMenu(bool newMenu, CConfigurationObject& terminal, const CAppMenuRows& apps,
                         CMenuContentArray& contents) const {
  const std::vector<Write> writes = Writes(newMenu, apps);
  // The old menu has to go first: the word lists are added beside variables of the same name, so
  // an old list would otherwise remain next to the new one.
  RemoveMenu(terminal, newMenu ? 1 : 0, "menu");
  CConfigTreeItem& tree = terminal.GetConfigTree();
  for (const Write& w : writes) {
    if (w.append)
      tree.SetVariable(w.ns, w.variable, w.value);
    else
      SetConfigValue(terminal, w.ns, w.variable, w.value);
  }
  if (newMenu) {
    const CMenuContentArray made = Contents(apps);
    // Appends to what the caller already has in contents; for the older layout contents is not
    // touched.
    contents.insert(contents.end(), made.begin(), made.end());
  }
}

void GenerateDefaultMenu(CMenuTree& tree, const CAppTemplateRows& templates, CAppMenuRows& apps, WORD language) {
  tree.ClearMenu();
  // The array order is the menu order, and 0 stands for a separator, not for a label.
  static constexpr UINT kLabels[] = {489, 490, 0, 491, 493, 492};
  for (UINT label : kLabels) {
    if (label == 0) {
      tree.InsertMenuNode(kMenuItemSeparator, nullptr, kSeparatorCaption, "", nullptr);
      continue;
    }
    // System rows are found by the label's text in the given language plus " (sys)"; a label
    // without such a row is left out and the others go on.
    const int row = templates.FindRowByText(GetLabelText(language, 0, label) + " (sys)");
    if (row < 0) continue;
    const CMenuItem* templ = templates.GetTemplate(row);
    for (const CAppTemplateRow& t : NewModelAppTemplates()) {
      if (t.titleLabel != label) continue;
      // A record the list already has for this file is used as it is; the template is duplicated
      // only when there is none.
      CMenuItem* item = apps.FindByFile(t.file);
      if (item == nullptr) item = apps.DuplicateItem(templ);
      if (item == nullptr) continue;
      tree.InsertMenuNode(kMenuItemApplication, item, item->Title, item->Icon, nullptr);
    }
  }
}

namespace {

// Compares against the connection file of each application in the list; the paths must match
// exactly.
bool ConnectionFileUsed(const CAppMenuRows& apps, const std::string& path) {
  for (int r = 0; r < apps.Count(); ++r) {
    std::string other;
    const CMenuItem* item = apps.GetMenuItem(r);
    if (item && GetMenuConnectionFile(*item, other) && other == path) return true;
  }
  return false;
}

}  // namespace

CApplicationCopy MakeApplicationCopy(const CAppMenuRows& apps, const CMenuItem& original) {
  CApplicationCopy copy;
  copy.item = original;
  std::string id;
  for (unsigned n = 1;; ++n) {
    // Tries "Copy of Term", then "Copy 2 of Term", "Copy 3 of Term" and so on until the list has
    // no such identifier.
    id = n == 1 ? StrFormat("Copy of %s", original.AppUniqueID.c_str())
                : StrFormat("Copy %u of %s", n, original.AppUniqueID.c_str());
    if (!apps.IsAppUniqueIDUsed(id, -1)) break;
  }
  copy.item.AppUniqueID = id;
  // An application titled by its identifier keeps the two equal in the copy; a title of its own
  // just gets "Copy of " in front, without a number.
  copy.item.Title = original.Title == original.AppUniqueID ? id : StrFormat("Copy of %s", original.Title.c_str());
  if (!original.File.empty()) {
    std::string stem = original.File;
    // Takes off the ending and then trailing digits, so "term12.desktop" gives the stem "term" for
    // the new unique name. A name that is nothing but ".desktop" is left whole.
    if (stem.size() > 8 && stem.compare(stem.size() - 8, 8, ".desktop") == 0) stem.resize(stem.size() - 8);
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
    copy.item.File = apps.MakeUniqueFileName(stem);
  }
  // Only ICA and Remmina applications carry a connection file of their own.
  std::string path;
  const int type = GetMenuAppType(original);
  if ((type == 2 || type == 8) && GetMenuConnectionFile(original, path)) {
    const size_t slash = path.rfind('/');
    // A path with no slash, or with nothing after the last one, gets no second file: both
    // connection paths stay empty and the copy keeps the original command.
    if (slash != std::string::npos && slash + 1 < path.size()) {
      const std::string dir = path.substr(0, slash + 1);
      const std::string name = path.substr(slash + 1);
      std::string target;
      for (unsigned n = 1;; ++n) {
        // The directory part keeps its slash: "/a/b.ica" gives "/a/copy_of_b.ica", and if an
        // application uses that, "/a/copy2_of_b.ica".
        target = n == 1 ? StrFormat("%scopy_of_%s", dir.c_str(), name.c_str())
                        : StrFormat("%scopy%u_of_%s", dir.c_str(), n, name.c_str());
        if (!ConnectionFileUsed(apps, target)) break;
      }
      CStringArraySplit words(original.Exec.c_str(), ' ');
      // Only the first word equal to the full path is exchanged, so the copy's command opens the
      // new file while its other words stay.
      for (std::string& w : words)
        if (w == path) {
          w = target;
          break;
        }
      copy.item.Exec = JoinWithBlanks(words);
      copy.connectionFrom = path;
      copy.connectionTo = target;
    }
  }
  return copy;
}

bool ZeroClientKioskFile(const CAppTemplateRows& templates, const std::string& selectedTitle, std::string& file) {
  // Cleared before anything else, so a false result leaves no earlier file name behind.
  file.clear();
  if (selectedTitle.empty()) return false;
  templates.GetFileByTitle(selectedTitle, file);
  return !file.empty();
}

CStringArray RefillWords(const CWordSlots& slots, const CStringArray& current) {
  CStringArray out;
  size_t next = 0;
  for (size_t i = 0; i < slots.words.size(); ++i) {
    // With stored words a, X, b where X is unknown, current words c, d, e give c, X, d, e, and c
    // alone gives c, X. A word without a known flag is treated as unknown and stays.
    if (i >= slots.known.size() || !slots.known[i])
      out.push_back(slots.words[i]);
    else if (next < current.size())
      out.push_back(current[next++]);
  }
  out.insert(out.end(), current.begin() + static_cast<long>(next), current.end());
  return out;
}

namespace {

// Used for the load's snapshot as well as for the save, so the two lists can be compared word by
// word.
CStringArray QuickLaunchWords(bool newMenu, const CAppMenuRows& apps, const std::vector<CMenuItem*>& rows) {
  CStringArray words;
  for (const CMenuItem* item : rows)
    words.push_back(newMenu ? apps.GetAppFile(item) : EncodeConfigName(apps.GetAppUniqueID(item), 1));
  return words;
}

}  // namespace

std::vector<CMenuItem*> LoadQuickLaunch(bool newMenu, const CConfigurationObject& terminal, const CAppMenuRows& apps,
                                        CWordSlots* slots) {
  std::vector<CMenuItem*> rows;
  const std::string text =
      newMenu ? GetConfigValue(terminal, "desktop", "apps", 0) : GetConfigValue(terminal, "icewm", "toolbar", 0);
  CWordSlots seen;
  seen.words = Words(text);
  if (seen.words.size() > kMaxMenuListEntries) {
    // The rest of the list is dropped here, so the flag must go along: SaveQuickLaunch uses it to
    // leave the longer stored list alone.
    seen.truncated = true;
    seen.words.resize(kMaxMenuListEntries);
  }
  for (const std::string& word : seen.words) {
    CMenuItem* item = newMenu ? apps.FindByFile(word) : apps.FindByAppUniqueID(EncodeConfigName(word, 0));
    if (item != nullptr) rows.push_back(item);
    // One flag per word, including those without a row, keeps known in step with words, as
    // RefillWords needs.
    seen.known.push_back(item != nullptr);
  }
  // The snapshot is made from the rows and not from the stored words, so a stored spelling that
  // differs from what a save would write does not look like an edit.
  seen.loadedRows = QuickLaunchWords(newMenu, apps, rows);
  if (slots) *slots = std::move(seen);
  return rows;
}

void SaveQuickLaunch(bool newMenu, CConfigurationObject& terminal, const CAppMenuRows& apps,
                     const std::vector<CMenuItem*>& rows, const CWordSlots* slots) {
  const CStringArray current = QuickLaunchWords(newMenu, apps, rows);
  if (slots && (slots->truncated || current == slots->loadedRows)) return;
  // Without slots the rows' words replace the whole list, and stored words that match no
  // application are not carried over.
  const std::string value = JoinWithBlanks(slots ? RefillWords(*slots, current) : current);
  if (newMenu)
    SetConfigValue(terminal, "desktop", "apps", value);
  else
    SetConfigValue(terminal, "icewm", "toolbar", value);
}
