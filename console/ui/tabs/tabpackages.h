// The Packages and tasks page of a Linux terminal: the terminal's packages
// (check boxes for present, automatic and delayed start, installed and
// started; system packages and, without the administrator's right, the
// start and install boxes locked), the upload, download, start, stop,
// install and removal of packages through the terminal's operation
// starters, the start order, the package update address, and the
// scheduled tasks. What the page reads and writes is CTabPackagesRules
// (console/ui/rules/tabpackagesrules.h); the package commands come from
// MakePackageDeployPlan, never from the page.
//
// The file dialogs, the task editor and the message boxes go through
// replaceable functions, so that tests answer them without a person.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/ui/listctrlex.h"
#include "console/ui/rules/tabpackagesrules.h"
#include "console/ui/tabs/tabformpage.h"

class CConfigurationTerminalLinux;
class CScheduledTaskDlg;

class CListCtrlPackages : public CListCtrlEx {
 public:
  CListCtrlPackages(wxWindow* parent, wxWindowID id);
  // Columns, empty-list text and the package image.
  void InitList();
  // The administrator's right, copied at each load: it unlocks boxes.
  void SetExpertMode(bool expert) { m_expert = expert; }
  bool GetExpertMode() const { return m_expert; }
  // Inserts the row at `position` (-1 appends) with its locks and colours;
  // the row index.
  int InsertPackageRow(const CPackageRow& row, int position);
  void FillPackages(const std::vector<CPackageRow>& rows);
  // The first row whose name equals `name` exactly, or -1.
  int FindRowByName(const std::string& name) const;
  CPackageRow ReadPackageRow(int row) const;
  std::vector<CPackageRow> ReadRows() const;
  std::string GetRowName(int row) const;
  std::string GetRowFileName(int row) const;

 private:
  bool m_expert = false;
};

class CListCtrlScheduledTasks : public CListCtrlEx {
 public:
  CListCtrlScheduledTasks(wxWindow* parent, wxWindowID id);
  void InitList();
  int InsertTask(const CScheduledTask& task);
  // False past the last row.
  bool GetTask(int row, CScheduledTask* task) const;
  void SetTaskRow(int row, const CScheduledTask& task);
  CScheduledTasks ReadTasks() const;
};

class CTabPackages : public CTabFormPage<CTabPackagesForm, CTabPackagesRules> {
 public:
  // The surroundings a test replaces. A message returns IDYES, IDNO or IDOK;
  // a file dialog returns true with the chosen path; the task editor
  // returns IDOK or IDCANCEL; the status text goes to the main window's
  // status bar by default.
  struct Hooks {
    std::function<int(const CDialogMessage& message)> message;
    std::function<bool(const std::string& filter, std::string* path)> openFile;
    std::function<bool(const std::string& filter, const std::string& proposed, std::string* path)> saveFile;
    std::function<int(CScheduledTaskDlg& dialog)> taskDialog;
    std::function<void(const std::string& text)> status;
  };

  CTabPackages() = default;

  void ResetAllValues() override;
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabPackages"; }

  void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

  // What the controls hold now.
  CTabPackagesForm GetForm() const override;
  CListCtrlPackages* Packages() const { return m_packages; }
  CListCtrlScheduledTasks* Tasks() const { return m_tasks; }
  // Set by every change of the task list, cleared at every load.
  int GetTasksChanged() const { return m_tasksChanged; }

  // A click on a package row's check box, as the list reports it (the box
  // already toggled); a locked box does nothing.
  void ClickPackageCheck(int row, int column);
  void UpdateButtons();

  // The buttons' handlers.
  void OnAddPackage();
  void OnDownloadPackage();
  void OnMove(bool up);
  void OnAddTask();
  void OnEditTask();
  void OnCopyTask();
  void OnRemoveTask();

 protected:
  void CreateControls() override;

 private:
  wxScrolledWindow* m_area = nullptr;
  // The Linux layout (tasks) or the Windows one (1242, 1582).
  void ShowLayout(bool linuxLayout);
  bool HasControls() const override { return m_packages != nullptr; }
  void FormToControls(const CTabPackagesForm& form) override;
  void AfterFormShown(const CTabPackagesForm& form, const CConfigurationTerminal& terminal) override;
  void UpdateControlStates() override { UpdateButtons(); }
  // A start list stored while an operation holds the terminal: says when
  // the package list shows it.
  void AfterStore(CConfigurationTerminal& terminal, const CTabPackagesForm& current,
                  const CTabStoreResult& result) override;
  // The terminal the page was loaded from, while it is editable and still
  // the selected one; null otherwise.
  CConfigurationTerminalLinux* ActingTerminal() const;
  int Ask(const CDialogMessage& message);
  void ShowStatus(const std::string& text);
  bool IsExpert() const;
  // The edit's text through its filter (what was typed only).
  void OnUrlText();
  void OnCheckBoxEvent(class CListCheckBoxEvent& event);
  int SelectedTask() const;
  int SelectedTaskCount() const;
  bool RunTaskDialog(CScheduledTask* task);

  CListCtrlPackages* m_packages = nullptr;
  CListCtrlScheduledTasks* m_tasks = nullptr;
  int m_tasksChanged = 0;
  std::wstring m_urlText;
  Hooks m_hooks;
};
