// The kind of a new menu item (application link, ICA or RDP connection,
// folder, separator); OK builds the item. The dialog owns the item until the
// caller takes it (std::move out of m_pMenuItem).
#pragma once

#include <memory>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/choicemenuitemdlgrules.h"

class CChoiceMenuItemDlg : public CHarbixDialog {
 public:
  explicit CChoiceMenuItemDlg(wxWindow* parent);

  std::unique_ptr<CMenuItem> m_pMenuItem;

 private:
  void OnInit(wxInitDialogEvent& event);
  void OnOK() override;
};
