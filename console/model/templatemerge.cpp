/*
 * Merges template namespaces into a terminal's tree in two passes. The first only test-decodes the
 * encoded values of each namespace to be merged, so a bad one stops the merge early. The second
 * prepares each namespace inside the template tree (kept values, then decoded ones), takes the old
 * variables out of the terminal's tree and appends the prepared copy.
 */
#include "console/model/templatemerge.h"

#include <string_view>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configtree.h"
#include "crypto/storedvalue.h"

namespace {

constexpr std::string_view kEncPrefix = "{ENC}";

bool IsReservedNamespace(const std::string& name) {
  return name == "NSFilesPerms" || name == "NSDirsPerms" || name == "Filter";
}

bool IsMerged(const CConfigTreeItem& child) { return child.IsNamespace() && !IsReservedNamespace(child.GetName()); }

// Decodes every "{ENC}" value of the namespace into `decoded` (in child
// order); FALSE at the first value that does not decode.
BOOL DecodeAll(const CConfigTreeItem& ns, std::vector<std::string>& decoded, std::string* errorText) {
  for (const CConfigTreeItem& child : ns.Children()) {
    // A value shorter than the prefix simply compares unequal, so it needs no length check of its
    // own.
    if (!child.IsVariable() || child.GetValue().compare(0, kEncPrefix.size(), kEncPrefix) != 0) continue;
    std::string clear;
    std::string why;
    if (!DecodeHexPassword(std::string_view(child.GetValue()).substr(kEncPrefix.size()), clear, &why)) {
      if (errorText) {
        *errorText = StrFormat("Unable to decode the encoded value of '%s/%s' (%s)", ns.GetName().c_str(),
                               child.GetName().c_str(), why.c_str());
      }
      return FALSE;
    }
    decoded.push_back(std::move(clear));
  }
  return TRUE;
}

}  // namespace

void SubstituteKeepValues(const CConfigTreeItem& terminalTree, CConfigTreeItem& templateNamespace) {
  for (int i = 0; i < templateNamespace.GetChildCount(); ++i) {
    CConfigTreeItem* child = templateNamespace.GetChild(i);
    if (!child->IsVariable() || child->GetValue() != "$0") continue;
    std::string current = terminalTree.GetVariableValue(templateNamespace.GetName(), child->GetName());
    // An empty or not-found result leaves the "$0" text in place.
    if (!current.empty() && !cstr::EqualsNoCase(current, CONFIG_VALUE_NOT_FOUND)) child->SetValue(std::move(current));
  }
}

BOOL DecodeEncValues(CConfigTreeItem& templateNamespace, std::string* errorText) {
  std::vector<std::string> decoded;
  // Decoding everything into a side list first is what leaves the namespace unchanged on failure.
  if (!DecodeAll(templateNamespace, decoded, errorText)) return FALSE;
  size_t next = 0;
  for (int i = 0; i < templateNamespace.GetChildCount(); ++i) {
    CConfigTreeItem* child = templateNamespace.GetChild(i);
    // This test must stay the same as the one in DecodeAll, because `next` pairs the decoded
    // values with the children purely by order.
    if (!child->IsVariable() || child->GetValue().compare(0, kEncPrefix.size(), kEncPrefix) != 0) continue;
    child->SetValue(std::move(decoded[next++]));
  }
  return TRUE;
}

BOOL ApplyTemplateNamespaces(CConfigTreeItem& terminalTree, CConfigTreeItem& templateTree, std::string* errorText) {
  // Every encoded value must decode before anything changes.
  for (const CConfigTreeItem& child : templateTree.Children()) {
    std::vector<std::string> unused;
    if (IsMerged(child) && !DecodeAll(child, unused, errorText)) return FALSE;
  }
  for (int i = 0; i < templateTree.GetChildCount(); ++i) {
    CConfigTreeItem& ns = *templateTree.GetChild(i);
    if (!IsMerged(ns)) continue;
    const CConfigTreeItem* mode = ns.FindOwnVariable("NSApplyMode");
    // With a=1 in the template and a=0, b=2 on the terminal, "diff" ends with a=1, b=2, and any
    // other mode, or none, with a=1 alone.
    const bool diff = mode != nullptr && mode->GetValue() == "diff";
    if (diff) {
      // The mode is an instruction to the merge, so it goes before the copy is made; `diff`
      // already holds the answer and `mode` is not read again.
      ns.RemoveChild("NSApplyMode");
      SubstituteKeepValues(terminalTree, ns);
      DecodeEncValues(ns);
      terminalTree.RemoveVariablesOf(ns.GetName(), ns);
    } else {
      // The kept values must be fetched before ClearNamespace empties the place they come from.
      SubstituteKeepValues(terminalTree, ns);
      DecodeEncValues(ns);
      terminalTree.ClearNamespace(ns.GetName());
    }
    terminalTree.AppendNamespaceCopy(ns.GetName(), ns);
  }
  return TRUE;
}
