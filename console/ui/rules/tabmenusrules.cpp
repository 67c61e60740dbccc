/*
 * Moves the Menus page's data between a terminal's configuration and three in-memory lists:
 * applications, the menu tree and the quick-launch pointers. Load resets everything, fills the
 * lists in dependency order and keeps snapshots of the form and the menu; Store compares against
 * those to decide what to write, then takes new ones. The tree and the quick-launch list refer to
 * records held by the application rows, so an application leaves those two before its row is
 * deleted. The layout flag read at load steers nearly every later step. The free functions at the
 * end turn a row into dialog values and dialog answers back into a row.
 */
#include "console/ui/rules/tabmenusrules.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "commonlib/base/strformat.h"
#include "commonlib/base64text.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/operations/remotecommands.h"
#include "console/ui/rules/tabdialogrules.h"

// The raw pointers are what the other methods use; here they point into the two owned lists. The
// owning members are declared before them in the class, so they are already built when get() runs.
CTabMenusRules::CTabMenusRules(CMenuModel& model)
    : m_ownTemplates(std::make_unique<CAppTemplateRows>()),
      m_ownApps(std::make_unique<CAppMenuRows>(model, CAppMenuRows::kOwner)),
      m_templates(m_ownTemplates.get()),
      m_apps(m_ownApps.get()) {}

// The tree and m_quick let go of their record pointers before the rows and the model are cleared,
// so neither is left holding a dead record. The load snapshots are not touched here; Load replaces
// them.
void CTabMenusRules::Reset(CTabMenusForm& form) {
  form = CTabMenusForm();
  m_templates->DeleteAllTemplates();
  m_tree.ClearMenu();
  m_quick.clear();
  m_apps->ClearRows();
  m_apps->Model().Clear();
  m_apps->Model().NextGeneration();
}

// The order matters: the layout flag decides how each list is read, the templates must be there
// for the lookup by file that LoadApplications makes, and startup, always-up, menu and quick
// launch all work on the application rows.
void CTabMenusRules::Load(CTabMenusForm& form, CConfigurationTerminal& terminal, WORD language, bool markMissing) {
  Reset(form);
  m_newMenu = UsesAppsMenuLayout(terminal);
  m_templates->FillTemplates(m_newMenu, language);
  std::string kioskFile;
  m_apps->LoadApplications(
      m_newMenu, [this](const std::string& file) { return m_templates->GetSystemByFile(file); }, terminal, kioskFile);
  if (!kioskFile.empty()) {
    std::string title;
    m_templates->GetTitleByFile(kioskFile, title);
    // A box entry is matched by prefix, and the first hit wins: the title "Browser" selects an
    // offered "Browser (kiosk)". The test for an empty title is needed because an empty prefix
    // would match the first entry.
    for (const std::string& offered : KioskTitles())
      if (!title.empty() && offered.compare(0, title.size(), title) == 0) {
        form.kioskTitle = offered;
        break;
      }
  }
  form.zeroClient = IsCheckValueSet(GetConfigValue(terminal, "icewm", "zeroclientmode", 0));
  m_apps->LoadStartup(m_newMenu, terminal);
  m_apps->LoadAlwaysUp(m_newMenu, terminal);
  m_apps->MarkLoaded();
  m_tree.LoadMenu(m_newMenu, terminal, *m_apps);
  if (markMissing && !m_tree.ErrorTitle().empty())
    terminal.SetError(m_tree.ErrorTitle().c_str(), m_tree.ErrorDetails().c_str());
  // Records what the tree would write right after loading. Store compares with this rather than
  // with the raw configuration, so differences that come from reading alone do not count as an
  // edit.
  m_loadedMenu = m_tree.Writes(m_newMenu, *m_apps);
  m_quick = LoadQuickLaunch(m_newMenu, terminal, *m_apps, &m_quickSlots);
  m_terminalName = terminal.GetName();
  form.duplicateIcons = IsCheckValueSet(GetConfigValue(terminal, "icewm", "desktopiconsduplicate", 0));
  m_loaded = form;
  m_listsChanged = false;
}

