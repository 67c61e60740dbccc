/*
 * Implements an ordered tree of typed, named nodes in which each node owns its children by value.
 * A path is a '/'-separated list of namespace names, resolved one segment per level from the node
 * the call is made on; the final name then selects a variable among that namespace's children.
 * Path lookups ignore case and settle on the first match, while removals compare the child's name
 * exactly. Returned pointers refer to elements inside m_children, so don't hold them across
 * changes to that container.
 */
#include "console/model/configtree.h"

#include <algorithm>
#include <cstring>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"

namespace {

// Splits a path at its first '/'; `rest` is empty and `hasRest` false when
// there is none.
struct PathParts {
  std::string_view first;
  std::string_view rest;
  // Tells "a" from "a/": both leave `rest` empty, but the second still has one more segment, whose
  // name is empty.
  bool hasRest = false;
};

// "a/b/c" gives first "a" and rest "b/c". Both are views into the caller's text, which must
// outlive the result.
PathParts SplitPath(std::string_view path) {
  PathParts p;
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) {
    p.first = path;
  } else {
    p.first = path.substr(0, slash);
    p.rest = path.substr(slash + 1);
    p.hasRest = true;
  }
  return p;
}

}  // namespace

// Lookups compare children only, so the name "ROOT" is never part of a path.
CConfigTreeItem::CConfigTreeItem() : m_type(Root), m_name("ROOT") {}

CConfigTreeItem::CConfigTreeItem(int type, std::string name, std::string value)
    : m_type(type), m_name(std::move(name)), m_value(std::move(value)) {}

// Children are left as they are; only the node's own three fields change.
void CConfigTreeItem::Set(int type, std::string name, std::string value) {
  m_type = type;
  m_name = std::move(name);
  m_value = std::move(value);
}

void CConfigTreeItem::Copy(const CConfigTreeItem& source) {
  if (&source == this) return;
  // The source may lie inside this subtree: copy it aside first.
  CConfigTreeItem copy = source;
  *this = std::move(copy);
}

CConfigTreeItem* CConfigTreeItem::AddChild(const CConfigTreeItem& node) {
  CConfigTreeItem copy = node;  // node may be one of our own descendants
  m_children.push_back(std::move(copy));
  return &m_children.back();
}

CConfigTreeItem* CConfigTreeItem::GetChild(int index) {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return &m_children[static_cast<size_t>(index)];
}

const CConfigTreeItem* CConfigTreeItem::GetChild(int index) const {
  // The cast lets both overloads share one body, which only reads.
  return const_cast<CConfigTreeItem*>(this)->GetChild(index);
}

CConfigTreeItem* CConfigTreeItem::FindNamespace(std::string_view path) { return FindOrCreateNamespace(path, 0); }

const CConfigTreeItem* CConfigTreeItem::FindNamespace(std::string_view path) const {
  // Passing 0 for `create` keeps the search from adding nodes, which this const overload relies
  // on.
  return const_cast<CConfigTreeItem*>(this)->FindOrCreateNamespace(path, 0);
}

// Consumes one segment per recursion. With `create` set the result is never null; without it, a
// missing segment gives null.
CConfigTreeItem* CConfigTreeItem::FindOrCreateNamespace(std::string_view path, int create) {
  const PathParts p = SplitPath(path);
  for (CConfigTreeItem& child : m_children) {
    if (child.m_type != Namespace || !cstr::EqualsNoCase(child.m_name, p.first)) continue;
    // Later namespaces of the same name are never tried.
    if (!p.hasRest) return &child;
    return child.FindOrCreateNamespace(p.rest, create);
  }
  // Only the unmatched tail is built: for "a/b/c" with just "a" present, the recursion arrives
  // here on "a" with "b/c".
  return create ? CreatePath(path) : nullptr;
}

// Appends a new namespace for every segment without looking for existing ones, so callers wanting
// reuse must search first.
CConfigTreeItem* CConfigTreeItem::CreatePath(std::string_view path) {
  CConfigTreeItem* node = this;
  for (;;) {
    const PathParts p = SplitPath(path);
    node->m_children.emplace_back(Namespace, std::string(p.first));
    // The next append goes into this new child's own list, so the pointer stays valid through the
    // loop.
    node = &node->m_children.back();
    if (!p.hasRest) return node;
    path = p.rest;
  }
}

CConfigTreeItem* CConfigTreeItem::FindVariable(std::string_view path, std::string_view name) {
  CConfigTreeItem* ns = FindNamespace(path);
  return ns != nullptr ? ns->FindOwnVariable(name) : nullptr;
}

const CConfigTreeItem* CConfigTreeItem::FindVariable(std::string_view path, std::string_view name) const {
  return const_cast<CConfigTreeItem*>(this)->FindVariable(path, name);
}

