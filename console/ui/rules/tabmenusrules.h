// What the Menus page of a Linux terminal reads and writes, without its
// window: the template list, the application list (owner of the records of
// the container's menu model), the start menu, the quick-launch list (older
// layout) or desktop icons (newer layout), zero-client mode with its kiosk
// application, and the duplicated desktop icons. The page shows these and
// calls the operations below from its buttons and drops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/menutree.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// The newer layout allows this many desktop icons; the older one no limit.
inline constexpr size_t kMaxDesktopIcons = 5;

struct CTabMenusForm {
  bool zeroClient = false;
  std::string kioskTitle;  // the zero-client box's selected text; "" none
  bool duplicateIcons = false;
  bool operator==(const CTabMenusForm&) const = default;
};

class CTabMenusRules {
 public:
  // With lists of its own (owner of the model's records).
  explicit CTabMenusRules(CMenuModel& model);
  // Over the lists of the page's controls (the application list in owner
  // mode).
  CTabMenusRules(CAppTemplateRows& templates, CAppMenuRows& apps) { UseLists(templates, apps); }
  // Without lists until the page has made its controls and gives their
  // lists with UseLists; no verb runs before.
  CTabMenusRules() = default;
  void UseLists(CAppTemplateRows& templates, CAppMenuRows& apps) {
    m_templates = &templates;
    m_apps = &apps;
  }

  // Empties every list and lets go of the records; the form of no
  // terminal.
  void Reset(CTabMenusForm& form);
  // Reads the terminal; the form the controls show. A start-menu entry of
  // the newer layout that the list lacks is left out and, when markMissing
  // is set, recorded on the terminal (SetError); either way
  // Tree().ErrorTitle() and ErrorDetails() tell of it until the next load.
  // An older-layout program the list lacks is only noted in LoadNotes().
  void Load(CTabMenusForm& form, CConfigurationTerminal& terminal, WORD language, bool markMissing = true);
  // The same with the language and the flag the page set last (English
  // and set, until it does): the page template's load.
  void Load(CTabMenusForm& form, CConfigurationTerminal& terminal) { Load(form, terminal, m_language, m_markMissing); }
  void SetLoadInputs(WORD language, bool markMissing) {
    m_language = language;
    m_markMissing = markMissing;
  }
  // The form of the last load or store.
  const CTabMenusForm& Loaded() const { return m_loaded; }
  // Lines for the log about the last load: entries passed over, and the
  // lists too long to read whole.
  std::vector<std::string> LoadNotes() const;
  // The text that tells the user a list was too long to read whole and
  // stays as stored; "" when none was.
  std::string LimitMessage() const;
  // Writes the lists and the form back in the order the categories need
  // (start menu before applications); a check box only when it differs
  // from `loaded`. The result's notStored says why nothing was written (a
  // row the older layout cannot hold).
  CTabStoreResult Store(CConfigurationTerminal& terminal, const CTabMenusForm& loaded, const CTabMenusForm& current);

  // The page calls this after every edit of the menu or the quick-launch
  // list; a store without one (and without a change of the applications)
  // leaves them as they are in the configuration. With one, only a list
  // whose words differ from the loaded ones is written, and words the page
  // does not show stay; a list too long to read whole is never written.
  void MarkListsChanged() { m_listsChanged = true; }
  bool NewMenu() const { return m_newMenu; }
  CAppTemplateRows& Templates() { return *m_templates; }
  CAppMenuRows& Apps() { return *m_apps; }
  CMenuTree& Tree() { return m_tree; }
  std::vector<CMenuItem*>& QuickLaunch() { return m_quick; }
  // The titles the zero-client box offers.
  CStringArray KioskTitles() const;

  // A copy of the template as a new application; a generic or RDP template
  // gets a desktop file of its own when assignFile is set. The new row.
  int AddFromTemplate(const CMenuItem& templ, bool assignFile, WORD language);
  // A node for the record at the selection (see CMenuTree::AddAtSelection).
  CMenuTreeNode* AddStartupMenu(const CMenuTreeNode* selected, CMenuItem* item);
  // False when the list already holds the application or (newer layout)
  // holds the most icons it may.
  bool CanAddToQuickLaunch(const CMenuItem* item) const;
  bool AddToQuickLaunch(CMenuItem* item);
  // Removes the application from the menu, the quick-launch list and the
  // list itself; the terminal path of its connection file (whose mirror the
  // caller deletes) or "".
  std::string DeleteApplication(int row);
  // Renames the application's menu nodes (its quick-launch rows show the
  // record's title).
  void RenameApplication(const CMenuItem* item, const std::string& title);