// The caller passes the form to compare with, while the lists are compared with the snapshots in
// this object. The snapshots move forward only at the end, so after a refusal the edits still
// count as unsaved.
CTabStoreResult CTabMenusRules::Store(CConfigurationTerminal& terminal, const CTabMenusForm& loaded,
                                      const CTabMenusForm& form) {
  CTabStoreResult result;
  // Check first, so that a refused row leaves the configuration whole.
  if (!m_newMenu)
    for (int r = 0; r < m_apps->Count(); ++r)
      if (const CMenuItem* item = m_apps->GetMenuItem(r); item && !CAppMenuRows::IsSpecialRow(*item)) {
        const std::string refusal = CAppMenuRows::OldModelRefusal(*item);
        if (!refusal.empty()) {
          result.notStored = refusal;
          return result;
        }
      }
  if (form.zeroClient != loaded.zeroClient) {
    SetConfigValue(terminal, "icewm", "zeroclientmode", CheckStateToValue(form.zeroClient ? 1 : 0));
    result.written.emplace_back("icewm/zeroclientmode");
  }
  std::string kioskFile;
  // With nothing chosen in the zero-client box no application is touched.
  if (m_newMenu && form.zeroClient && ZeroClientKioskFile(*m_templates, form.kioskTitle, kioskFile)) {
    // An application missing from the list is copied from its template first, so that there is a
    // row to mark. Language 0 switches off the title comparison in AddFromTemplate, so a generic
    // template keeps the file name that is looked for here.
    if (!m_apps->HasFile(kioskFile))
      if (const CMenuItem* templ = m_templates->FindTemplateByFile(kioskFile)) AddFromTemplate(*templ, true, 0);
    m_apps->SetKioskApplication(kioskFile);
  }
  // Maps each category name to the files in it. One of the three branches below supplies it, and
  // SaveApplications needs it, so the menu is handled before the applications.
  CMenuContentArray contents;
  if (m_listsChanged && !m_tree.Truncated() && m_tree.Writes(m_newMenu, *m_apps) != m_loadedMenu) {
    m_tree.SaveMenu(m_newMenu, terminal, *m_apps, contents);
  } else if (m_tree.Truncated()) {
    // The menu was not read whole: the applications keep the categories
    // they were loaded with.
    for (int r = 0; r < m_apps->Count(); ++r) {
      const CMenuItem* item = m_apps->GetMenuItem(r);
      if (item == nullptr || CAppMenuRows::IsSpecialRow(*item)) continue;
      for (const std::string& name : CStringArraySplit(item->Categories.c_str(), ';')) {
        if (name.empty()) continue;
        // Categories are created at their first appearance. If a.desktop has "Office;Games" and
        // b.desktop has "Games", the result is Office with a.desktop, and Games with a.desktop and
        // b.desktop.
        auto menu =
            std::find_if(contents.begin(), contents.end(), [&](const CMenuContent& c) { return c.Name == name; });
        if (menu == contents.end()) menu = contents.insert(contents.end(), CMenuContent{name, {}});
        menu->Entries.push_back(item->File);
      }
    }
  } else {
    contents = m_tree.Contents(*m_apps);  // the categories the menu gives
  }
  if (m_listsChanged) SaveQuickLaunch(m_newMenu, terminal, *m_apps, m_quick, &m_quickSlots);
  m_apps->SaveStartup(m_newMenu, terminal);
  m_apps->SaveAlwaysUp(m_newMenu, terminal);
  std::string error;
  if (!m_apps->SaveApplications(m_newMenu, terminal, contents, &error)) {
    result.notStored = error;
    return result;
  }
  if (form.duplicateIcons != loaded.duplicateIcons) {
    SetConfigValue(terminal, "icewm", "desktopiconsduplicate", CheckStateToValue(form.duplicateIcons ? 1 : 0));
    result.written.emplace_back("icewm/desktopiconsduplicate");
  }
  m_loaded = form;
  m_listsChanged = false;
  m_apps->MarkLoaded();
  m_loadedMenu = m_tree.Writes(m_newMenu, *m_apps);
  // Only the slots are refreshed to match what is now stored; the returned list is dropped and
  // m_quick keeps its pointers.
  LoadQuickLaunch(m_newMenu, terminal, *m_apps, &m_quickSlots);
  return result;
}

