/*
 * Offers a configuration's namespaces, variables and files as two check trees and builds a new
 * configuration from what is checked. Load copies the source and fills the trees; a configuration
 * item's value is either the address of its node in m_source or one of two group markers, and a
 * file item's value is an index into m_fileEntries. After a toggle, Refresh clears ancestors left
 * without a choice and reports whether OK is enabled. Build then walks the checked items, taking
 * names and values from m_source and not from the displayed texts.
 */
#include "console/ui/rules/choosenamespacesrules.h"

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"

namespace {

struct NamespaceLabel {
  const char* name;
  UINT label;
};
constexpr NamespaceLabel kNamespaceLabels[] = {
    {"basic", 97},      {"network", 99},      {"wifi", 100},  {"wifi/ip", 101}, {"wifi/ap", 102},
    {"wifi/auth", 103}, {"fvwm", 104},        {"icewm", 105}, {"ica", 106},     {"ica/client", 107},
    {"firefox", 109},   {"dedudad", 110},     {"smbd", 111},  {"cron", 112},    {"openvpn", 113},
    {"vmware", 115},    {"vmware/view", 116}, {"java", 117},  {"zoiper", 118},
};

// The namespaces the two group items stand for.
constexpr const char* kMenuNamespaces[] = {"apps", "menu", "desktop"};
constexpr const char* kCronNamespace = "cron";
constexpr UINT kMenuGroupLabel = 114;
constexpr UINT kCronGroupLabel = 112;

bool IsMenuNamespace(const std::string& name) {
  for (const char* menu : kMenuNamespaces) {
    if (name == menu) return true;
  }
  return false;
}

}  // namespace

std::string NamespaceDisplayText(WORD language, const std::string& name) {
  for (const NamespaceLabel& row : kNamespaceLabels) {
    if (name == row.name) return GetLabelText(language, 0, row.label);
  }
  return name;
}

std::string VariableDisplayText(const CConfigTreeItem& variable) {
  if (variable.GetValue().empty()) return variable.GetName();
  // The mask is for display only; Build copies the variable's real value.
  const std::string shown = variable.GetName() == "vncpasswd" ? std::string("********") : variable.GetValue();
  return StrFormat("%s : %s", variable.GetName().c_str(), shown.c_str());
}

// An entry needs at least four fields, and a second field beginning with d rules it out:
// "a;-rw;0;1" is offered, "a;drw;0;1" and "a;-rw;0" are not.
bool IsOfferedFileEntry(const std::string& entry) {
  const CStringArraySplit fields(entry, ';');
  return fields.GetSize() > 3 && fields[1].rfind('d', 0) != 0;
}

void CNamespaceChoice::Load(WORD language, const CConfigTreeItem& config, const CStringArray& files) {
  // The copy comes first because the items keep addresses of nodes in m_source, which must not
  // change until the next Load.
  m_source.Copy(config);
  m_config.Clear();
  m_files.Clear();
  m_fileEntries.clear();
  m_remembered = kNoCheckItem;
  m_hasMenuGroup = m_hasCronGroup = false;
  AddNamespaceItems(language, m_source, kNoCheckItem, std::string());
  if (m_hasMenuGroup) {
    m_config.AddItem(kNoCheckItem, GetLabelText(language, 0, kMenuGroupLabel), kNamespaceImage, kMenuGroupValue);
  }
  if (m_hasCronGroup) {
    m_config.AddItem(kNoCheckItem, GetLabelText(language, 0, kCronGroupLabel), kNamespaceImage, kCronGroupValue);
  }
  for (const std::string& entry : files) {
    if (!IsOfferedFileEntry(entry)) continue;
    // The index counts offered entries only: if the second of three entries is refused, the third
    // gets index 1.
    m_fileEntries.push_back(entry);
    m_files.AddItem(kNoCheckItem, CStringArraySplit(entry, ';')[0], kVariableImage, m_fileEntries.size() - 1);
  }
}

void CNamespaceChoice::AddNamespaceItems(WORD language, const CConfigTreeItem& node, int parentItem,
                                         const std::string& parentName) {
  // The group names are special at the top level only; a namespace called menu or cron deeper down
  // becomes an ordinary item.
  const bool topLevel = parentItem == kNoCheckItem;
  for (const CConfigTreeItem& child : node.Children()) {
    if (!child.IsNamespace()) continue;
    if (topLevel && IsMenuNamespace(child.GetName())) {
      m_hasMenuGroup = true;
      continue;
    }
    if (topLevel && child.GetName() == kCronNamespace) {
      m_hasCronGroup = true;
      continue;
    }
    const int item = m_config.AddItem(parentItem, NamespaceDisplayText(language, child.GetName()), kNamespaceImage,
                                      reinterpret_cast<std::uintptr_t>(&child));
    AddNamespaceItems(language, child, item, child.GetName());
  }
  for (const CConfigTreeItem& child : node.Children()) {
    if (!child.IsVariable()) continue;
    // Without an item these two cannot be chosen, so a checked network namespace is built without
    // its name and ip.
    if (parentName == "network" && (child.GetName() == "name" || child.GetName() == "ip")) continue;
    m_config.AddItem(parentItem, VariableDisplayText(child), kVariableImage, reinterpret_cast<std::uintptr_t>(&child));
  }
}

