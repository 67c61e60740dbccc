// The editor of one VMware View application: the vmware-view command line
// read into its fields before it opens and built again at OK.
#pragma once

#include "console/ui/thinappdlgbase.h"
#include "console/ui/rules/thinapprules.h"
#include "console/ui/valuecomboboxes.h"

class IAppUniqueIdList;

class CThinAppVMWareViewDlg : public CThinAppDlgBase, public CThinAppVMWareViewValues {
 public:
  CThinAppVMWareViewDlg(const IAppUniqueIdList* list, int row, wxWindow* parent);

  // Before the dialog opens. False with the error text (the caller shows
  // it and does not open the editor); a password that cannot be read goes
  // to *passwordWarning for the caller to show.
  bool ParseCommandLine(std::string& error, std::string* passwordWarning = nullptr) {
    return CThinAppVMWareViewRules::ParseCommandLine(*this, error, passwordWarning);
  }

  CComboBoxResolution* m_cbResolution = nullptr;
  CComboBoxColourDepth* m_cbColours = nullptr;

 private:
  std::vector<std::pair<int, std::string*>> TextBindings() override;
  std::vector<std::pair<int, int*>> FlagBindings() override;
  void OnInit(wxInitDialogEvent& event);
  void UpdateControls();
  void OnOK() override;

  const IAppUniqueIdList* m_pList;
  int m_nRow;
};