std::vector<std::string> CTabMenusRules::LoadNotes() const {
  std::vector<std::string> notes;
  for (const std::string& line : m_tree.Skipped())
    notes.push_back(StrFormat("TabMenus: '%s': menu entry skipped: %s", m_terminalName.c_str(), line.c_str()));
  const std::string limit = LimitMessage();
  if (!limit.empty()) notes.push_back(StrFormat("TabMenus: '%s': %s", m_terminalName.c_str(), limit.c_str()));
  return notes;
}

// Both lists can be over the limit; the text then has two sentences separated by a line break.
std::string CTabMenusRules::LimitMessage() const {
  std::string text;
  auto add = [&](const char* list) {
    if (!text.empty()) text += "\n";
    text += StrFormat(
        "%s of '%s' has more than %u entries: the page shows the first %u and leaves the stored list "
        "as it is; changes to it are not stored.",
        list, m_terminalName.c_str(), static_cast<unsigned>(kMaxMenuListEntries),
        static_cast<unsigned>(kMaxMenuListEntries));
  };
  if (m_tree.Truncated()) add("The start menu");
  if (m_quickSlots.truncated) add(m_newMenu ? "The desktop list" : "The quick-launch list");
  return text;
}

// Empty in the older layout, which is why Load finds no kiosk title there.
CStringArray CTabMenusRules::KioskTitles() const {
  CStringArray titles;
  if (m_newMenu) m_templates->GetKioskCapableTitles(titles);
  return titles;
}

// The title is compared with label 487 in the given language, so that must be the language the
// templates were filled with. Otherwise the command decides, by its beginning only: "xfreerdp /f"
// gets a new "rdp" name, while "/usr/bin/xfreerdp" keeps the template's file.
int CTabMenusRules::AddFromTemplate(const CMenuItem& templ, bool assignFile, WORD language) {
  CMenuItem item = templ;
  if (assignFile) {
    if (language != 0 && item.Title == GetLabelText(language, 0, 487))
      item.File = m_apps->MakeUniqueFileName("app");
    else if (item.Exec.rfind("xfreerdp", 0) == 0)
      item.File = m_apps->MakeUniqueFileName("rdp");
  }
  return m_apps->AddItem(std::move(item));
}

CMenuTreeNode* CTabMenusRules::AddStartupMenu(const CMenuTreeNode* selected, CMenuItem* item) {
  if (item == nullptr) return nullptr;
  return m_tree.AddAtSelection(selected, item->Kind, item, item->Title, item->Icon);
}

// Duplicates are found by record, not by title, so two applications with the same title can both
// be added. In the newer layout a list of four still takes one more and a list of five refuses.
bool CTabMenusRules::CanAddToQuickLaunch(const CMenuItem* item) const {
  if (item == nullptr || item->Kind != kMenuItemApplication) return false;
  if (std::find(m_quick.begin(), m_quick.end(), item) != m_quick.end()) return false;
  return !m_newMenu || m_quick.size() < kMaxDesktopIcons;
}

bool CTabMenusRules::AddToQuickLaunch(CMenuItem* item) {
  if (!CanAddToQuickLaunch(item)) return false;
  m_quick.push_back(item);
  return true;
}

// The connection path is worked out first because the record is gone after DeleteItem. For type 8
// it is turned into a path in the configuration folder. A row without an application record
// deletes nothing and gives "".
std::string CTabMenusRules::DeleteApplication(int row) {
  CMenuItem* item = m_apps->GetMenuItem(row);
  if (item == nullptr || item->Kind != kMenuItemApplication) return std::string();
  std::string path;
  if (GetMenuConnectionFile(*item, path)) {
    if (GetMenuAppType(*item) == 8) {
      std::string inConfig;
      path = MakeConfigDirPath(inConfig, path);
    }
  } else {
    path.clear();
  }
  m_tree.DeleteApplication(item);
  m_quick.erase(std::remove(m_quick.begin(), m_quick.end(), item), m_quick.end());
  m_apps->DeleteItem(row);
  return path;
}

void CTabMenusRules::RenameApplication(const CMenuItem* item, const std::string& title) {
  m_tree.RenameApplication(item, title);
}

