// One COM port mapping of the ICA client: the port number and the local
// device it maps to. To add a mapping the caller passes the ports other
// mappings use and port -1; to edit one, its port and device (the port
// then cannot change).
#pragma once

#include <string>
#include <vector>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/icadeviceredirrules.h"

class CComboListChoice;

class CComPortDlg : public CHarbixDialog {
 public:
  explicit CComPortDlg(wxWindow* parent);

  // With no port left, shows "No ports left" and returns 0 without
  // showing the dialog.
  int DoModal() override;

  int m_nPort = -1;  // -1: a new mapping
  std::string m_strDevice;
  std::vector<int> m_anUsedPorts;

 private:
  void OnInit(wxInitDialogEvent& event);
  void UpdateOkButton();
  void OnOK() override;

  CComboListChoice* m_port = nullptr;
  std::vector<int> m_offered;
};