// A missing namespace and a missing variable give the same CONFIG_VALUE_NOT_FOUND result.
std::string CConfigTreeItem::GetVariableValue(std::string_view path, std::string_view name) const {
  const CConfigTreeItem* v = FindVariable(path, name);
  return v != nullptr ? v->m_value : std::string(CONFIG_VALUE_NOT_FOUND);
}

// An absent variable can't be told from one stored with an empty value.
std::string CConfigTreeItem::GetVariableValueOrEmpty(std::string_view path, std::string_view name) const {
  const CConfigTreeItem* v = FindVariable(path, name);
  return v != nullptr ? v->m_value : std::string();
}

CConfigTreeItem* CConfigTreeItem::FindOwnVariable(std::string_view name) {
  for (CConfigTreeItem& child : m_children) {
    if (child.m_type == Variable && cstr::EqualsNoCase(child.m_name, name)) return &child;
  }
  return nullptr;
}

const CConfigTreeItem* CConfigTreeItem::FindOwnVariable(std::string_view name) const {
  return const_cast<CConfigTreeItem*>(this)->FindOwnVariable(name);
}

std::string CConfigTreeItem::GetOwnVariableValue(std::string_view name) const {
  const CConfigTreeItem* v = FindOwnVariable(name);
  return v != nullptr ? v->m_value : std::string(CONFIG_VALUE_NOT_FOUND);
}

// Unlike GetOwnVariableValue, this compares case: a stored "Port" is not found as "port", and a
// miss gives an empty string.
std::string CConfigTreeItem::GetChildVariableValue(std::string_view name) const {
  for (const CConfigTreeItem& child : m_children) {
    if (child.m_type == Variable && child.m_name == name) return child.m_value;
  }
  return std::string();
}

int CConfigTreeItem::GetVariableNames(CStringArray& names) const {
  names.clear();
  for (const CConfigTreeItem& child : m_children) {
    if (child.m_type == Variable) names.push_back(child.m_name);
  }
  return 1;
}

// Lists variables and namespaces alike, in stored order. The return value separates a missing path
// (0) from an empty namespace (1); `names` is cleared in both cases.
int CConfigTreeItem::GetChildNames(std::string_view path, CStringArray& names) const {
  names.clear();
  const CConfigTreeItem* ns = FindNamespace(path);
  if (ns == nullptr) return 0;
  for (const CConfigTreeItem& child : ns->m_children) names.push_back(child.m_name);
  return 1;
}

CConfigTreeItem* CConfigTreeItem::SetVariable(std::string_view path, std::string_view name, std::string_view value) {
  // Creation is on, so the result needs no null check.
  CConfigTreeItem* ns = FindOrCreateNamespace(path, 1);
  ns->m_children.emplace_back(Variable, std::string(name), std::string(value));
  return &ns->m_children.back();
}

// Namespaces already present are joined by recursion, while variables are appended even if the
// name exists. The copy is taken first because appending could move or extend the nodes being
// read.
void CConfigTreeItem::AppendNamespaceCopy(std::string_view path, const CConfigTreeItem& source) {
  const CConfigTreeItem copy = source;  // source may lie inside this tree
  CConfigTreeItem* ns = FindNamespace(path);
  if (ns == nullptr) ns = CreatePath(path);
  for (const CConfigTreeItem& child : copy.m_children) {
    if (child.m_type == Namespace) {
      ns->AppendNamespaceCopy(child.m_name, child);
    } else if (child.m_type == Variable) {
      ns->m_children.emplace_back(Variable, child.m_name, child.m_value);
    }
  }
}

// Overwrites by name instead of appending: own "Port"=1 merged with "port"=2 becomes "Port"=2,
// keeping its spelling and position. `from` must not overlap this subtree, since no copy is made
// here.
void CConfigTreeItem::MergeChildren(const CConfigTreeItem& from) {
  for (const CConfigTreeItem& child : from.m_children) {
    if (child.m_type == Variable) {
      if (CConfigTreeItem* v = FindOwnVariable(child.m_name)) {
        v->m_value = child.m_value;
      } else {
        m_children.emplace_back(Variable, child.m_name, child.m_value);
      }
    } else if (child.m_type == Namespace) {
      CConfigTreeItem* target = nullptr;
      for (CConfigTreeItem& own : m_children) {
        if (own.m_type == Namespace && cstr::EqualsNoCase(own.m_name, child.m_name)) {
          target = &own;
          break;
        }
      }
      if (target == nullptr) {
        m_children.emplace_back(Namespace, child.m_name);
        // Taken after the append, which may relocate the existing children.
        target = &m_children.back();
      }
      target->MergeChildren(child);
    }
  }
}

void CConfigTreeItem::MergeNamespaceFrom(std::string_view name, const CConfigTreeItem& other) {
  const CConfigTreeItem* source = other.FindNamespace(name);
  // Returning before the create call avoids leaving an empty namespace behind when there is
  // nothing to merge.
  if (source == nullptr) return;
  const CConfigTreeItem copy = *source;  // other may be this tree
  FindOrCreateNamespace(name, 1)->MergeChildren(copy);
}

