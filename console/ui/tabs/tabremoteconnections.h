// The Remote connections page of a Linux terminal: the applications of the
// Menus page whose command runs the Citrix client, Remmina or FreeRDP. It
// holds no records of its own: its list shows the Menus page's records
// (viewer mode), refills after every load and edit there, and adds,
// edits and deletes through the Menus page so that menu and desktop icons
// follow.
#pragma once

#include <memory>

#include "console/ui/tabs/tabdialog.h"

class CListCtrlAppMenus;
class CMenuModel;
class CTabMenus;
struct CMenuItem;

enum TabRemoteConnectionsId {
  IDC_REMOTE_GROUP = 1617,
  IDC_REMOTE_LIST = 1618,
  IDC_REMOTE_ADD_ICA = 1619,
  IDC_REMOTE_DELETE = 1620,
  IDC_REMOTE_EDIT = 1621,
  IDC_REMOTE_ADD_RDP = 1622,
};

class CTabRemoteConnections : public CTabDialog {
 public:
  CTabRemoteConnections();
  ~CTabRemoteConnections() override;

  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) override;
  void ResetAllValues() override;
  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabRemoteConnections"; }

  void SetMenusPage(CTabMenus* page) { m_menus = page; }
  CListCtrlAppMenus* List() const { return m_list; }
  // Refills the list from the Menus page's records.
  void RefreshConnections();
  // Drops the row of the record (the record stays).
  void RemoveConnection(const CMenuItem* item);
  void UpdateButtons();
  // Deletes the selected connection through the Menus page.
  void DeleteSelected();
  // Edits the selected connection in its editor (ICA, or RDP for Remmina
  // and FreeRDP).
  void EditSelected();
  // A new ICA (2) or RDP (9) connection in its editor, on both pages; null
  // when the edit was cancelled (nothing of it remains).
  CMenuItem* AddConnection(int type);

 protected:
  void CreateControls() override;

 private:
  std::unique_ptr<CMenuModel> m_ownModel;
  CListCtrlAppMenus* m_list = nullptr;
  CTabMenus* m_menus = nullptr;
};
