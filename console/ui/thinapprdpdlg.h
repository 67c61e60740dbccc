// The editor of one remote-desktop application: an rdesktop or xfreerdp
// command line, or a Remmina command line with its profile in the
// terminal's mirror, read into the fields before it opens and built again
// at OK. A build or a profile write that fails keeps the dialog open.
#pragma once

#include "console/ui/thinappdlgbase.h"
#include "console/ui/rules/thinapprules.h"
#include "console/ui/valuecomboboxes.h"

class CConfigurationTerminal;
class IAppUniqueIdList;

class CThinAppRDPDlg : public CThinAppDlgBase, public CThinAppRDPValues {
 public:
  CThinAppRDPDlg(const IAppUniqueIdList* list, int row, CConfigurationTerminal* terminal, wxWindow* parent);

  // Stores the item's file name and reads the command line; false with
  // the error text (the caller shows it and does not open the editor).
  bool SetFileAndParse(std::string& error, const std::string& connectionFile);

  CComboBoxDisplayScreen* m_cbDisplay = nullptr;
  CComboBoxResolution* m_cbResolution = nullptr;
  CComboBoxColourDepth* m_cbColours = nullptr;

 private:
  std::vector<std::pair<int, std::string*>> TextBindings() override;
  std::vector<std::pair<int, int*>> FlagBindings() override;
  void OnInit(wxInitDialogEvent& event);
  void TakeControls();
  void UpdateControls();
  void OnOK() override;

  const IAppUniqueIdList* m_pList;
  int m_nRow;
  CConfigurationTerminal* m_pTerminal;
};