const std::vector<DialogItemLabel>& TabMenusCaptionRows() {
  static const std::vector<DialogItemLabel> rows = {
      {IDC_MENUS_ZERO_CLIENT, 467, 0},     {IDC_MENUS_TEMPLATES_LABEL, 468, 0}, {IDC_MENUS_ADD_TEMPLATE, 469, 0},
      {IDC_MENUS_APPS_LABEL, 470, 0},      {IDC_MENUS_DELETE_APP, 471, 0},      {IDC_MENUS_COPY_APP, 472, 0},
      {IDC_MENUS_EDIT_APP, 473, 0},        {IDC_MENUS_ADVANCED, 474, 0},        {IDC_MENUS_TREE_LABEL, 475, 0},
      {IDC_MENUS_NODE_UP, 476, 0},         {IDC_MENUS_NODE_DOWN, 477, 0},       {IDC_MENUS_NODE_DELETE, 478, 0},
      {IDC_MENUS_NODE_RENAME, 479, 0},     {IDC_MENUS_DEFAULT_MENU, 480, 0},    {IDC_MENUS_QUICK_LABEL, 481, 0},
      {IDC_MENUS_QUICK_UP, 482, 0},        {IDC_MENUS_QUICK_DOWN, 483, 0},      {IDC_MENUS_QUICK_DELETE, 484, 0},
      {IDC_MENUS_DUPLICATE_ICONS, 486, 0},
  };
  return rows;
}

CApplicationEdit ApplicationEditFor(const CAppMenuRows& apps, int row, bool newMenu,
                                    const CConfigurationObject& terminal) {
  CApplicationEdit edit;
  const CMenuItem* item = apps.GetMenuItem(row);
  if (item == nullptr) return edit;
  CApplicationValues& v = edit.values;
  v.m_strAlias = item->AppUniqueID;
  v.m_strTitle = item->Title;
  v.m_strIcon = item->Icon;
  v.m_strProgram = item->Exec;
  v.m_strFile = item->File;
  v.m_strComment = item->Comment;
  v.m_bStartup = (item->Flags & kMenuFlagAutostart) ? 1 : 0;
  v.m_bAlwaysUp = (item->Flags & kMenuFlagAlwaysUp) ? 1 : 0;
  v.m_bPowerOff = (item->Flags & kMenuFlagShutdown) ? 1 : 0;
  v.m_bReboot = (item->Flags & kMenuFlagReboot) ? 1 : 0;
  v.m_bFallback = (item->Flags & kMenuFlagFallback) ? 1 : 0;
  v.m_bKiosk = (item->Flags & kMenuFlagKiosk) ? 1 : 0;
  // The newer layout keeps kiosk mode on the application. The older one has a single terminal-wide
  // setting for Firefox, which replaces the value taken from the record's flag.
  if (newMenu) {
    edit.kioskOffered = (item->Flags & kMenuFlagKioskCapable) || IsKioskCapableFile(item->File);
  } else {
    edit.kioskOffered = item->Exec.find("firefox") != std::string::npos;
    if (edit.kioskOffered) v.m_bKiosk = GetConfigValue(terminal, "firefox", "kioskmode", 0) == "1" ? 1 : 0;
  }
  v.m_bKioskAvailable = edit.kioskOffered ? 1 : 0;
  if (item->File == "openkiosk.desktop") {
    v.m_bShowAdminLogin = 1;
    v.m_strAdminLogin = kAdminLoginNotChanged;
  }
  if (item->File == "google-chrome.desktop") {
    v.m_bShowZoom = 1;
    v.m_strZoomLevel = GetConfigValue(terminal, "chrome", "zoom_level", 0);
  }
  return edit;
}

