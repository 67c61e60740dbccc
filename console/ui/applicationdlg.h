// One application of a terminal's menus: alias, title, icon, program and
// options. Opened by the menus tab on an entry of its application list; the
// members are read back after OK.
#pragma once

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/applicationdlgrules.h"
#include "console/ui/valuecomboboxes.h"

class CApplicationDlg : public CHarbixDialog, public CApplicationValues {
 public:
  // `list` (may be null) and `index`: the application list and the edited
  // entry, for the alias's uniqueness; `newMenu`: the newer menu model.
  CApplicationDlg(const IAppUniqueIdList* list, int index, int newMenu, wxWindow* parent);

  const IAppUniqueIdList* m_pAppList = nullptr;
  int m_nIndex = -1;
  int m_bNewMenu = 0;

 private:
  void OnInit(wxInitDialogEvent& event);
  void StoreControls();
  bool OkAllowed() const;
  void UpdateOkButton();
  void OnOK() override;

  CComboListChoice* m_zoom = nullptr;
};
