/*
 * Lists the programs of a configuration's menu, collects the connection files their commands name,
 * and converts aliases between the console's and the terminal's spelling. Menus come in two
 * layouts: one namespace per program below "apps", or variables in "icewm" whose values are either
 * a program entry or a folder's list of names. UsesAppsMenuLayout tells which one applies, and
 * GetMenuPrograms lists the names accordingly. Alias conversion changes "icewm" only. There a name
 * occurs both as a variable and as a word in folder lists, so ConvertProgramAliases and
 * ConvertMenuAliases must run in the same direction to keep the two matching.
 */
#include "console/model/menuprograms.h"

#include <set>

#include "commonlib/base/cstringex.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"

namespace {

// Replaces every occurrence, left to right, without overlap.
std::string ReplaceEvery(std::string text, std::string_view from, std::string_view to) {
  cstr::Replace(text, from, to);
  return text;
}

const char* DirectionText(int fromTerminal) { return fromTerminal ? "Terminal --> Harbix" : "Harbix --> Terminal"; }

// The name converted in the given direction; true when it changed.
bool ConvertAlias(std::string& name, int fromTerminal) {
  const std::string before = name;
  const bool handled = fromTerminal ? AliasFromTerminalForm(name) : AliasToTerminalForm(name);
  return handled && name != before;
}

void RenameIcewmVariable(CConfigurationObject& object, const std::string& from, const std::string& to) {
  if (CConfigTreeItem* v = object.GetConfigTree().FindVariable("icewm", from)) {
    // The node is overwritten in place, so the variable keeps its value and its position among its
    // siblings.
    v->Set(CConfigTreeItem::Variable, to, v->GetValue());
  }
}

// The launch files of the apps layout: the words of each application's
// command, once the quotes around the whole value are removed.
void AppsLaunchFiles(const CConfigurationObject& object, const CStringArray& programs, CStringArray& files,
                     CLogger* log) {
  for (const std::string& app : programs) {
    const std::string ns = "apps/" + app;
    const std::string command = UnquoteValue(GetConfigValue(object, ns, "exec", 1));
    if (command.empty()) continue;
    CStringArray words;
    SplitWords(words, command);
    if (words.empty()) continue;
    if (words[0].find("wfica") != std::string::npos) {
      if (words.size() < 2) continue;
      if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->DebugFormat(" there is an ICAFile to get: %s", words[1].c_str());
      files.push_back(words[1]);
    } else if (words[0] == "remmina" && words.size() >= 3) {
      const std::string& word = words[2];
      const size_t slash = word.rfind('/');
      // Only the last part of a path is kept and placed under /config: "/tmp/x.remmina" becomes
      // "/config/x.remmina". A word without a slash is used unchanged.
      const std::string path = slash == std::string::npos ? word : "/config/" + word.substr(slash + 1);
      if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
        log->DebugFormat(" there is a RemminaFile to get: %s [==> %s]", word.c_str(), path.c_str());
      }
      files.push_back(path);
    }
  }
}

void IcewmLaunchFiles(const CConfigurationObject& object, const CStringArray& programs, CStringArray& files,
                      CLogger* log) {
  for (const std::string& entry : programs) {
    CStringArray words;
    SplitWords(words, GetConfigValue(object, "icewm", entry, 1));
    // The command is the fourth word of an entry, after "prog" and two more, so the indexes lie
    // three higher than in the apps layout: the file is word 4 for wfica and word 5 for remmina.
    // The path is taken as it stands.
    if (words.size() < 5) continue;
    if (words[3].find("wfica") != std::string::npos) {
      if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->DebugFormat(" there is an ICAFile to get: %s", words[4].c_str());
      files.push_back(words[4]);
    } else if (words[3] == "remmina" && words.size() >= 6) {
      if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->DebugFormat(" there is a RemminaFile to get: %s", words[5].c_str());
      files.push_back(words[5]);
    }
  }
}

// Converts the names listed in one folder, descending into subfolders first if asked, then stores
// the list and renames the folder itself. The set holds folder names in their old spelling.
void ConvertFolder(CConfigurationTerminal& terminal, const std::string& folder, int recursive, int fromTerminal,
                   std::set<std::string>& seen) {
  // A folder that lists itself, or one of its parents, would be converted
  // without end.
  if (!seen.insert(folder).second) return;
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_INFO)) {
    log->InfoFormat("Converting menu aliases '%s' (%s) for %s...", folder.c_str(), DirectionText(fromTerminal),
                    terminal.GetDisplayLabel().c_str());
  }
  CStringArray words;
  SplitWords(words, GetConfigValue(terminal, "icewm", folder, 1));
  for (std::string& word : words) {
    std::string converted = word;
    const bool changed = ConvertAlias(converted, fromTerminal);
    if (cstr::CompareNoCase(converted, "separator") != 0) {
      CStringArray entry;
      // The program is looked up under its converted name, so program variables must have been
      // renamed before a recursive run. Otherwise a program whose alias changes is not recognised
      // and its entry is treated as a folder list.
      SplitWords(entry, GetConfigValue(terminal, "icewm", converted, 0));
      const bool isProgram = !entry.empty() && entry[0] == "prog";
      // A subfolder is passed on by its old name, because its variable is renamed only at the end
      // of its own call.
      if (!isProgram && recursive) ConvertFolder(terminal, word, recursive, fromTerminal, seen);
    }
    if (changed) {
      if (log->IsEnabledFor(LOG_LEVEL_INFO)) {
        log->InfoFormat("Menu alias has been converted: %s-->%s", word.c_str(), converted.c_str());
      }
      word = converted;
    }
  }
  // The list must be stored before the rename below: afterwards the old name would no longer be
  // found and a second variable would be appended.
  SetConfigValue(terminal, "icewm", folder, JoinWithBlanks(words));
  std::string renamed = folder;
  if (ConvertAlias(renamed, fromTerminal)) {
    if (log->IsEnabledFor(LOG_LEVEL_INFO)) {
      log->InfoFormat("Menu folder alias has been converted: %s-->%s", folder.c_str(), renamed.c_str());
    }
    RenameIcewmVariable(terminal, folder, renamed);
  }
}

}  // namespace

