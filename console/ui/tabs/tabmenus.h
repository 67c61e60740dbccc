// The Menus page of a Linux terminal: the application templates, the
// terminal's applications (owner of the records of the container's menu
// model), its start menu, its quick-launch bar (older layout) or desktop
// icons (newer layout), zero-client mode and the duplicated desktop icons.
// What it reads and writes is CTabMenusRules; the Remote connections page
// shows the same records and hears of every edit and delete.
//
// Message boxes go through a replaceable function so that tests answer them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/ui/rules/dialogmessage.h"
#include "console/ui/rules/tabmenusrules.h"
#include "console/ui/tabs/tabformpage.h"

#include <wx/imaglist.h>

class CApplicationDlg;
class CEditFileDlg;
class CGroupPropertiesDlg;
class CThinAppICADlg;
class CThinAppRDPDlg;
class CThinAppVMWareViewDlg;
class CListCtrlAppMenus;
class CListCtrlAppTemplate;
class CListCtrlExLight;
class CListCtrlQuickLaunch;
class CTabRemoteConnections;
class CTreeCtrlMenus;
class wxChoice;

class CTabMenus : public CTabFormPage<CTabMenusForm, CTabMenusRules> {
 public:
  struct Hooks {
    std::function<int(const CDialogMessage& message)> message;
    // Runs the application dialog; IDOK or IDCANCEL.
    std::function<int(CApplicationDlg& dialog)> applicationDialog;
    // Runs the folder name dialog; IDOK or IDCANCEL.
    std::function<int(CGroupPropertiesDlg& dialog)> folderDialog;
    // Run the remote application editors and the ICA file's text editor;
    // IDOK or IDCANCEL.
    std::function<int(CThinAppICADlg& dialog)> icaDialog;
    std::function<int(CThinAppRDPDlg& dialog)> rdpDialog;
    std::function<int(CThinAppVMWareViewDlg& dialog)> vmwareDialog;
    std::function<int(CEditFileDlg& dialog)> editFileDialog;
    // Asks for a local ICA file; its path, or "" when cancelled.
    std::function<std::string()> openIcaFile;
  };

  CTabMenus();
  ~CTabMenus() override;

