/*
 * Loads the applications of a terminal's menu into rows, lets them be searched and edited, and
 * writes back what changed. The items live in CMenuModel and the rows point at the same items, so
 * an edit through a row is seen by both. LoadApplications fills both and ends in MarkLoaded, whose
 * copies let the save steps tell changed items from untouched ones. Two storage forms are handled:
 * "apps/<name>" namespaces when newMenu is set, "prog" lines under "icewm" otherwise.
 * CAppTemplateRows separately holds ready-made applications built from two fixed tables.
 */
#include "console/ui/rules/menumodel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/model/menuremoval.h"

namespace {

// Repeated blanks give empty words, and an empty text gives one empty word, so callers may read
// words[0] without checking the size.
std::vector<std::string> SplitOnBlanks(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

}  // namespace

// The type comes from the first word of the command only, matched as a part of it so that a path
// counts too: "/usr/bin/firefox %U" gives 6. The first table row that matches wins, and 0 means no
// known program.
int GetMenuAppType(const std::string& commandLine) {
  static const struct {
    const char* text;
    int type;
  } kTypes[] = {
      {"wfica", 2},     {"selfservice", 2},   {"rdesktop", 1},          {"vmware-view", 4}, {"--launch=WebBrowser", 4},
      {"firefox", 6},   {"google-chrome", 7}, {"xfreerdp", 9},          {"ssox", 10},       {"openkiosk", 11},
      {"jcontrol", 12}, {"zoiper", 13},       {"AppliDisSLBLinux", 14}, {"remmina", 8}};
  const std::string first = FirstWord(commandLine);
  for (const auto& row : kTypes)
    if (first.find(row.text) != std::string::npos) return row.type;
  return 0;
}

// Finds the connection file named in a command line: the second word after wfica, the third for
// remmina. "wfica /config/_template_ie.ica" gives "/config/_template_ie.ica". On false, path is
// left as it was.
bool GetMenuConnectionFile(const CMenuItem& item, std::string& path) {
  const int type = GetMenuAppType(item);
  // Type 2 also covers selfservice, which names no connection file and falls through to the final
  // false.
  if (type != 2 && type != 8) return false;
  const std::vector<std::string> words = SplitOnBlanks(item.Exec);
  if (words[0].find("wfica") != std::string::npos && words.size() >= 2) {
    path = words[1];
    return true;
  }
  if (words[0] == "remmina" && words.size() >= 3) {
    path = words[2];
    return true;
  }
  return false;
}

// The names of the menus that list the file, joined by ";" in menu order. This is how
// SaveApplications and IsUnchangedSinceLoad get an item's categories; the Categories field itself
// only records what was loaded or last written.
std::string GetMenuCategories(const CMenuContentArray& menus, const std::string& file) {
  std::string out;
  for (const CMenuContent& menu : menus) {
    if (std::find(menu.Entries.begin(), menu.Entries.end(), file) == menu.Entries.end()) continue;
    if (!out.empty()) out += ';';
    out += menu.Name;
  }
  return out;
}

// ---- CMenuModel ----

MenuItemPtr CMenuModel::Add(CMenuItem item) {
  m_items.push_back(std::make_shared<CMenuItem>(std::move(item)));
  return m_items.back();
}

bool CMenuModel::Remove(const CMenuItem* item) {
  // Items are matched by address, so a duplicate with equal contents is not removed in place of
  // the one meant.
  auto it = std::find_if(m_items.begin(), m_items.end(), [&](const MenuItemPtr& p) { return p.get() == item; });
  if (it == m_items.end()) return false;
  m_items.erase(it);
  return true;
}

void CMenuModel::Clear() { m_items.clear(); }

// ---- CAppMenuRows ----

int CAppMenuRows::AddItem(CMenuItem item) { return InsertItem(m_model.Add(std::move(item))); }

// The item goes into the model and a row for it is appended; the return value is the index of that
// row.
int CAppMenuRows::AddApplication(int system, const std::string& appUniqueId, const std::string& title,
                                 const std::string& icon, const std::string& exec,
                                 const std::vector<std::string>* lines, const std::string& file,
                                 const std::string& comment, const std::string& categories, int autostart, int shutdown,
                                 int reboot, int alwaysUp, int fallback, int kiosk, int kioskCapable) {
  return AddItem(CMenuItem(kMenuItemApplication, system, appUniqueId, title, icon, exec, lines, file, comment,
                           categories, autostart, shutdown, reboot, alwaysUp, fallback, kiosk, kioskCapable));
}

int CAppMenuRows::AddSeparatorItem() {
  // The label in the interface language serves as both identifier and title, so a search by
  // identifier can hit this row or the folder row. Code that wants applications must test
  // IsSpecialRow.
  const std::string text = GetLabelText(GetInterfaceLanguage(), 0, 12);
  return AddItem(CMenuItem(kMenuItemSeparator, 0, text, text, "", "", nullptr, "", "", "", 0, 0, 0, 0, 0, 0, 0));
}

int CAppMenuRows::AddFolderItem() {
  const std::string text = GetLabelText(GetInterfaceLanguage(), 0, 11);
  return AddItem(CMenuItem(kMenuItemFolder, 0, text, text, "", "", nullptr, "", "", "", 0, 0, 0, 0, 0, 0, 0));
}

// The copy keeps the identifier and file of its source until the caller changes them. It has a new
// address, so LoadedCopyOf finds nothing for it and a save treats it as a new application.
CMenuItem* CAppMenuRows::DuplicateItem(const CMenuItem* item) {
  if (item == nullptr) return nullptr;
  const int row = AddItem(*item);
  return GetMenuItem(row);
}

int CAppMenuRows::InsertItem(const MenuItemPtr& item) {
  m_rows.push_back(item);
  return Count() - 1;
}

bool CAppMenuRows::DeleteItem(int row) {
  if (row < 0 || row >= Count()) return false;
  // Only the owner mode removes the item from the model too; in another mode the row alone goes.
  // The model step comes first because it needs the pointer that the erased row holds.
  if (m_mode == kOwner) m_model.Remove(m_rows[row].get());
  m_rows.erase(m_rows.begin() + row);
  return true;
}

// The pointer is borrowed: the rows and the model keep the item alive, so it must not be freed or
// kept after the item is removed.
CMenuItem* CAppMenuRows::GetMenuItem(int row) const { return row >= 0 && row < Count() ? m_rows[row].get() : nullptr; }

int CAppMenuRows::IndexOf(const CMenuItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (m_rows[i].get() == item) return i;
  return -1;
}

int CAppMenuRows::FindIndexByAppUniqueID(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (m_rows[i]->AppUniqueID == id) return i;
  return -1;
}

// title is written only on a hit and keeps its old value otherwise.
CMenuItem* CAppMenuRows::FindByAppUniqueID(const std::string& id, std::string* title) const {
  CMenuItem* item = GetMenuItem(FindIndexByAppUniqueID(id));
  if (item && title) *title = item->Title;
  return item;
}

CMenuItem* CAppMenuRows::FindByFile(const std::string& file, std::string* title) const {
  for (const MenuItemPtr& p : m_rows) {
    if (p->File != file) continue;
    if (title) *title = p->Title;
    return p.get();
  }
  return nullptr;
}

std::string CAppMenuRows::GetAppUniqueID(const CMenuItem* item) const {
  // The pointer is looked up among the rows before it is read, so one that is no longer listed
  // gives kNotFound without being dereferenced.
  return IndexOf(item) < 0 ? kNotFound : item->AppUniqueID;
}

std::string CAppMenuRows::GetAppFile(const CMenuItem* item) const { return IndexOf(item) < 0 ? kNotFound : item->File; }

int CAppMenuRows::GetItemAppType(const CMenuItem* item) const {
  if (item == nullptr || item->Kind != kMenuItemApplication) return 0;
  return GetMenuAppType(*item);
}

bool CAppMenuRows::HasFile(const std::string& file) const { return FindByFile(file) != nullptr; }

// The row being edited is passed as exceptRow so that its own identifier does not count as taken;
// -1 checks every row.
BOOL CAppMenuRows::IsAppUniqueIDUsed(const std::string& appUniqueId, int exceptRow) const {
  for (int i = 0; i < Count(); ++i)
    if (i != exceptRow && m_rows[i]->AppUniqueID == appUniqueId) return TRUE;
  return FALSE;
}

// Appends exactly four words, in the order the "prog" line is written. The old-model save relies
// on the title being words[1]. For a missing row nothing is appended.
void CAppMenuRows::BuildProgLine(int row, CStringArray& words) const {
  const CMenuItem* item = GetMenuItem(row);
  if (item == nullptr) return;
  words.push_back("prog");
  words.push_back(item->Title);
  words.push_back(item->Icon);
  words.push_back(item->Exec);
}

// Gives the prefix with a number one above the highest in use: with "app3.desktop" and
// "app7.desktop" listed, the prefix "app" gives "app8.desktop". Gaps are not filled, and without a
// match the number is 1.
std::string CAppMenuRows::MakeUniqueFileName(const std::string& prefix) const {
  unsigned next = 1;
  const std::string suffix = ".desktop";
  for (const MenuItemPtr& p : m_rows) {
    const std::string& file = p->File;
    // The length test comes first so that prefix and suffix cannot overlap in a short name.
    if (file.size() < prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const unsigned k = static_cast<unsigned>(std::strtoul(file.c_str() + prefix.size(), nullptr, 10));
    // strtoul reads a sign too; only leading digits count.
    const bool digits = file.size() > prefix.size() && file[prefix.size()] >= '0' && file[prefix.size()] <= '9';
    if (digits && k >= next) next = k + 1;
  }
  return StrFormat("%s%u%s", prefix.c_str(), next, suffix.c_str());
}

bool CAppMenuRows::UpdateItem(int row, const std::string& appUniqueId, const std::string& title,
                              const std::string& icon, const std::string& exec, const std::string& file,
                              const std::string& comment, int autostart, int shutdown, int reboot, int alwaysUp,
                              int fallback, int kiosk, int kioskCapable) {
  CMenuItem* item = GetMenuItem(row);
  if (item == nullptr) return false;
  item->AppUniqueID = appUniqueId;
  item->Title = title;
  item->Icon = icon;
  item->Exec = exec;
  item->File = file;
  item->Comment = comment;
  // A throwaway item turns the seven flag values into bits, so the mapping stays in the CMenuItem
  // constructor alone.
  const CMenuItem flags(0, 0, "", "", "", "", nullptr, "", "", "", autostart, shutdown, reboot, alwaysUp, fallback,
                        kiosk, kioskCapable);
  const WORD seven = kMenuFlagAutostart | kMenuFlagShutdown | kMenuFlagReboot | kMenuFlagAlwaysUp | kMenuFlagFallback |
                     kMenuFlagKiosk | kMenuFlagKioskCapable;
  // Bits outside the seven survive an edit: 0x0021 with only shutdown set becomes 0x0020 | 0x0008
  // = 0x0028.
  item->Flags = static_cast<WORD>((item->Flags & ~seven) | flags.Flags);
  // The carried connection file belongs to the item as it was before its first edit, so it is
  // dropped here.
  item->Lines.clear();
  return true;
}

bool CAppMenuRows::SetItemFlag(int row, WORD bit) {
  CMenuItem* item = GetMenuItem(row);
  if (item == nullptr) return false;
  item->Flags |= bit;
  return true;
}

// At most one file is the kiosk application, so rows with another file lose the kiosk bit, and
// with it autostart, even where autostart had been set on its own.
void CAppMenuRows::SetKioskApplication(const std::string& file) {
  for (const MenuItemPtr& p : m_rows) {
    if (p->File == file)
      p->Flags |= kMenuFlagAutostart | kMenuFlagKiosk;
    else
      p->Flags &= static_cast<WORD>(~(kMenuFlagAutostart | kMenuFlagKiosk));
  }
}

std::array<std::string, 5> CAppMenuRows::Marks(int row) const {
  std::array<std::string, 5> marks;
  const CMenuItem* item = GetMenuItem(row);
  if (item == nullptr) return marks;
  // The order of these bits fixes the order of the marks returned; a missing row gives five empty
  // texts.
  const WORD bits[5] = {kMenuFlagAutostart, kMenuFlagShutdown, kMenuFlagReboot, kMenuFlagAlwaysUp, kMenuFlagKiosk};
  for (int i = 0; i < 5; ++i) marks[i] = (item->Flags & bits[i]) ? "*" : "";
  return marks;
}

// Rebuilds the rows as a filtered view of the model. The items are shared, not copied, and the
// command is searched as a whole, so a client name anywhere in it counts.
void CAppMenuRows::ListRemoteConnections() {
  m_rows.clear();
  for (const MenuItemPtr& p : m_model.Items()) {
    if (p->Exec.find("wfica") != std::string::npos || p->Exec.find("remmina") != std::string::npos ||
        p->Exec.find("xfreerdp") != std::string::npos)
      m_rows.push_back(p);
  }
}

// Replaces the model and the rows with what the terminal holds. The separator and folder items
// come first, so they take rows 0 and 1 and the applications follow. Earlier item pointers must
// not be used after this call.
void CAppMenuRows::LoadApplications(bool newMenu, const SystemByFileFunction& systemByFile,
                                    const CConfigurationObject& terminal, std::string& kioskFile) {
  kioskFile.clear();
  m_model.Clear();
  m_model.NextGeneration();
  m_rows.clear();
  AddSeparatorItem();
  AddFolderItem();
  CStringArray names;
  GetMenuPrograms(terminal, newMenu ? 1 : 0, names);
  for (const std::string& name : names) {
    if (newMenu) {
      const std::string ns = StrFormat("%s/%s", "apps", name.c_str());
      auto text = [&](const char* key) { return UnquoteValue(GetConfigValue(terminal, ns, key, 0)); };
      auto flag = [&](const char* key) { return IsTrue(GetConfigValue(terminal, ns, key, 0)) ? 1 : 0; };
      const std::string file = text("file");
      const int kiosk = flag("kiosk");
      // With several kiosk applications stored, the first one read is reported.
      if (kiosk && kioskFile.empty()) kioskFile = file;
      // The name of the namespace becomes the identifier, which is what leads a later save back to
      // "apps/<name>". Without a lookup function the application counts as not built in.
      AddApplication(systemByFile ? systemByFile(file) : 0, name, text("name"), text("icon"), text("exec"), nullptr,
                     file, text("comment"), text("categories"), flag("autostart"), flag("shutdown"), flag("reboot"),
                     flag("alwaysup"), flag("fallback"), kiosk, 0);
      continue;
    }
    CStringArray words;
    SplitWords(words, GetConfigValue(terminal, "icewm", name, 0), 0);
    // A program line needs "prog", a title, an icon and a command; a
    // shorter one cannot give an application and is passed over.
    if (words.size() < 4) continue;
    std::string exec = words[3];
    // The command is put together again from the fourth word on: "prog", "Terminal", "xterm",
    // "aterm", "-ls" gives "aterm -ls".
    for (size_t i = 4; i < words.size(); ++i) exec += " " + words[i];
    AddApplication(0, EncodeConfigName(name, 0), EncodeConfigName(words[1], 0), words[2], exec, nullptr, "", "", "", 0,
                   0, 0, 0, 0, 0, 0);
  }
  MarkLoaded();
}

// Takes the present rows as the state to compare with. The two lists run in parallel: a copy of
// the contents, and the address of the live item it came from, which is used for matching only.
void CAppMenuRows::MarkLoaded() {
  m_loaded.clear();
  m_loadedItems.clear();
  for (const MenuItemPtr& p : m_rows) {
    m_loaded.push_back(*p);
    m_loadedItems.push_back(p.get());
  }
  m_hasLoaded = true;
}

// Compares row by row at the same position, so a changed order counts as a change even when the
// items are the same. Before the first load nothing counts as unchanged.
bool CAppMenuRows::IsUnchangedSinceLoad(bool newMenu, const CMenuContentArray& menus) const {
  if (!m_hasLoaded || m_loaded.size() != m_rows.size()) return false;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const CMenuItem& a = *m_rows[i];
    const CMenuItem& b = m_loaded[i];
    if (a.Kind != b.Kind || a.System != b.System || a.AppUniqueID != b.AppUniqueID || a.Title != b.Title ||
        a.Icon != b.Icon || a.Exec != b.Exec || a.Flags != b.Flags || a.File != b.File || a.Comment != b.Comment)
      return false;
    // Categories are worked out from the menus, so editing a menu alone can make the list count as
    // changed. The old model stores no categories and skips this.
    if (newMenu && !IsSpecialRow(a) && GetMenuCategories(menus, a.File) != b.Categories) return false;
  }
  return true;
}

std::string CAppMenuRows::OldModelRefusal(const CMenuItem& item) {
  // The title is encoded (blanks become "_space_"); braces, quotes and
  // line breaks would still split or join the words of the line. The icon
  // is written as it stands, so a blank splits it too.
  auto bad = [](const std::string& text, bool blank) {
    for (char c : text)
      if (c == '{' || c == '}' || c == '"' || c == '\t' || c == '\n' || c == '\r' || (blank && c == ' ')) return true;
    return false;
  };
  if (item.Title.empty() || bad(item.Title, false))
    return StrFormat("invalid application title '%s'", item.Title.c_str());
  if (item.Icon.empty() || bad(item.Icon, true))
    return StrFormat("invalid icon '%s' of '%s'", item.Icon.c_str(), item.Title.c_str());
  // Blanks and quotes are allowed here because the command is the rest of the line, which the load
  // joins again from its words.
  if (item.Exec.empty() || item.Exec.find_first_of("{}\t\r\n") != std::string::npos)
    return StrFormat("invalid command line of '%s'", item.Title.c_str());
  if (item.AppUniqueID.empty()) return StrFormat("no identifier for '%s'", item.Title.c_str());
  return {};
}

// Brings the terminal's configuration in line with the rows, touching only what differs from the
// loaded state. False is returned only when an old-model application cannot be written as a line,
// with the reason in error if given; saving an unchanged list returns true.
bool CAppMenuRows::SaveApplications(bool newMenu, CConfigurationObject& terminal, const CMenuContentArray& menus,
                                    std::string* error) const {
  if (!newMenu) {
    // The rows are checked before the first write, so a refusal leaves the configuration as it
    // was.
    for (const MenuItemPtr& p : m_rows) {
      if (IsSpecialRow(*p)) continue;
      const std::string refusal = OldModelRefusal(*p);
      if (!refusal.empty()) {
        if (error) *error = refusal;
        return false;
      }
    }
  }
  if (IsUnchangedSinceLoad(newMenu, menus)) return true;
  CConfigTreeItem& tree = terminal.GetConfigTree();
  // The icewm variable of a program as the configuration names it: its
  // encoded identifier, or a name the load decoded to it.
  auto programVariable = [&](const std::string& id) -> std::string {
    // The direct name is tried first; the scan below finds a variable stored in another spelling
    // that decodes to the same identifier.
    if (tree.FindVariable("icewm", EncodeConfigName(id, 1))) return EncodeConfigName(id, 1);
    CStringArray names;
    tree.GetChildNames("icewm", names);
    for (const std::string& name : names) {
      CStringArray words;
      SplitWords(words, tree.GetVariableValueOrEmpty("icewm", name), 0);
      // The "prog" test keeps other icewm variables from being taken for a program, and so from
      // being removed or overwritten.
      if (EncodeConfigName(name, 0) == id && !words.empty() && words[0] == "prog") return name;
    }
    return std::string();
  };
  // The keys the load knew that no row keeps any more go.
  std::set<std::string> kept;
  // The identifier from the load is collected, not the present one: an application whose
  // identifier was edited still has its old key, and the removal below must not treat it as
  // deleted.
  for (const MenuItemPtr& p : m_rows)
    if (const CMenuItem* before = LoadedCopyOf(p.get()); before && !IsSpecialRow(*p)) kept.insert(before->AppUniqueID);
  for (const CMenuItem& before : m_loaded) {
    if (IsSpecialRow(before) || before.AppUniqueID.empty() || kept.count(before.AppUniqueID)) continue;
    if (newMenu) {
      if (CConfigTreeItem* apps = tree.FindNamespace("apps")) apps->RemoveChildNamespace(before.AppUniqueID);
    } else {
      const std::string name = programVariable(before.AppUniqueID);
      if (!name.empty()) tree.RemoveVariable("icewm", name);
    }
  }
  if (!newMenu) {
    // The cast gives null for an object that is not a CConfigurationTerminal, and the Firefox
    // marker is then left out.
    auto* term = dynamic_cast<CConfigurationTerminal*>(&terminal);
    for (int row = 0; row < Count(); ++row) {
      CStringArray words;
      BuildProgLine(row, words);
      if (term && !term->m_firefoxPrefsPending && std::find(words.begin(), words.end(), "firefox") != words.end())
        term->m_firefoxPrefsPending = 1;
      const CMenuItem& item = *m_rows[row];
      if (IsSpecialRow(item)) continue;
      // Only the title is encoded; icon and command go into the line as they stand, which is why
      // OldModelRefusal is stricter about blanks in the icon.
      words[1] = EncodeConfigName(words[1], 1);
      const std::string line = JoinWithBlanks(words);
      const std::string name = EncodeConfigName(item.AppUniqueID, 1);
      const CMenuItem* before = LoadedCopyOf(&item);
      // The stored variable is looked up by the identifier from the load, since the row may carry
      // a new one by now.
      const std::string storedName = before ? programVariable(before->AppUniqueID) : std::string();
      CConfigTreeItem* stored = storedName.empty() ? nullptr : tree.FindVariable("icewm", storedName);
      if (before && before->AppUniqueID == item.AppUniqueID && stored) {
        // In place, and only when the application changed: an unchanged
        // line stays as the terminal wrote it.
        const bool same = before->Title == item.Title && before->Icon == item.Icon && before->Exec == item.Exec;
        if (!same && stored->GetValue() != line) stored->SetValue(line);
        continue;
      }
      // The identifier changed, so the old variable goes before the line is written under the new
      // name; otherwise the application would be listed twice.
      if (stored) tree.RemoveVariable("icewm", storedName);
      tree.SetVariable("icewm", name, line);
    }
    return true;
  }
  // Keys of new applications: the first "app<n>" no other application
  // holds.
  std::set<std::string> used(kept);
  unsigned next = 1;
  // Hands out a new key on each call. With "app1" and "app3" kept and no other namespaces, two new
  // applications get "app2" and "app4". Handed-out keys join the used set, as their namespace
  // exists only once something is written to it.
  auto freeKey = [&]() {
    std::string key;
    do key = StrFormat("app%u", next++);
    while (used.count(key) || tree.FindNamespace("apps/" + key));
    used.insert(key);
    return key;
  };
  const struct {
    const char* key;
    WORD bit;
  } kFlags[] = {{"autostart", kMenuFlagAutostart}, {"shutdown", kMenuFlagShutdown}, {"reboot", kMenuFlagReboot},
                {"alwaysup", kMenuFlagAlwaysUp},   {"kiosk", kMenuFlagKiosk},       {"fallback", kMenuFlagFallback}};
  // New applications in the order of the two passes: system ones first.
  for (int pass = 0; pass < 2; ++pass) {
    for (const MenuItemPtr& p : m_rows) {
      // Pass 0 takes the items with a non-zero System value, pass 1 the rest; the separator and
      // folder rows are in neither. The order decides which new application gets the lower key.
      if (IsSpecialRow(*p) || (pass == 0) != (p->System != 0)) continue;
      const CMenuItem* before = LoadedCopyOf(p.get());
      const std::string categories = GetMenuCategories(menus, p->File);
      // A loaded application stays in its namespace even if its identifier was edited in the row.
      // freeKey runs only for a new one, so no number is used up for the others.
      const std::string ns = StrFormat("%s/%s", "apps", before ? before->AppUniqueID.c_str() : freeKey().c_str());
      auto set = [&](const char* key, const std::string& value) {
        SetConfigValue(terminal, ns, key, ToConfigValue(value));
      };
      // A text key: written when new or changed; an optional one that
      // became empty goes.
      auto text = [&](const char* key, const std::string& value, const std::string* old, bool optional) {
        // For a new item old is null, so the value gets past this test and is written even when
        // empty, unless the key is optional.
        if (old && *old == value) return;
        if (optional && value.empty()) {
          if (old) tree.RemoveVariable(ns, key);
          return;
        }
        set(key, value);
      };
      // name, file and categories are not optional: an emptied value is written as empty instead
      // of the key being removed.
      text("name", p->Title, before ? &before->Title : nullptr, false);
      text("icon", p->Icon, before ? &before->Icon : nullptr, true);
      text("exec", p->Exec, before ? &before->Exec : nullptr, true);
      text("file", p->File, before ? &before->File : nullptr, false);
      text("comment", p->Comment, before ? &before->Comment : nullptr, true);
      text("categories", categories, before ? &before->Categories : nullptr, false);
      // A new application gets all six flags written out, a loaded one just those that changed.
      // The kioskcapable bit is not in the table and so is not stored.
      for (const auto& f : kFlags)
        if (!before || (before->Flags & f.bit) != (p->Flags & f.bit))
          SetConfigValue(terminal, ns, f.key, (p->Flags & f.bit) ? "true" : "false");
      // What the configuration now holds for the next comparison.
      p->AppUniqueID = ns.substr(std::strlen("apps/"));
      // Kept on the item so that a later MarkLoaded copies the categories that were written.
      p->Categories = categories;
    }
  }
  return true;
}

// Matches by address, not by identifier, so the copy is found even after the identifier was
// edited. Null means the item was added since the load. The result points into m_loaded and is
// invalid after the next MarkLoaded.
const CMenuItem* CAppMenuRows::LoadedCopyOf(const CMenuItem* item) const {
  for (size_t i = 0; i < m_loadedItems.size(); ++i)
    if (m_loadedItems[i] == item) return &m_loaded[i];
  return nullptr;
}

// Sets a flag on the applications that an icewm variable lists by name. It belongs after
// LoadApplications, since words are matched against the rows already there and unknown words are
// passed over. With newMenu the flags were read with the applications, so there is nothing to do.
void CAppMenuRows::LoadFlagList(bool newMenu, const CConfigurationObject& terminal, const char* variable, WORD bit) {
  if (newMenu) return;
  CStringArray words;
  SplitWords(words, GetConfigValue(terminal, "icewm", variable, 0), 0);
  for (const std::string& word : words) {
    const int row = FindIndexByAppUniqueID(EncodeConfigName(word, 0));
    // The special rows are no applications, whatever their text.
    if (row >= 0 && !IsSpecialRow(*m_rows[row])) SetItemFlag(row, bit);
  }
  // The flags just read are part of the loaded state; without a new mark the next save would take
  // them for edits.
  MarkLoaded();
}

// Updates the list behind one flag word by word. If "a" and "b" were flagged at load, "b" and "c"
// are now, and the text is "a x b", then "a" goes, the unknown "x" stays and "c" is appended: "x b
// c".
void CAppMenuRows::SaveFlagList(bool newMenu, CConfigurationObject& terminal, const char* variable, WORD bit) const {
  if (newMenu) return;
  // The identifiers (as written) flagged when the list was loaded, and now.
  auto flagged = [bit](const CMenuItem& item) { return (item.Flags & bit) && !IsSpecialRow(item); };
  CStringArray before, after;
  for (const CMenuItem& item : m_loaded)
    if (flagged(item)) before.push_back(EncodeConfigName(item.AppUniqueID, 1));
  for (const MenuItemPtr& p : m_rows)
    if (flagged(*p)) after.push_back(EncodeConfigName(p->AppUniqueID, 1));
  // An unchanged list stays as it is written, repeated words and all.
  if (m_hasLoaded && before == after) return;
  auto has = [](const CStringArray& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  // Only the words of the applications whose flag changed are removed or
  // added; every other part of the text (words that name no application,
  // braces, repeated blanks) stays as it stands.
  const std::string text = GetConfigValue(terminal, "icewm", variable, 0);
  CStringArraySplit tokens(text, ' ');
  CStringArray kept;
  for (const std::string& token : tokens) {
    // Decoding and encoding again brings a word to the one spelling the two identifier lists use,
    // so a word written differently still matches.
    const std::string id = EncodeConfigName(EncodeConfigName(token, 0), 1);
    if (!token.empty() && has(before, id) && !has(after, id)) continue;
    kept.push_back(token);
  }
  // A lone empty token would put a blank in front of the first identifier added.
  if (kept.size() == 1 && kept[0].empty()) kept.clear();
  for (const std::string& id : after) {
    bool present = false;
    // Words that were already in the text are not added a second time, even if their flag was set
    // only now.
    for (const std::string& token : kept) present = present || EncodeConfigName(EncodeConfigName(token, 0), 1) == id;
    if (!present) kept.push_back(id);
  }
  std::string value;
  for (size_t i = 0; i < kept.size(); ++i) value += (i ? " " : "") + kept[i];
  SetConfigValue(terminal, "icewm", variable, value);
}

// ---- templates ----

const std::vector<CAppTemplateRow>& NewModelAppTemplates() {
  // Built on the first call and shared from then on, so the returned reference stays valid. Titles
  // and comments are label numbers, turned into text by FillTemplates in the language asked for.
  static const std::vector<CAppTemplateRow> rows = {
      {"exo-terminal-emulator.desktop", 489, 0, "exo-open --launch=TerminalEmulator", "utilities-terminal",
       "ZazOD-Toplevel", 1, 0, 0, 0, 0, 0, 0},
      {"exo-web-browser.desktop", 490, 0, "exo-open --launch=WebBrowser", "", "ZazOD-Toplevel", 1, 0, 0, 0, 0, 0, 0},
      {"zazod-reboot.desktop", 492, 0, "sudo reboot", "system-reboot", "ZazOD-Toplevel", 1, 0, 0, 0, 0, 0, 0},
      {"zazod-poweroff.desktop", 493, 0, "sudo poweroff", "system-shutdown", "ZazOD-Toplevel", 1, 0, 0, 0, 0, 0, 0},
      {"firefox.desktop", 494, 495, "/usr/bin/firefox %U", "/opt/firefox/browser/icons/mozicon128.png",
       "ZazOD-Toplevel", 0, 1, 0, 0, 0, 0, 0},
      {"google-chrome.desktop", 496, 497, "/opt/google/chrome/google-chrome %U",
       "/opt/google/chrome/product_logo_32.xpm", "ZazOD-Toplevel", 0, 1, 0, 0, 0, 0, 0},
      {"selfservice.desktop", 500, 0, "/opt/Citrix/ICAClient/selfservice --icaroot /opt/Citrix/ICAClient",
       "/opt/Citrix/ICAClient/icons/manager.png", "ZazOD-Toplevel", 0, 1, 0, 0, 0, 0, 0},
      {"vmware-view.desktop", 503, 504, "vmware-view", "/usr/lib/vmware/icons/linux_view_128x.png", "ZazOD-Toplevel", 0,
       1, 1, 0, 0, 0, 0},
      {"ssox.desktop", 507, 508, "/opt/ssox/SessionManager32", "/opt/ssox/icons/ssox-icone.png", "", 0, 1, 1, 1, 0, 0,
       0},
      {"openkiosk.desktop", 509, 510, "/usr/bin/openkiosk %U", "/opt/openkiosk/icons/mozicon128.png", "", 0, 1, 1, 1, 0,
       0, 0},
      {"jcontrol.desktop", 511, 512, "/opt/java/jre1.8.0_73/bin/jcontrol",
       "/opt/java/jre1.8.0_73/lib/desktop/icons/hicolor/48x48/apps/sun-jcontrol.png", "", 0, 0, 0, 0, 0, 0, 0},
      {"zoiper.desktop", 513, 514, "/usr/bin/zoiper", "/usr/share/pixmaps/zoiper.png", "ZazOD-Toplevel", 0, 0, 0, 0, 0,
       0, 0},
      {"applidisslb.desktop", 515, 516, "/opt/Systancia/AppliDisSLB/AppliDisSLBLinux",
       "/opt/Systancia/AppliDisSLB/pixmap/Systancia.png", "ZazOD-Toplevel", 0, 1, 0, 0, 0, 0, 0},
      {"templateapp.desktop", 487, 488, "/application/path/my.bin", "/application/path/my.png", "ZazOD-Toplevel", 0, 0,
       0, 0, 0, 0, 0},
  };
  return rows;
}

const std::vector<std::string>& OldModelAppTemplateTexts() {
  // Four parts split at ";": identifier, title, icon and command. A further ";" inside a part
  // would make FillTemplates pass the row over. The positions matter too, because kIcaNames refers
  // to rows 3, 5 and 6.
  static const std::vector<std::string> rows = {
      "Application_generique;<TitleApp>;<ImageFile>;</command/line>",
      "Firefox;Firefox;/pkg/firefox/firefox/icons/mozicon16.xpm;firefox",
      "VMware-View;<TitleApp>;/pkg/vview/share/pixmaps/vmware-view.xpm;vmware-view -s https://<VMwareHost> -u "
      "<username> --rdesktopOptions=\"-g1024x768 -a16\" -q -n \"Windows Seven\"",
      "Internet_Explorer;ie;ie;wfica /config/_template_ie.ica",
      "Information;Information;support;support",
      "Application_Publiee_ICA;Application_Publiee_ICA;citrix;wfica /config/_template_pubapp.ica",
      "Bureau_Publie_ICA;Bureau_Publie_ICA;citrix;wfica /config/_template_pubdesktop.ica",
      "Application_ICA_depuis_un_fichier_local;Application_ICA_From_File;citrix;wfica /config/_app_ica_from_file.ica",
      "Connexion_RDP;Connexion_RDP;rdp;rdesktop -f -N -a16 -u <UserName> <HostName>",
      "Connexion_VNC;Connexion_VNC;vnc;vncviewer",
      "Emulation_3270;Emulation_3270;xterm;X3270",
      "Terminal_aterm;terminal;xterm;aterm",
      "Emulation_vt;Emulation_vt;terminal;xtelnet -tn vt220 <HostName>",
      "Connexion_5250;Connexion_5250;tn5250;xt5250 <HostName>",
  };
  return rows;
}

// The name fills two places: "IE" gives "Address=IE" and "InitialProgram=#IE". The other lines are
// the same for each template.
std::vector<std::string> IcaTemplateLines(const std::string& name) {
  return {"[WFClient]",
          "Version=2",
          "HttpBrowserAddress=BrowserAddress:80",
          "",
          "[ApplicationServers]",
          "APP=",
          "",
          "[APP]",
          "BrowserProtocol=HTTPonTCP",
          "ClientAudio=On",
          "AudioBandwidthLimit=2",
          "Compress=On",
          "TWIMode=On",
          "DesiredColor=4",
          "TransportDriver=TCP/IP",
          "WinstationDriver=ICA 3.0",
          "Address=" + name,
          "InitialProgram=#" + name};
}

int IsKioskCapableFile(const std::string& file) {
  // The file name must match exactly; a file that is in no template counts as not capable.
  for (const CAppTemplateRow& row : NewModelAppTemplates())
    if (file == row.file) return row.kioskCapable;
  return 0;
}

// Appends the templates of one model to the rows already held. The new model takes its texts from
// labels and has no identifiers yet; the old one splits its fixed lines and attaches connection
// file lines to three of them.
void CAppTemplateRows::FillTemplates(bool newMenu, WORD language) {
  if (newMenu) {
    for (const CAppTemplateRow& r : NewModelAppTemplates()) {
      AddTemplate(CMenuItem(kMenuItemApplication, r.system, "", GetLabelText(language, 0, r.titleLabel), r.icon, r.exec,
                            nullptr, r.file, r.commentLabel ? GetLabelText(language, 0, r.commentLabel) : "",
                            r.categories, r.autostart, r.powerOff, r.reboot, r.alwaysUp, 0, r.kiosk, r.kioskCapable));
    }
    return;
  }
  // The first number is a position in OldModelAppTemplateTexts, so inserting a row there means
  // adjusting these numbers.
  static const std::pair<int, const char*> kIcaNames[] = {{3, "IE"}, {5, "MY_APP"}, {6, "MY_DESKTOP"}};
  const auto& texts = OldModelAppTemplateTexts();
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      const size_t end = texts[i].find(';', start);
      parts.push_back(texts[i].substr(start, end == std::string::npos ? std::string::npos : end - start));
      // Leaving the loop only after the push keeps the last part, which has no ";" behind it.
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (parts.size() != 4) continue;
    std::vector<std::string> lines;
    for (const auto& [row, name] : kIcaNames)
      if (row == i) lines = IcaTemplateLines(name);
    // The item copies the lines, so handing over a pointer to this loop's local vector is enough.
    AddTemplate(CMenuItem(kMenuItemApplication, 0, parts[0], parts[1], parts[2], parts[3],
                          lines.empty() ? nullptr : &lines, "", "", "", 0, 0, 0, 0, 0, 0, 0));
  }
}

int CAppTemplateRows::AddTemplate(CMenuItem item) {
  // Whatever kind the caller set, a template is an application. The rows own their templates.
  item.Kind = kMenuItemApplication;
  m_rows.push_back(std::make_unique<CMenuItem>(std::move(item)));
  return Count() - 1;
}

const CMenuItem* CAppTemplateRows::GetTemplate(int row) const {
  return row >= 0 && row < Count() ? m_rows[row].get() : nullptr;
}

// The text shown for a row: the title, or the identifier when the title is empty, with " (sys)"
// added for a built-in one. FindRowByText compares against this same text, so the suffix must be
// part of what it is given.
std::string CAppTemplateRows::RowText(int row) const {
  const CMenuItem* item = GetTemplate(row);
  if (item == nullptr) return {};
  std::string text = item->Title.empty() ? item->AppUniqueID : item->Title;
  if (item->System) text += " (sys)";
  return text;
}

const CMenuItem* CAppTemplateRows::FindTemplateByFile(const std::string& file) const {
  for (const auto& p : m_rows)
    if (p->File == file) return p.get();
  return nullptr;
}

// Without a match file keeps the value the caller gave it; with several equal titles the last one
// decides.
void CAppTemplateRows::GetFileByTitle(const std::string& title, std::string& file) const {
  for (const auto& p : m_rows)
    if (p->Title == title) file = p->File;
}

void CAppTemplateRows::GetTitleByFile(const std::string& file, std::string& title) const {
  for (const auto& p : m_rows)
    if (p->File == file) title = p->Title;
}

int CAppTemplateRows::FindRowByText(const std::string& text) const {
  for (int i = 0; i < Count(); ++i)
    if (RowText(i) == text) return i;
  return -1;
}

// Titles are appended, so the caller's earlier entries stay.
void CAppTemplateRows::GetKioskCapableTitles(CStringArray& titles) const {
  for (const auto& p : m_rows)
    if (p->Flags & kMenuFlagKioskCapable) titles.push_back(p->Title);
}

// An unknown file gives 0, the same value LoadApplications uses when it has no lookup.
int CAppTemplateRows::GetSystemByFile(const std::string& file) const {
  const CMenuItem* item = FindTemplateByFile(file);
  return item ? item->System : 0;
}
