// The list of a terminal's applications ("available applications"): one
// row per record of the menu model, its title and five flag marks. In owner
// mode (the Menus page) it adds and removes records through the model; in
// viewer mode (the Remote connections page) it only shows them and refills
// after the owner has loaded. The rules live in CAppMenuRows.
#pragma once

#include "console/ui/listctrlex.h"
#include "console/ui/rules/menumodel.h"

class CListCtrlAppMenus : public CListCtrlExLight, public IAppUniqueIdList {
 public:
  CListCtrlAppMenus(wxWindow* parent, wxWindowID id, CMenuModel& model);

  // The mode (0 owner, other viewer), the columns and the icons.
  void InitList(int mode);
  CAppMenuRows& Rows() { return *m_rows; }
  const CAppMenuRows& Rows() const { return *m_rows; }
  // Rebuilds every row from the rules' rows (after a load or an edit).
  void Refill();
  // Rewrites one row's title, marks and image.
  void RefreshRow(int row);
  // The row's image index by application type.
  int ImageFor(const CMenuItem& item) const;

  CMenuItem* GetMenuItem(int row) const { return m_rows->GetMenuItem(row); }
  BOOL IsAppUniqueIDUsed(const std::string& appUniqueId, int exceptRow) const override {
    return m_rows->IsAppUniqueIDUsed(appUniqueId, exceptRow);
  }
  bool DeleteItem(int row);
  void ListRemoteConnections();

 private:
  std::unique_ptr<CAppMenuRows> m_rows;
  CMenuModel& m_model;
};

// The predefined applications of one menu layout; the list owns them.
class CListCtrlAppTemplate : public CListCtrlExLight {
 public:
  CListCtrlAppTemplate(wxWindow* parent, wxWindowID id);
  void InitList();
  void FillTemplates(bool newMenu);
  void DeleteAllTemplates();
  // Rebuilds the rows from the templates (after they were filled elsewhere).
  void Refill();
  CAppTemplateRows& Templates() { return m_templates; }
  const CMenuItem* GetTemplate(int row) const { return m_templates.GetTemplate(row); }

 private:
  void AddRows(int first);
  CAppTemplateRows m_templates;
};

// The icon resource of an application type (148 for a type without one).
int AppTypeIcon(int type);
// The 16x16 icons of separators, folders and every application type, and
// the index of a record's icon among them (by kind, then by type).
void AddMenuItemIcons(wxImageList& images);
int MenuItemIconIndex(const CMenuItem& item);
