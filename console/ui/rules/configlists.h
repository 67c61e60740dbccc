// Numbered and free-form lists of a configuration namespace, as the pages
// read and write them: "ComPort3", "icausb12", the variables of a namespace.
// Names are compared without case, as the configuration's lookups compare
// them. GUI-free.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CConfigurationObject;
class CConfigTreeItem;

// The numbers n of the children of namespace `ns` (variables, or with
// `namespaces` sub-namespaces) named `prefix` followed by n in decimal, in
// the order of the tree; the object's own configuration only.
std::vector<unsigned> NumberedNames(const CConfigurationObject& object, std::string_view ns, std::string_view prefix,
                                    bool namespaces);
// Removes every sub-namespace of `ns` named `prefix` and a number, in one
// pass over the namespace.
void RemoveNumberedNamespaces(CConfigurationObject& object, std::string_view ns, std::string_view prefix);
// The sub-namespaces of `ns` named `prefix` and a number, {number, node},
// in the order of the tree (valid until the tree changes).
std::vector<std::pair<unsigned, const CConfigTreeItem*>> NumberedNamespaces(const CConfigurationObject& object,
                                                                            std::string_view ns,
                                                                            std::string_view prefix);
// Removes the first variable of `ns` whose name equals `name` without
// regard to case; false when there was none.
bool RemoveVariableNoCase(CConfigurationObject& object, std::string_view ns, std::string_view name);
// The variables of namespace `ns` in the order of the tree, {name, value as
// stored}; the object's own configuration only.
std::vector<std::pair<std::string, std::string>> NamespaceVariables(const CConfigurationObject& object,
                                                                    std::string_view ns);
// Removes every variable of `ns` (its sub-namespaces stay).
void RemoveNamespaceVariables(CConfigurationObject& object, std::string_view ns);