void ApplyApplicationEdit(CAppMenuRows& apps, int row, bool newMenu, const CApplicationEdit& edit,
                          CConfigurationObject& terminal) {
  const CMenuItem* item = apps.GetMenuItem(row);
  if (item == nullptr) return;
  const CApplicationValues& v = edit.values;
  // The identifier can be edited only in the older layout; in the newer one the dialog's alias is
  // ignored.
  const std::string id = newMenu ? item->AppUniqueID : v.m_strAlias;
  // Without the kioskOffered test, saving any other program would overwrite the Firefox setting.
  if (!newMenu && edit.kioskOffered) SetConfigValue(terminal, "firefox", "kioskmode", v.m_bKiosk ? "1" : "0");
  // The dialog starts with a placeholder instead of the login. Getting it back means no change;
  // hashing it would replace the stored login.
  if (v.m_bShowAdminLogin && v.m_strAdminLogin != kAdminLoginNotChanged)
    SetConfigValue(terminal, "openkiosk", "adminlogin", Base64Md5Hex(v.m_strAdminLogin));
  if (v.m_bShowZoom) SetConfigValue(terminal, "chrome", "zoom_level", ToConfigValue(v.m_strZoomLevel));
  const int kioskCapable = (item->Flags & kMenuFlagKioskCapable) ? 1 : 0;
  // In the older layout the kiosk flag is passed through from the record, since the box was
  // written to the terminal setting above.
  apps.UpdateItem(row, id, v.m_strTitle, v.m_strIcon, v.m_strProgram, v.m_strFile, v.m_strComment, v.m_bStartup,
                  v.m_bPowerOff, v.m_bReboot, v.m_bAlwaysUp, v.m_bFallback,
                  newMenu ? v.m_bKiosk : ((item->Flags & kMenuFlagKiosk) ? 1 : 0), kioskCapable);
}

// Type 1 is tested before the layout because it has its own editor in both. Type 2 with advanced
// set gives IcaFile in the older layout but General in the newer one.
AppEditor MenusPageEditor(bool newMenu, int type, bool advanced) {
  if (type == 1) return advanced ? AppEditor::General : AppEditor::Rdp;
  if (newMenu) return AppEditor::General;
  if (type == 2) return advanced ? AppEditor::IcaFile : AppEditor::Ica;
  if (type == 4 && !advanced) return AppEditor::VMwareView;
  return AppEditor::General;
}

// RDP is type 8 or 9 here, whereas MenusPageEditor uses its RDP editor for type 1.
AppEditor ConnectionEditor(int type) {
  if (type == 2) return AppEditor::Ica;
  if (type == 8 || type == 9) return AppEditor::Rdp;
  return AppEditor::Unsupported;
}

void ApplyRemoteAppAnswer(CAppMenuRows& apps, int row, AppEditor editor, bool fromConnections,
                          const CRemoteAppAnswer& answer) {
  const CMenuItem* item = apps.GetMenuItem(row);
  if (item == nullptr) return;
  // An edit keeps the application's identifier (its key in the
  // configuration); only a new connection takes its title.
  const std::string id = fromConnections && item->AppUniqueID.empty() ? answer.title : item->AppUniqueID;
  std::string icon = item->Icon;
  if (fromConnections && editor == AppEditor::Rdp && icon.empty()) icon = "rdp";
  // An ICA answer from the Menus page clears file and comment; the same answer from the Remote
  // connections page keeps them.
  const bool keepFile = fromConnections || editor == AppEditor::Rdp;
  const std::string file = keepFile ? item->File : std::string();
  const std::string comment = keepFile ? item->Comment : std::string();
  // For VMware View both power flags are written as 0, whatever the answer holds.
  const bool powerFlags = editor != AppEditor::VMwareView;
  // The flags the editors do not show stay as they were.
  auto bit = [item](WORD flag) { return (item->Flags & flag) ? 1 : 0; };
  apps.UpdateItem(row, id, answer.title, icon, answer.commandLine, file, comment, answer.autostart,
                  powerFlags ? answer.powerOff : 0, powerFlags ? answer.reboot : 0, answer.alwaysUp,
                  bit(kMenuFlagFallback), bit(kMenuFlagKiosk), bit(kMenuFlagKioskCapable));
}

// Type 8 can be edited as RDP but has no starting command here.
std::string NewConnectionCommand(int type) {
  if (type == 2) return "wfica {0}";
  if (type == 9) return "xfreerdp";
  return std::string();
}

// The cast keeps isalnum defined for bytes above 127, and the 0x80 test refuses such bytes even if
// the locale calls them letters: "My-Apps_2" passes, "Büro" does not. Label 163 serves as the
// format string, so its text must fit one string argument.
std::string CheckFolderName(const std::string& name, WORD language) {
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80) continue;
    if (c == ' ' || c == '-' || c == '_') continue;
    const std::string allowed = GetLabelText(language, 0, 211);
    return StrFormat(GetLabelText(language, 0, 163).c_str(), allowed.c_str());
  }
  return std::string();
}
