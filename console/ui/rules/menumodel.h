// The menu model of a Linux terminal: every application, folder and
// separator of its desktop menus, and the rows of the lists that show them.
//
// Ownership: one CMenuModel per tab container holds the records of the
// selected terminal (shared pointers); the Menus page's list (owner mode)
// adds and removes records through it, the Remote connections page's list
// (viewer mode) only holds rows that point at the same records. A load
// replaces the records; a viewer refills from the model afterwards, and a
// record it still holds stays valid until it lets go.
//
// GUI-free; console/ui/listctrlappmenus.h puts the rows on a list control.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "console/ui/rules/applicationdlgrules.h"
#include "console/ui/rules/menuitem.h"

class CConfigurationObject;

using MenuItemPtr = std::shared_ptr<CMenuItem>;

// The application type of a command line: its first word (split on blanks)
// searched for the clients' names, first match wins; 0 when none.
int GetMenuAppType(const std::string& commandLine);
inline int GetMenuAppType(const CMenuItem& item) { return GetMenuAppType(item.Exec); }
// The connection file of an ICA (type 2) or Remmina (type 8) command line:
// the second word after a "wfica" first word, the third after "remmina".
bool GetMenuConnectionFile(const CMenuItem& item, std::string& path);

// One menu of the start menu as the menu tree hands it to a store: its name
// ("menu" for the root, else the folder name) and its entries in order.
struct CMenuContent {
  std::string Name;
  CStringArray Entries;
};
using CMenuContentArray = std::vector<CMenuContent>;
// The names of the menus holding the file, in order, joined by ";".
std::string GetMenuCategories(const CMenuContentArray& menus, const std::string& file);

// The records of one terminal's menus.
class CMenuModel {
 public:
  // Appends a record; the model owns it from now on.
  MenuItemPtr Add(CMenuItem item);
  // Removes the record; false when the model does not hold it.
  bool Remove(const CMenuItem* item);
  // Lets go of every record (lists still holding one keep it alive).
  void Clear();
  const std::vector<MenuItemPtr>& Items() const { return m_items; }
  // Counts the loads, so a view knows it must refill.
  unsigned Generation() const { return m_generation; }
  void NextGeneration() { ++m_generation; }

 private:
  std::vector<MenuItemPtr> m_items;
  unsigned m_generation = 0;
};

// What holds the menu model that the Menus and Remote connections pages
// share: their container. A page finds it through its tab container.
class CMenuModelOwner {
 public:
  virtual ~CMenuModelOwner() = default;
  virtual CMenuModel& GetMenuModel() = 0;
};

// What a template list tells a load: the System value of a desktop file.
using SystemByFileFunction = std::function<int(const std::string& file)>;

// The rows of the application list. In owner mode rows are created in and
// removed from the model; in viewer mode the rows only point at records.
class CAppMenuRows : public IAppUniqueIdList {
 public:
  enum Mode { kOwner = 0, kViewer = 1 };
  explicit CAppMenuRows(CMenuModel& model, Mode mode = kOwner) : m_model(model), m_mode(mode) {}

  static constexpr const char* kNotFound = "[AppUniqueID not found]";

  int Count() const { return static_cast<int>(m_rows.size()); }
  Mode GetMode() const { return m_mode; }
  CMenuModel& Model() const { return m_model; }

  // Rows; each returns the new row's index.
  int AddItem(CMenuItem item);
  int AddApplication(int system, const std::string& appUniqueId, const std::string& title, const std::string& icon,
                     const std::string& exec, const std::vector<std::string>* lines, const std::string& file,
                     const std::string& comment, const std::string& categories, int autostart, int shutdown, int reboot,
                     int alwaysUp, int fallback, int kiosk, int kioskCapable);
  // The two special rows; their identifier and title are the label texts
  // of the moment, but they are recognised by their kind.
  int AddSeparatorItem();
  int AddFolderItem();
  // A copy of the record (lines and the whole flag word included); null
  // when the item is null.
  CMenuItem* DuplicateItem(const CMenuItem* item);
  int InsertItem(const MenuItemPtr& item);
  // Owner mode: the record leaves the model too. False for a bad row.
  bool DeleteItem(int row);
  // Deletes the rows only.
  void ClearRows() { m_rows.clear(); }

  // Lookups: null, -1 or kNotFound when nothing matches.
  CMenuItem* GetMenuItem(int row) const;
  int IndexOf(const CMenuItem* item) const;
  int FindIndexByAppUniqueID(const std::string& id) const;
  CMenuItem* FindByAppUniqueID(const std::string& id, std::string* title = nullptr) const;
  CMenuItem* FindByFile(const std::string& file, std::string* title = nullptr) const;
  std::string GetAppUniqueID(const CMenuItem* item) const;
  std::string GetAppFile(const CMenuItem* item) const;
  int GetItemAppType(const CMenuItem* item) const;
  int GetItemAppTypeAt(int row) const { return GetItemAppType(GetMenuItem(row)); }
  bool HasFile(const std::string& file) const;
  BOOL IsAppUniqueIDUsed(const std::string& appUniqueId, int exceptRow) const override;
  static bool IsSpecialRow(const CMenuItem& item) {
    return item.Kind == kMenuItemSeparator || item.Kind == kMenuItemFolder;
  }