std::string EncodeConfigName(std::string_view text, int encode) {
  std::string out(text);
  if (encode) {
    // Underscores go first, since the other two replacements insert new ones that would be encoded
    // again. "a-b c" becomes "a_dash_b_space_c".
    out = ReplaceEvery(std::move(out), "_", "_uscore_");
    out = ReplaceEvery(std::move(out), "-", "_dash_");
    return ReplaceEvery(std::move(out), " ", "_space_");
  }
  out = ReplaceEvery(std::move(out), "_space_", " ");
  out = ReplaceEvery(std::move(out), "_uscore_", "_");
  return ReplaceEvery(std::move(out), "_dash_", "-");
}

bool UsesAppsMenuLayout(const CConfigurationObject& object) {
  // The cast gives null for an object that is not a terminal; such an object, like a terminal
  // below major version 5, goes by its own dev/newmenu value, without defaults.
  const auto* terminal = dynamic_cast<const CConfigurationTerminal*>(&object);
  if (terminal != nullptr && terminal->m_osMajor >= 5) return true;
  return cstr::CompareNoCase(GetConfigValue(object, "dev", "newmenu", 1), "true") == 0;
}

int GetMenuPrograms(const CConfigurationObject& object, int appsLayout, CStringArray& programs) {
  programs.clear();
  if (appsLayout) {
    object.GetConfigTree().GetChildNames("apps", programs);
    return 1;
  }
  CStringArray entries;
  object.GetConfigTree().GetChildNames("icewm", entries);
  for (std::string& entry : entries) {
    CStringArray words;
    SplitWords(words, GetConfigValue(object, "icewm", entry, 1));
    // The namespace also holds folders and settings such as "startup"; only a value whose first
    // word is "prog" counts as a program.
    if (!words.empty() && words[0] == "prog") programs.push_back(std::move(entry));
  }
  return 1;
}

// Appends to files without clearing it, so entries already there stay.
int GetRemoteConnectionFiles(const CConfigurationObject& object, CStringArray& files) {
  const int appsLayout = UsesAppsMenuLayout(object) ? 1 : 0;
  CStringArray programs;
  GetMenuPrograms(object, appsLayout, programs);
  CLogger* log = TerminalOperationsLogger();
  if (appsLayout) {
    AppsLaunchFiles(object, programs, files, log);
  } else {
    IcewmLaunchFiles(object, programs, files, log);
  }
  return 1;
}

// A dash becomes one underscore and an underscore becomes two, so "my-app_1" turns into
// "my_app__1". A second run would double the underscores again. False means the name has neither
// character and is untouched.
bool AliasToTerminalForm(std::string& name) {
  if (name.find_first_of("-_") == std::string::npos) return false;
  std::string out;
  for (char c : name) {
    if (c == '-') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  name = std::move(out);
  return true;
}

bool AliasFromTerminalForm(std::string& name) {
  if (name.find('_') == std::string::npos) return false;
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '_') {
      // Pairs are taken from the left and must be tested before the single underscore, or "__"
      // would turn into two dashes: "my_app__1" gives "my-app_1".
      out += name[i];
    } else if (i + 1 < name.size() && name[i + 1] == '_') {
      out += '_';
      ++i;
    } else {
      out += '-';
    }
  }
  name = std::move(out);
  return true;
}

void ConvertMenuAliases(CConfigurationTerminal& terminal, const std::string& folder, int recursive, int fromTerminal) {
  // One set serves the whole run, so a folder listed in two menus is converted once; a second pass
  // would convert its words again, "a_b" to "a__b".
  std::set<std::string> seen;
  ConvertFolder(terminal, folder, recursive, fromTerminal, seen);
}

void ConvertProgramAliases(CConfigurationTerminal& terminal, int appsLayout, int fromTerminal) {
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_INFO)) {
    log->InfoFormat("Converting program aliases (%s) for %s...", DirectionText(fromTerminal),
                    terminal.GetDisplayLabel().c_str());
  }
  CStringArray programs;
  GetMenuPrograms(terminal, appsLayout, programs);
  // Names below "apps" keep their spelling in both directions.
  if (appsLayout) return;
  // The loop runs over a copied list of names, so renaming variables in the tree does not disturb
  // it.
  for (const std::string& program : programs) {
    std::string renamed = program;
    if (!ConvertAlias(renamed, fromTerminal)) continue;
    if (log->IsEnabledFor(LOG_LEVEL_INFO)) {
      log->InfoFormat("Program alias has been converted: %s-->%s", program.c_str(), renamed.c_str());
    }
    RenameIcewmVariable(terminal, program, renamed);
  }
}
