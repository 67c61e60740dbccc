/*
 * Reads and edits numbered or plain entries directly under one namespace of a configuration
 * object's tree. Each function looks the namespace up first and does nothing, or returns an empty
 * or false result, when it is absent. The numbered functions share one name test, so listing and
 * removal agree on which children count; deeper levels are not walked.
 */
#include "console/ui/rules/configlists.h"

#include "commonlib/base/cstringex.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"

namespace {

// The number after the prefix; false when the name is not prefix and digits.
bool NumberOf(const std::string& name, std::string_view prefix, unsigned* number) {
  // At least one digit and at most nine: the largest value, 999999999, fits a 32-bit unsigned, so
  // the sum below cannot overflow.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 9) return false;
  if (!cstr::EqualsNoCase(name.substr(0, prefix.size()), std::string(prefix))) return false;
  unsigned n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    // With prefix "Item", "item12" gives 1, then 1 * 10 + 2 = 12. Leading zeros pass, so "Item7"
    // and "Item07" both give 7.
    n = n * 10 + static_cast<unsigned>(name[i] - '0');
  }
  *number = n;
  return true;
}

}  // namespace

// Numbers come in tree order, neither sorted nor freed of duplicates.
std::vector<unsigned> NumberedNames(const CConfigurationObject& object, std::string_view ns, std::string_view prefix,
                                    bool namespaces) {
  std::vector<unsigned> numbers;
  const CConfigTreeItem* node = object.GetConfigTree().FindNamespace(ns);
  if (node == nullptr) return numbers;
  for (const CConfigTreeItem& child : node->Children()) {
    unsigned n = 0;
    if ((namespaces ? child.IsNamespace() : child.IsVariable()) && NumberOf(child.GetName(), prefix, &n))
      numbers.push_back(n);
  }
  return numbers;
}

void RemoveNumberedNamespaces(CConfigurationObject& object, std::string_view ns, std::string_view prefix) {
  CConfigTreeItem* node = object.GetConfigTree().FindNamespace(ns);
  if (node == nullptr) return;
  // One pass: the children that stay are put back in their order.
  std::vector<CConfigTreeItem> kept;
  bool removed = false;
  for (const CConfigTreeItem& child : node->Children()) {
    unsigned n = 0;
    if (child.IsNamespace() && NumberOf(child.GetName(), prefix, &n))
      removed = true;
    else
      kept.push_back(child);
  }
  // Without a match the tree is left untouched.
  if (!removed) return;
  // The kept children are copies, so they survive the clearing of the node.
  node->RemoveAll();
  for (const CConfigTreeItem& child : kept) node->AddChild(child);
}

// The pointers lead into the object's own tree: use them before its children change, and while the
// object lives.
std::vector<std::pair<unsigned, const CConfigTreeItem*>> NumberedNamespaces(const CConfigurationObject& object,
                                                                            std::string_view ns,
                                                                            std::string_view prefix) {
  std::vector<std::pair<unsigned, const CConfigTreeItem*>> found;
  const CConfigTreeItem* node = object.GetConfigTree().FindNamespace(ns);
  if (node == nullptr) return found;
  for (const CConfigTreeItem& child : node->Children()) {
    unsigned n = 0;
    if (child.IsNamespace() && NumberOf(child.GetName(), prefix, &n)) found.emplace_back(n, &child);
  }
  return found;
}

bool RemoveVariableNoCase(CConfigurationObject& object, std::string_view ns, std::string_view name) {
  const CConfigTreeItem* node = object.GetConfigTree().FindNamespace(ns);
  if (node == nullptr) return false;
  for (const CConfigTreeItem& child : node->Children()) {
    if (child.IsVariable() && cstr::EqualsNoCase(child.GetName(), std::string(name))) {
      // Removal gets the stored spelling, copied first because the child may vanish with it.
      // Returning at once avoids walking a changed list; a second name differing only in case
      // stays.
      const std::string exact = child.GetName();
      object.RemoveConfigValue(ns, exact);
      return true;
    }
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> NamespaceVariables(const CConfigurationObject& object,
                                                                    std::string_view ns) {
  std::vector<std::pair<std::string, std::string>> variables;
  const CConfigTreeItem* node = object.GetConfigTree().FindNamespace(ns);
  if (node == nullptr) return variables;
  for (const CConfigTreeItem& child : node->Children()) {
    if (child.IsVariable()) variables.emplace_back(child.GetName(), child.GetValue());
  }
  return variables;
}

void RemoveNamespaceVariables(CConfigurationObject& object, std::string_view ns) {
  // The loop walks a copied list, so removing values does not disturb it.
  for (const auto& [name, value] : NamespaceVariables(object, ns)) object.RemoveConfigValue(ns, name);
}