  // The template's Linux entry, then the Remote connections page shown
  // again and a warning when a list was too long to read whole.
  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) override;
  // The template's reset, and the four lists emptied.
  void ResetAllValues() override;
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabMenus"; }

  void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
  void SetRemoteConnections(CTabRemoteConnections* page) { m_remote = page; }
  CTabMenusRules& Rules() { return GetRules(); }
  CListCtrlAppTemplate* TemplateList() const { return m_templates; }
  CListCtrlAppMenus* AppList() const { return m_apps; }
  CTreeCtrlMenus* MenuTree() const { return m_tree; }
  CListCtrlQuickLaunch* QuickList() const { return m_quick; }
  // What the controls show now (the check boxes and the kiosk application).
  CTabMenusForm GetForm() const override;

  // The page's operations (buttons, double-clicks and drops call them).
  // The new application row, or -1; its editor opens, and a cancelled
  // edit removes the row again.
  int AddFromTemplate(int templateRow);
  // Asks first; removes the application from list, menu, desktop icons and
  // the Remote connections page, and deletes its connection file's mirror.
  void DeleteApplication(int row);
  // A copy with its own names and connection file; false (nothing added)
  // when the connection file's mirror cannot be copied.
  bool CopyApplication(int row);
  // A node for the application list's row at the menu's selection.
  // A folder row gives a new folder, named at once (removed again when the
  // naming is cancelled).
  void AddStartupMenu(int appRow);
  // Names the folder node; false when cancelled.
  bool EditFolder(CMenuTreeNode* node, bool isNew);
  CMenuTreeNode* SelectedMenuNode() const { return SelectedNode(); }
  bool AddToQuickLaunch(int appRow);
  void GenerateDefaultMenu();
  // The row's editor (the general dialog, or the ICA, RDP or VMware View
  // editor, or with `advanced` the ICA file as text, as the layout and the
  // application type say); identifiers are checked against the whole
  // application list. True on OK; a cancelled new row is removed again.
  bool EditApplication(int row, bool isNew = false, bool advanced = false);
  // The Remote connections page's editor of the record (ICA, or RDP for
  // Remmina and FreeRDP): the identifier becomes the title. True on OK.
  bool EditConnection(CMenuItem* item);
  // A new connection (2: ICA, 9: RDP) with a desktop file of its own, in
  // its editor; nothing remains when the edit is cancelled. The record, or
  // null.
  CMenuItem* AddConnection(int type);
  // Removes the application from every list of the page and the Remote
  // connections page, and deletes its connection file's mirror.
  void PostDeleteAppMenu(const CMenuItem* item);
  void MoveMenuNode(bool up);
  // A menu node dropped on another (null: the empty area), as the tree
  // reports it; true when it moved.
  bool DropMenuNode(CMenuTreeNode* dragged, CMenuTreeNode* target, bool shift);
  // Selects the application's row and opens its editor (a double-click on
  // a menu node or a quick-launch row).
  bool EditApplicationOf(const CMenuItem* item);
  void DeleteMenuNode();
  void MoveQuickLaunch(bool up);
  void DeleteQuickLaunch();
  // Drag and drop: a drag starts on the template list or the application
  // list (its selected row); a drop on a window acts as the page says
  // (template on applications: added; application on the menu: a node at
  // the point; application on the desktop list: an icon). True when the
  // drop did something.
  void StartDrag(wxWindow* source);
  bool DropAt(const wxPoint& screenPoint);
  // The list or tree at the point (application list, menu tree or desktop
  // list), or null; whether the running drag may drop there (the arrow
  // cursor shows then, the "no" cursor elsewhere).
  wxWindow* DropTargetAt(const wxPoint& screenPoint) const;
  bool CanDropOn(const wxWindow* target) const;
  bool IsDragging() const { return m_dragSource != nullptr; }
  // Rebuilds the tree and the lists from the rules.
  void ShowLists();
  // The application list's rows changed elsewhere (an editor).
  void ApplicationChanged(const CMenuItem* item);

 protected:
  void CreateControls() override;

 private:
  // The interface language for the load; a start-menu entry the list
  // lacks is always recorded on the terminal.
  void BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) override;
  bool HasControls() const override { return m_apps != nullptr; }
  // The check boxes and the zero-client box.
  void FormToControls(const CTabMenusForm& form) override;
  // The notes of the load logged, the lists and the layout of the
  // quick-launch list shown.
  void AfterFormShown(const CTabMenusForm& form, const CConfigurationTerminal& terminal) override;
  // A store that wrote nothing is logged and recorded on the terminal.
  void AfterStore(CConfigurationTerminal& terminal, const CTabMenusForm& current,
                  const CTabStoreResult& result) override;
  void UpdateControlStates() override;
  void ShowZeroClient(bool on);
  void ShowTree();
  void ShowQuickLaunch();
  CMenuTreeNode* SelectedNode() const;
  int SelectedRow(const CListCtrlExLight* list) const;
  int Ask(const CDialogMessage& message);
  // A Yes/No question with No as the default; true on Yes.
  bool Confirm(const std::string& text);
  // The terminal the page was loaded from, while it is still selected.
  CConfigurationTerminal* ActingTerminal() const;
  void Changed(const char* control);
  // Runs a remote application editor on the row: 1 OK (the row updated),
  // 0 cancelled, -1 refused (the reason shown).
  int RunRemoteEditor(AppEditor editor, int row, bool fromConnections);
  // The ICA file of the row as text; true when written back.
  bool EditIcaFileText(int row);
  void ShowError(const std::string& text);

  std::unique_ptr<CMenuModel> m_ownModel;  // when no container gives one
  CListCtrlAppTemplate* m_templates = nullptr;
  CListCtrlAppMenus* m_apps = nullptr;
  CTreeCtrlMenus* m_tree = nullptr;
  CListCtrlQuickLaunch* m_quick = nullptr;
  wxChoice* m_kiosk = nullptr;
  CTabRemoteConnections* m_remote = nullptr;
  wxWindow* m_dragSource = nullptr;
  // The last load's message about lists too long to read whole, or "".
  std::string m_limit;
  Hooks m_hooks;
};
