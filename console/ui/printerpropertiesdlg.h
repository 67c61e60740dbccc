// One printer of the Printing page (dialog 146): its type, listen port,
// filter and the destination controls of each type, enabled by the chosen
// type; OK stays disabled while the type's required texts are empty, and
// turns the controls into the printer's fourteen texts
// (CPrinterPropertiesRules::Apply). The password is typed in a masked
// field and never logged.
#pragma once

#include <map>
#include <string>

#include "commonlib/stringlist.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/rules/tabprintingrules.h"
#include "console/ui/valuecomboboxes.h"

class CPrinterPropertiesDlg : public CHarbixDialog {
 public:
  explicit CPrinterPropertiesDlg(wxWindow* parent);

  // The caller's inputs: the device-naming flag, the listen ports in use,
  // the redirect entries of the page's printers, the type and the printer.
  int m_naming = 0;
  CStringArray m_usedPorts;
  CStringArray m_redirectEntries;
  int m_type = 1;
  CPrinter m_printer;

  // What the controls hold now.
  CPrinterDialogState ReadState() const;
  void UpdateState();

  CComboBoxPrinterType* m_cbType = nullptr;
  CComboBoxListenPort* m_cbListenPort = nullptr;
  CComboBoxFilter* m_cbFilter = nullptr;
  CComboBoxDestLocal* m_cbLocal = nullptr;
  CComboBoxRedirected* m_cbRedirect = nullptr;

 private:
  void OnInit(wxInitDialogEvent& event);
  void OnEditText(int id);
  void OnOK() override;

  std::map<int, std::wstring> m_editTexts;
};
