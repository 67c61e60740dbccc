// The configuration tree: one Root node, namespaces below it (which may
// nest) and variables carrying text values. Every configuration of the
// console (terminal, template, group, per-type defaults) is held this way.
//
// Namespaces are addressed by paths whose parts are separated by '/'
// ("network", "icewm/menu"). Sibling names are not kept unique; every lookup
// takes the first match in child order. The tree has no lock: its owner
// decides who may touch it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commonlib/stringlist.h"

// The text a value lookup gives when the namespace or the variable is
// missing.
inline constexpr const char* CONFIG_VALUE_NOT_FOUND = "[value_not_found]";

class CConfigTreeItem {
 public:
  enum Type : int { Root = 0, Namespace = 1, Variable = 2 };

  // A Root named "ROOT" with no children.
  CConfigTreeItem();
  CConfigTreeItem(int type, std::string name, std::string value = std::string());

  int GetType() const { return m_type; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetValue() const { return m_value; }
  void SetValue(std::string value) { m_value = std::move(value); }
  bool IsNamespace() const { return m_type == Namespace; }
  bool IsVariable() const { return m_type == Variable; }

  // Overwrites type, name and value; the children stay.
  void Set(int type, std::string name, std::string value);
  // Becomes a deep copy of `source`.
  void Copy(const CConfigTreeItem& source);
  // Appends a deep copy of `node`; returns the stored child (valid until the
  // next change of this node's children).
  CConfigTreeItem* AddChild(const CConfigTreeItem& node);
  // The child at `index`, or null outside 0..count-1.
  CConfigTreeItem* GetChild(int index);
  const CConfigTreeItem* GetChild(int index) const;
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  const std::vector<CConfigTreeItem>& Children() const { return m_children; }
  void RemoveAll() { m_children.clear(); }

  // Lookups: a missing path or name is a normal result.
  CConfigTreeItem* FindNamespace(std::string_view path);
  const CConfigTreeItem* FindNamespace(std::string_view path) const;
  CConfigTreeItem* FindOrCreateNamespace(std::string_view path, int create);
  // Appends a Namespace for every part of the path, each inside the
  // previous, without looking for existing ones; returns the deepest.
  CConfigTreeItem* CreatePath(std::string_view path);
  CConfigTreeItem* FindVariable(std::string_view path, std::string_view name);
  const CConfigTreeItem* FindVariable(std::string_view path, std::string_view name) const;
  // The value, or "[value_not_found]".
  std::string GetVariableValue(std::string_view path, std::string_view name) const;
  // The value, or the empty text.
  std::string GetVariableValueOrEmpty(std::string_view path, std::string_view name) const;
  CConfigTreeItem* FindOwnVariable(std::string_view name);
  const CConfigTreeItem* FindOwnVariable(std::string_view name) const;
  std::string GetOwnVariableValue(std::string_view name) const;
  // Case-sensitive; the empty text when missing.
  std::string GetChildVariableValue(std::string_view name) const;
  // The names of this node's Variable children in order; returns 1.
  int GetVariableNames(CStringArray& names) const;
  // The names of all children of the namespace at path; 0 (list empty) when
  // the namespace is missing.
  int GetChildNames(std::string_view path, CStringArray& names) const;

  // Changes.
  // Finds or creates the namespace at path and appends a new Variable (an
  // existing one of that name is not updated).
  CConfigTreeItem* SetVariable(std::string_view path, std::string_view name, std::string_view value);
  void AppendNamespaceCopy(std::string_view path, const CConfigTreeItem& source);
  void MergeNamespaceFrom(std::string_view name, const CConfigTreeItem& other);
  void CopyToNewPath(CConfigTreeItem& target, std::string_view path) const;
  int RemoveChild(std::string_view name);
  int RemoveChildNamespace(std::string_view name);
  int RemoveVariable(std::string_view path, std::string_view name);
  int RemoveVariablesOf(std::string_view path, const CConfigTreeItem& source);
  int ClearNamespace(std::string_view path);

  // One line per node of the subtree, this node first.
  std::string DumpConfigTree(int depth = 0) const;

  // Whether a name may hold the character: false for " # ' ( ) * / : ; < =
  // > ? [ ] \ ` { } |, true for every other one.
  static bool IsAllowedNameChar(char c);
  static const char* GetTypeName(int type);

  // Same type, name, value and children in the same order, recursively.
  bool operator==(const CConfigTreeItem& other) const;

 private:
  void MergeChildren(const CConfigTreeItem& from);
  int RemoveOwnVariable(std::string_view name);
  void RemoveVariablesOfNode(const CConfigTreeItem& source);

  int m_type = Root;
  std::string m_name;
  std::string m_value;
  std::vector<CConfigTreeItem> m_children;
};