  // "prog", the title, the icon and the command line.
  void BuildProgLine(int row, CStringArray& words) const;
  // prefix + the first free number + ".desktop".
  std::string MakeUniqueFileName(const std::string& prefix) const;

  // Edits.
  bool UpdateItem(int row, const std::string& appUniqueId, const std::string& title, const std::string& icon,
                  const std::string& exec, const std::string& file, const std::string& comment, int autostart,
                  int shutdown, int reboot, int alwaysUp, int fallback, int kiosk, int kioskCapable);
  bool SetItemFlag(int row, WORD bit);
  // Autostart and kiosk for the rows of the file, neither for the others.
  void SetKioskApplication(const std::string& file);
  // The marks of columns 1 to 5 (autostart, shutdown, reboot, always up,
  // kiosk): "*" or "".
  std::array<std::string, 5> Marks(int row) const;

  // Viewer: the model's remote connections (wfica, remmina, xfreerdp).
  void ListRemoteConnections();

  // Loads and stores (the terminal's configuration tree).
  void LoadApplications(bool newMenu, const SystemByFileFunction& systemByFile, const CConfigurationObject& terminal,
                        std::string& kioskFile);
  // False, with the error text and nothing changed, when a row cannot be
  // written in the older layout (a title or icon that would read back as
  // other words). An application keeps its key (its namespace under "apps",
  // its icewm variable) and only the keys whose value changed are written;
  // a new application gets the first free "app<n>" (newer layout), a
  // deleted one's key goes.
  bool SaveApplications(bool newMenu, CConfigurationObject& terminal, const CMenuContentArray& menus,
                        std::string* error = nullptr) const;
  void LoadStartup(bool newMenu, const CConfigurationObject& terminal) {
    LoadFlagList(newMenu, terminal, "startup", kMenuFlagAutostart);
  }
  void LoadAlwaysUp(bool newMenu, const CConfigurationObject& terminal) {
    LoadFlagList(newMenu, terminal, "alwaysup", kMenuFlagAlwaysUp);
  }
  void SaveStartup(bool newMenu, CConfigurationObject& terminal) const {
    SaveFlagList(newMenu, terminal, "startup", kMenuFlagAutostart);
  }
  void SaveAlwaysUp(bool newMenu, CConfigurationObject& terminal) const {
    SaveFlagList(newMenu, terminal, "alwaysup", kMenuFlagAlwaysUp);
  }

  // Takes the rows as the load left them; the loads call it. A store of
  // rows that still equal them (and, in the newer layout, whose categories
  // the menus still give) writes nothing, so the text stays as it was.
  void MarkLoaded();
  bool IsUnchangedSinceLoad(bool newMenu, const CMenuContentArray& menus) const;

  // Why a record cannot be written as an older-layout program line; empty
  // when it can.
  static std::string OldModelRefusal(const CMenuItem& item);

 private:
  void LoadFlagList(bool newMenu, const CConfigurationObject& terminal, const char* variable, WORD bit);
  void SaveFlagList(bool newMenu, CConfigurationObject& terminal, const char* variable, WORD bit) const;

  CMenuModel& m_model;
  Mode m_mode;
  std::vector<MenuItemPtr> m_rows;
  // The record as the load (or the last store) left it.
  const CMenuItem* LoadedCopyOf(const CMenuItem* item) const;

  std::vector<CMenuItem> m_loaded;
  std::vector<const CMenuItem*> m_loadedItems;  // the records m_loaded copied, same order
  bool m_hasLoaded = false;
};

// The predefined applications.
struct CAppTemplateRow {
  const char* file;
  UINT titleLabel;
  UINT commentLabel;  // 0: no comment
  const char* exec;
  const char* icon;
  const char* categories;
  int system, kioskCapable, kiosk, autostart, alwaysUp, powerOff, reboot;
};
// The newer layout's fourteen templates.
const std::vector<CAppTemplateRow>& NewModelAppTemplates();
// The older layout's fourteen templates: "AppUniqueID;title;icon;command".
const std::vector<std::string>& OldModelAppTemplateTexts();
// The connection file a new ICA template carries (NAME: the address).
std::vector<std::string> IcaTemplateLines(const std::string& name);
// The kiosk-capable column of the template of the file; 0 when none.
int IsKioskCapableFile(const std::string& file);

// The template list without its window; it owns its records.
class CAppTemplateRows {
 public:
  // Appends the fourteen templates of the layout (labels in the language).
  void FillTemplates(bool newMenu, WORD language);
  int AddTemplate(CMenuItem item);
  void DeleteAllTemplates() { m_rows.clear(); }
  int Count() const { return static_cast<int>(m_rows.size()); }
  const CMenuItem* GetTemplate(int row) const;
  // The row's text: title (identifier when empty), " (sys)" for a system row.
  std::string RowText(int row) const;
  const CMenuItem* FindTemplateByFile(const std::string& file) const;
  void GetFileByTitle(const std::string& title, std::string& file) const;
  void GetTitleByFile(const std::string& file, std::string& title) const;
  int FindRowByText(const std::string& text) const;
  void GetKioskCapableTitles(CStringArray& titles) const;
  int GetSystemByFile(const std::string& file) const;

 private:
  std::vector<std::unique_ptr<CMenuItem>> m_rows;
};