 private:
  std::unique_ptr<CAppTemplateRows> m_ownTemplates;
  std::unique_ptr<CAppMenuRows> m_ownApps;
  CAppTemplateRows* m_templates = nullptr;
  CAppMenuRows* m_apps = nullptr;
  CMenuTree m_tree;
  std::vector<CMenuTree::Write> m_loadedMenu;
  std::vector<CMenuItem*> m_quick;
  CWordSlots m_quickSlots;
  std::string m_terminalName;
  bool m_newMenu = false;
  bool m_listsChanged = false;
  CTabMenusForm m_loaded;
  WORD m_language = kLanguageEnglish;
  bool m_markMissing = true;
};

// The general application dialog's values for a row, and its answer back
// into the row and the terminal (the kiosk box of the older layout, the
// kiosk login kept as a hash, the browser zoom). The login is never logged.
struct CApplicationEdit {
  CApplicationValues values;
  bool kioskOffered = false;
};
CApplicationEdit ApplicationEditFor(const CAppMenuRows& apps, int row, bool newMenu,
                                    const CConfigurationObject& terminal);
void ApplyApplicationEdit(CAppMenuRows& apps, int row, bool newMenu, const CApplicationEdit& edit,
                          CConfigurationObject& terminal);

// The editor an application opens in. From the Menus page: in the older
// layout the ICA, VMware View and RDP editors (Advanced: the ICA file as
// text, the general dialog for the others), in the newer one the RDP
// editor for rdesktop and the general dialog for the rest. From the Remote
// connections page: ICA for wfica, RDP for Remmina and FreeRDP, nothing
// for other types.
enum class AppEditor { General, Ica, IcaFile, VMwareView, Rdp, Unsupported };
AppEditor MenusPageEditor(bool newMenu, int type, bool advanced);
AppEditor ConnectionEditor(int type);

// What a remote application editor answers.
struct CRemoteAppAnswer {
  std::string title;
  std::string commandLine;
  int autostart = 0, alwaysUp = 0, powerOff = 0, reboot = 0;
};
// Writes the answer into the row. The identifier stays (a new connection
// of the Remote connections page, which has none, takes its title; an RDP
// row of that page without an icon gets "rdp"); from the Menus page the
// ICA and VMware View editors leave no desktop file or comment. Fallback,
// kiosk and kiosk-capable, which no editor shows, stay.
void ApplyRemoteAppAnswer(CAppMenuRows& apps, int row, AppEditor editor, bool fromConnections,
                          const CRemoteAppAnswer& answer);
// The command line of a new connection of the Remote connections page:
// "wfica {0}" (ICA, 2) or "xfreerdp" (RDP, 9); "" for any other type.
std::string NewConnectionCommand(int type);

// A folder name: letters, digits, blank, '-' and '_' only (empty allowed).
// "" when good, else the message that says so.
std::string CheckFolderName(const std::string& name, WORD language);

// Dialog 137 (folder properties) and its controls.
enum GroupPropertiesId { IDC_FOLDER_NAME = 1035, IDC_FOLDER_NAME_LABEL = 1180 };

// Dialog 147 and its controls.
enum TabMenusId {
  IDC_MENUS_TREE = 1166,
  IDC_MENUS_ADD_TEMPLATE = 1170,
  IDC_MENUS_DELETE_APP = 1172,
  IDC_MENUS_EDIT_APP = 1175,
  IDC_MENUS_NODE_UP = 1178,
  IDC_MENUS_NODE_DOWN = 1182,
  IDC_MENUS_QUICK_UP = 1188,
  IDC_MENUS_QUICK_DOWN = 1191,
  IDC_MENUS_NODE_DELETE = 1194,
  IDC_MENUS_NODE_RENAME = 1195,
  IDC_MENUS_DEFAULT_MENU = 1196,
  IDC_MENUS_QUICK_DELETE = 1199,
  IDC_MENUS_ADVANCED = 1204,
  IDC_MENUS_TEMPLATES = 1206,
  IDC_MENUS_QUICK = 1210,
  IDC_MENUS_APPS = 1213,
  IDC_MENUS_COPY_APP = 1216,
  IDC_MENUS_TEMPLATES_LABEL = 1273,
  IDC_MENUS_APPS_LABEL = 1274,
  IDC_MENUS_TREE_LABEL = 1275,
  IDC_MENUS_QUICK_LABEL = 1276,
  IDC_MENUS_HELP = 1459,
  IDC_MENUS_DUPLICATE_ICONS = 1622,
  IDC_MENUS_ZERO_CLIENT = 1750,
  IDC_MENUS_ZERO_CLIENT_APP = 1753,
};

const std::vector<DialogItemLabel>& TabMenusCaptionRows();
