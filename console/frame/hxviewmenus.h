// The "Menus" tab of a terminal frame's view: the same lists, tree, labels
// and buttons as the Menus page (the application templates, the terminal's
// applications, its start menu and its quick-launch bar or desktop icons),
// placed by AdjustLayout. It shows a Linux terminal's menus and stores
// nothing back; its buttons and its check box do nothing.
//
// The view keeps the records of the applications it shows in a menu model
// of its own: the tab container's model belongs to the terminal selected in
// the main window, whose Menus and Remote connections pages still use its
// records, so a load here must not touch them.
#pragma once

#include <wx/panel.h>

#include <memory>

#include "console/frame/hxpropertycommon.h"
#include "console/ui/rules/menumodel.h"

class CListCtrlAppMenus;
class CListCtrlAppTemplate;
class CListCtrlQuickLaunch;
class CTabMenusRules;
class CTreeCtrlMenus;

enum { IDC_VIEW_MENUS = 147 };

class CHxViewMenus : public wxPanel, public CHxTabCommon {
 public:
  explicit CHxViewMenus(wxWindow* parent, wxWindowID id = IDC_VIEW_MENUS, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize);
  ~CHxViewMenus() override;

  // Every call (whatever the flag) empties the lists and the tree and reads
  // the terminal's menus into them. Returns 0.
  int LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int flag) override;
  BOOL IsCreated() const override { return GetHandle() != nullptr; }

  // Places the controls in the client area.
  void AdjustLayout();

  CListCtrlAppTemplate* TemplateList() const { return m_templates; }
  CListCtrlAppMenus* AppList() const { return m_apps; }
  CTreeCtrlMenus* MenuTree() const { return m_tree; }
  CListCtrlQuickLaunch* QuickList() const { return m_quick; }
  const CMenuModel& Model() const { return m_model; }

 private:
  CMenuModel m_model;
  std::unique_ptr<CTabMenusRules> m_rules;
  CListCtrlQuickLaunch* m_quick = nullptr;
  CListCtrlAppTemplate* m_templates = nullptr;
  CListCtrlAppMenus* m_apps = nullptr;
  CTreeCtrlMenus* m_tree = nullptr;
};
