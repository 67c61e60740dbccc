// Merging a template's configuration into a terminal's, namespace by
// namespace: replace mode, or "diff" mode (NSApplyMode) which replaces only
// the variables the template names. "$0" keeps the terminal's value and
// "{ENC}" marks a value in the 32-hex-digit stored form. The namespaces
// "NSFilesPerms", "NSDirsPerms" and "Filter" are never merged.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CConfigTreeItem;

// Merges templateTree (a working copy that the merge changes) into
// terminalTree. FALSE, with both trees untouched and an error naming the
// namespace and variable, when an "{ENC}" value of a merged namespace does
// not decode: such a value is never merged or sent.
BOOL ApplyTemplateNamespaces(CConfigTreeItem& terminalTree, CConfigTreeItem& templateTree,
                             std::string* errorText = nullptr);
// The "$0" rule over the direct variables of one template namespace.
void SubstituteKeepValues(const CConfigTreeItem& terminalTree, CConfigTreeItem& templateNamespace);
// The "{ENC}" rule over the direct variables of one template namespace;
// FALSE (the namespace untouched) when a value does not decode.
BOOL DecodeEncValues(CConfigTreeItem& templateNamespace, std::string* errorText = nullptr);