// Copies the children with their whole subtrees, but not this node's own name or value. The copy
// must precede CreatePath; otherwise, when both are one tree, the new path would itself be part of
// what is copied.
void CConfigTreeItem::CopyToNewPath(CConfigTreeItem& target, std::string_view path) const {
  const CConfigTreeItem copy = *this;  // target may be this tree
  CConfigTreeItem* ns = target.CreatePath(path);
  for (const CConfigTreeItem& child : copy.m_children) {
    if (child.m_type == Variable || child.m_type == Namespace) ns->m_children.push_back(child);
  }
}

// Removes the first child with this name whatever its type, including everything beneath it.
int CConfigTreeItem::RemoveChild(std::string_view name) {
  auto it =
      std::find_if(m_children.begin(), m_children.end(), [&](const CConfigTreeItem& c) { return c.m_name == name; });
  if (it == m_children.end()) return 0;
  m_children.erase(it);
  return 1;
}

int CConfigTreeItem::RemoveChildNamespace(std::string_view name) {
  auto it = std::find_if(m_children.begin(), m_children.end(),
                         [&](const CConfigTreeItem& c) { return c.m_type == Namespace && c.m_name == name; });
  if (it == m_children.end()) return 0;
  m_children.erase(it);
  return 1;
}

int CConfigTreeItem::RemoveVariable(std::string_view path, std::string_view name) {
  CConfigTreeItem* ns = FindNamespace(path);
  return ns != nullptr ? ns->RemoveOwnVariable(name) : 0;
}

// Only the first match goes, so a later duplicate then becomes the one lookups find.
int CConfigTreeItem::RemoveOwnVariable(std::string_view name) {
  auto it = std::find_if(m_children.begin(), m_children.end(),
                         [&](const CConfigTreeItem& c) { return c.m_type == Variable && c.m_name == name; });
  if (it == m_children.end()) return 0;
  m_children.erase(it);
  return 1;
}

// Values are ignored and namespaces stay, even when emptied. `source` must not overlap this
// subtree, as erasing would disturb the loop over it; RemoveVariablesOf passes a copy for that
// reason.
void CConfigTreeItem::RemoveVariablesOfNode(const CConfigTreeItem& source) {
  for (const CConfigTreeItem& child : source.m_children) {
    if (child.m_type == Variable) {
      RemoveOwnVariable(child.m_name);
    } else if (child.m_type == Namespace) {
      for (CConfigTreeItem& own : m_children) {
        if (own.m_type == Namespace && cstr::EqualsNoCase(own.m_name, child.m_name)) {
          own.RemoveVariablesOfNode(child);
          break;
        }
      }
    }
  }
}

int CConfigTreeItem::RemoveVariablesOf(std::string_view path, const CConfigTreeItem& source) {
  CConfigTreeItem* ns = FindNamespace(path);
  if (ns == nullptr) return 1;
  const CConfigTreeItem copy = source;  // source may lie inside this tree
  ns->RemoveVariablesOfNode(copy);
  return 1;
}

// The namespace node itself remains, and a missing path also counts as success.
int CConfigTreeItem::ClearNamespace(std::string_view path) {
  if (CConfigTreeItem* ns = FindNamespace(path)) ns->m_children.clear();
  return 1;
}

std::string CConfigTreeItem::DumpConfigTree(int depth) const {
  // Two spaces per level, so depth 3 gives 6; from depth 106 on the indent stays at 212, though
  // recursion continues.
  const size_t indent = static_cast<size_t>(std::clamp(depth * 2, 0, 212));
  std::string out = StrFormat("%sBranchType:%s Type:%u, Name:'%s' Value:'%s'\r\n", std::string(indent, ' ').c_str(),
                              GetTypeName(m_type), static_cast<unsigned>(m_type), m_name.c_str(), m_value.c_str());
  for (const CConfigTreeItem& child : m_children) out += child.DumpConfigTree(depth + 1);
  return out;
}

bool CConfigTreeItem::IsAllowedNameChar(char c) {
  // The '\0' test is needed because strchr also matches the terminator and would reject it. '/' is
  // barred, which keeps names from being split as paths.
  return c == '\0' || std::strchr("\"#'()*/:;<=>?[\\]`{}|", c) == nullptr;
}

const char* CConfigTreeItem::GetTypeName(int type) {
  switch (type) {
    case Root: return "Root";
    case Namespace: return "Namespace";
    case Variable: return "Variable";
    default: return "[UnknowType]";
  }
}

// Stricter than lookup: case and child order both count, and comparing m_children recurses through
// the whole subtree.
bool CConfigTreeItem::operator==(const CConfigTreeItem& other) const {
  return m_type == other.m_type && m_name == other.m_name && m_value == other.m_value && m_children == other.m_children;
}