CNamespaceChoice::Kind CNamespaceChoice::KindOf(int item) const {
  const std::uintptr_t value = m_config.GetValue(item);
  // The markers are tested before the image because the group items carry the namespace image too.
  if (value == kMenuGroupValue) return Kind::MenuGroup;
  if (value == kCronGroupValue) return Kind::CronGroup;
  return m_config.GetImage(item) == kVariableImage ? Kind::Variable : Kind::Namespace;
}

const CConfigTreeItem* CNamespaceChoice::NodeOf(int item) const {
  const std::uintptr_t value = m_config.GetValue(item);
  if (value == kMenuGroupValue || value == kCronGroupValue) return nullptr;
  return reinterpret_cast<const CConfigTreeItem*>(value);
}

void CNamespaceChoice::ToggleConfigItem(int item) {
  if (!m_config.IsItem(item)) return;
  const bool checked = !m_config.IsChecked(item);
  m_config.SetChecked(item, checked);
  if (KindOf(item) == Kind::Variable) {
    if (checked) m_config.CheckAncestors(item);
  } else {
    // Ancestors are checked even when a namespace is unchecked; Refresh then clears those with
    // nothing chosen below them.
    m_config.CheckAncestors(item);
    m_config.SetSubtreeChecked(item, checked);
  }
  // Only the latest unchecked item is remembered, so Refresh has to run before another one is
  // unchecked.
  if (!checked) m_remembered = item;
}

void CNamespaceChoice::ToggleFileItem(int item) {
  if (m_files.IsItem(item)) m_files.SetChecked(item, !m_files.IsChecked(item));
}

void CNamespaceChoice::SetAllConfig(bool checked) { m_config.SetSubtreeChecked(kNoCheckItem, checked); }

void CNamespaceChoice::SetAllFiles(bool checked) { m_files.SetSubtreeChecked(kNoCheckItem, checked); }

bool CNamespaceChoice::Refresh() {
  if (m_config.IsItem(m_remembered)) {
    // A namespace stays checked while anything below it is still chosen,
    // in whichever of its branches.
    for (int parent = m_config.GetParent(m_remembered); parent != kNoCheckItem; parent = m_config.GetParent(parent)) {
      // Once a parent still holds a choice, so do those above it, and the climb can stop.
      if (AnythingChosen(m_config, parent)) break;
      m_config.SetChecked(parent, false);
    }
  }
  m_remembered = kNoCheckItem;
  return IsOkEnabled();
}

bool CNamespaceChoice::AnythingChosen(const CCheckTree& tree, int item) const {
  const std::vector<int>& children = tree.GetChildren(item);
  // Only items without children count by their own box: a checked namespace whose variables are
  // all unchecked is no choice. The kNoCheckItem test keeps an empty tree from asking for the
  // state of item -1, for which at() would throw.
  if (item != kNoCheckItem && children.empty()) return tree.IsChecked(item);
  for (int child : children) {
    if (AnythingChosen(tree, child)) return true;
  }
  return false;
}

bool CNamespaceChoice::IsOkEnabled() const {
  return AnythingChosen(m_config, kNoCheckItem) || AnythingChosen(m_files, kNoCheckItem);
}

CChosenConfiguration CNamespaceChoice::Build(bool typeFilter, bool osFilter, const std::string& termType,
                                             const std::string& osMajor, const std::string& osMinor) const {
  CChosenConfiguration out;
  if (typeFilter || osFilter) {
    CConfigTreeItem filter(CConfigTreeItem::Namespace, "Filter");
    if (typeFilter) filter.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "TermType", termType));
    if (osFilter) {
      filter.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "ZazODMajor", osMajor));
      filter.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "ZazODMinor", osMinor));
    }
    out.tree.AddChild(filter);
  }
  BuildChildren(kNoCheckItem, out.tree, out);
  for (int item : m_files.GetChildren(kNoCheckItem)) {
    if (m_files.IsChecked(item)) out.files.push_back(m_fileEntries.at(m_files.GetValue(item)));
  }
  return out;
}

void CNamespaceChoice::BuildChildren(int item, CConfigTreeItem& into, CChosenConfiguration& out) const {
  for (int child : m_config.GetChildren(item)) {
    // An unchecked item cuts off everything below it, so a chosen variable reaches the result only
    // while its ancestors are checked too.
    if (!m_config.IsChecked(child)) continue;
    switch (KindOf(child)) {
      case Kind::MenuGroup:
        // A group item has no children in the tree, so its namespaces are merged from the source
        // by name, with no choice of single variables.
        for (const char* name : kMenuNamespaces) into.MergeNamespaceFrom(name, m_source);
        break;
      case Kind::CronGroup: into.MergeNamespaceFrom(kCronNamespace, m_source); break;
      case Kind::Namespace: {
        const std::string& name = NodeOf(child)->GetName();
        if (name == "icewm") out.hasIcewm = 1;
        if (name == "ica") out.hasIca = 1;
        if (name == "openvpn") out.hasOpenVPN = 1;
        // The recursion has to fill the child that AddChild returns, not the temporary passed in.
        // Nothing more is added to this level until the recursion ends, so the pointer is not
        // disturbed meanwhile.
        CConfigTreeItem* taken = into.AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, name));
        BuildChildren(child, *taken, out);
        taken->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "NSApplyMode", "diff"));
        break;
      }
      case Kind::Variable: {
        const CConfigTreeItem* node = NodeOf(child);
        into.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, node->GetName(), node->GetValue()));
        break;
      }
    }
  }
}
