/*
 * Clears menu entries out of an object's configuration tree, which it reaches through
 * GetConfigTree and changes in place. In the newer layout a whole namespace is emptied; in the
 * older one a value's first word tells programs from menus. The two removals split the work there:
 * RemoveMenu walks down from one named menu and leaves program entries, which RemoveAllPrograms
 * finds by scanning the "icewm" names.
 */
#include "console/model/menuremoval.h"

#include <strings.h>

#include <set>

#include "commonlib/stringlist.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"

namespace {

CStringArray WordsOf(const CConfigurationObject& object, const std::string& variable) {
  CStringArray words;
  SplitWords(words, GetConfigValue(object, "icewm", variable, 0));
  return words;
}

// Depth first; `visited` is shared by the whole walk, so a menu that lists itself ends at the
// second visit instead of recursing forever.
void RemoveMenuTree(CConfigurationObject& object, const std::string& name, std::set<std::string>& visited) {
  if (!visited.insert(name).second) return;
  // The words must be read before the variable is removed, since they are the only list of what
  // lies below it.
  const CStringArray words = WordsOf(object, name);
  object.GetConfigTree().RemoveVariable("icewm", name);
  for (const std::string& word : words) {
    if (strcasecmp(word.c_str(), "separator") == 0) continue;
    const CStringArray entry = WordsOf(object, word);
    if (entry.empty() || entry[0] != "prog") RemoveMenuTree(object, word, visited);
  }
}

}  // namespace

int RemoveAllPrograms(CConfigurationObject& object, int newLayout) {
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
    log->DebugFormat("RemoveAllPrograms for '%s'", object.GetName().c_str());
  CConfigTreeItem& tree = object.GetConfigTree();
  if (newLayout) {
    tree.ClearNamespace("apps");
    return 1;
  }
  CStringArray names;
  // The names are collected first, so the loop can remove variables without walking children that
  // are changing.
  tree.GetChildNames("icewm", names);
  for (const std::string& name : names) {
    const CStringArray words = WordsOf(object, name);
    if (!words.empty() && words[0] == "prog") tree.RemoveVariable("icewm", name);
  }
  return 1;
}

int RemoveMenu(CConfigurationObject& object, int newLayout, const std::string& name) {
  if (newLayout) {
    object.GetConfigTree().ClearNamespace("menu");
    return 1;
  }
  std::set<std::string> visited;
  RemoveMenuTree(object, name, visited);
  return 1;
}

bool RemoveConfigVariable(CConfigurationObject& object, const std::string& ns, const std::string& name) {
  return object.GetConfigTree().RemoveVariable(ns, name) != 0;
}

bool HasNumLockAtStartup(const CConfigurationObject& object) {
  for (const std::string& word : WordsOf(object, "startup"))
    if (word == "numlock") return true;
  return false;
}
