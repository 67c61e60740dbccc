// The editor of one ICA application: the connection file named on its
// wfica command line read from the terminal's mirror before it opens, and
// a new file written whole into the mirror at OK.
#pragma once

#include "console/ui/thinappdlgbase.h"
#include "console/ui/rules/thinapprules.h"
#include "console/ui/valuecomboboxes.h"

class CConfigurationTerminal;
class IAppUniqueIdList;

class CThinAppICADlg : public CThinAppDlgBase, public CThinAppICAValues {
 public:
  CThinAppICADlg(const IAppUniqueIdList* list, int row, CConfigurationTerminal& terminal, wxWindow* parent);

  // Stores the item's file name and reads the connection file; false with
  // the error text (the caller shows it and does not open the editor).
  bool SetFileAndRead(std::string& error, const std::string& fileName);
  int GetApplicationType() const { return m_nType; }

  CComboBoxResolution* m_cbResolution = nullptr;
  CComboBoxColourDepth* m_cbColours = nullptr;
  CComboBoxICAEncryption* m_cbEncryption = nullptr;

 private:
  std::vector<std::pair<int, std::string*>> TextBindings() override;
  std::vector<std::pair<int, int*>> FlagBindings() override;
  void OnInit(wxInitDialogEvent& event);
  // The controls into the members (sizes not checked).
  void TakeControls();
  void UpdateControls();
  void OnOK() override;

  const IAppUniqueIdList* m_pList;
  int m_nRow;
  CConfigurationTerminal& m_terminal;
};
