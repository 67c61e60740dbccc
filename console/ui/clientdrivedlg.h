// One client drive of the ICA client: letter, path, enabled, read and write
// access. To add a drive the caller passes the letters other drives use and
// an empty letter; to edit one, its letter and values (the letter then
// cannot change).
#pragma once

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/clientdrivedlgrules.h"
#include "console/ui/valuecomboboxes.h"

class CClientDriveDlg : public CHarbixDialog, public CClientDriveValues {
 public:
  explicit CClientDriveDlg(wxWindow* parent);

  // With no letter left, shows "No drives left" and returns 0 without
  // showing the dialog.
  int DoModal() override;

  CComboBoxDriveAccess* m_cbRead = nullptr;
  CComboBoxDriveAccess* m_cbWrite = nullptr;

 private:
  void OnInit(wxInitDialogEvent& event);
  void UpdateOkButton();
  void OnOK() override;

  CComboListChoice* m_letter = nullptr;
};
